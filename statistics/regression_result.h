// The record that the linear regression and the phylogenetic regressions and analyses of
// variance return.
#pragma once

#include <cstdint>

namespace heartwood {

// Each routine that fills the record states what it puts in each field; for the linear
// regression `df` is the total degrees of freedom, n − 1.
struct regression_result {
  double pearson_r = 0;     // Pearson correlation of x and y
  double r_squared = 0;     // coefficient of determination
  double mse = 0;           // error mean square
  std::int32_t df = 0;      // degrees of freedom
  double p = 0;             // probability of the F test (a single-precision value widened)
  double a = 0;             // intercept
  double a_se = 0;          // standard error of the intercept
  double b = 0;             // slope
  double b_se = 0;          // standard error of the slope
  std::int32_t n = 0;       // number of observations
  double mse_over_sst = 0;  // error mean square divided by the total sum of squares
};

}  // namespace heartwood
