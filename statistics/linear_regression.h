// Straight-line least-squares regression y = a + b·x with its report (an analysis-of-variance
// table, the correlation and the fitted line) on the report stream.
#pragma once

#include "statistics/regression_result.h"

#include <cstdint>
#include <vector>

namespace heartwood {

// Fits the first n points of x and y (each array holds at least n values). A singular design
// (n < 2, or all x equal) throws the matrix library's SingularException before anything is
// printed; n = 2 ends the engine in the F tail after the table's model row.
regression_result linear_regression(const double* x, const double* y, std::int32_t n);

// The same fit on the first n elements of two vectors, with a shorter report: no correction
// line, Rp shown as 0 and only the intercept on the fit line. The record is filled as
// linear_regression fills it, with pearson_r 0. n larger than either vector ends the engine.
regression_result linear_regression_vec(std::vector<double> x, std::vector<double> y, std::int32_t n);

}  // namespace heartwood
