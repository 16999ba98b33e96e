// Checks shared by the tests of the fast fitting routes: the reference fit of a matrix, two
// fits of one point alike, and two reports of the same grid alike.
#pragma once

#include "comparative/gls_fit.h"
#include "report_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace heartwood::testing {

// The fit of the matrix, the reference: W built element by element and factored.
inline gls_fit matrix_fit(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& w, double variance_factor) {
  gls_fitter fitter(y);
  const int n = w.Nrows();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) fitter.matrix()[i * n + j] = w(i + 1, j + 1);
  return fitter.fit(variance_factor);
}

// A fast route's fit of a point against the matrix's. `tolerance` is relative: both routes form
// the matrix's elements with rounding of their own.
inline void expect_same_fit(const gls_fit& fast, const gls_fit& matrix, double tolerance = 1e-9) {
  ASSERT_EQ(fast.has_likelihood, matrix.has_likelihood);
  if (!matrix.has_likelihood) return;
  const double scale = std::fabs(matrix.mean) + std::sqrt(matrix.variance);
  EXPECT_NEAR(fast.mean, matrix.mean, tolerance * scale);
  EXPECT_NEAR(fast.variance, matrix.variance, tolerance * matrix.variance);
  EXPECT_NEAR(fast.log_likelihood, matrix.log_likelihood, tolerance * (1.0 + std::fabs(matrix.log_likelihood)));
}

// Two reports of the same grid, from a fast route and from the reference: every line alike, or, where the last printed digit differs,
// the numbers alike to rounding; the result lines must name the same grid point.
inline void expect_same_grid(const std::string& fast, const std::string& reference, std::size_t result_lines) {
  const std::vector<std::string> a = lines_of(fast);
  const std::vector<std::string> b = lines_of(reference);
  ASSERT_EQ(a.size(), b.size());
  int differing = 0;
  for (std::size_t i = 0; i + result_lines < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    ++differing;
    const std::vector<double> x = grid_line_numbers(a[i]);
    const std::vector<double> z = grid_line_numbers(b[i]);
    ASSERT_EQ(x.size(), z.size()) << a[i] << " / " << b[i];
    for (std::size_t k = 0; k < x.size(); ++k) EXPECT_NEAR(x[k], z[k], 2e-5 * (1.0 + std::fabs(z[k]))) << a[i] << " / " << b[i];
  }
  EXPECT_LT(differing, 20);

  for (std::size_t i = a.size() - result_lines; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]);
}

}  // namespace heartwood::testing
