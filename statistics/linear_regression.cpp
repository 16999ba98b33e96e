// Ordinary least-squares regression on one variable, computed with the matrix library.
#include "statistics/linear_regression.h"

#include <newmat/newmatio.h>
#include <newmat/newmat.h>

#include "engine/error_reporting.h"
#include "engine/platform/console.h"
#include "statistics/anova_table.h"

#include <cmath>
#include <ostream>

namespace heartwood {
namespace {

// The quantities of one fit, and the matrices the report prints.
struct fit {
  // Σy held as a 1 × 1 matrix (y′J); linear_regression prints it whole and passes its (1, 1)
  // element to pearson_r as the sum of y.
  NEWMAT::Matrix y_sum;  // Y′J, 1 × 1
  // (Σy)²/n, subtracted from the raw sums of squares so that SSR and SST are taken about the mean
  // of y.
  double correction = 0;
  double ssr = 0;
  double sse = 0;
  double sst = 0;
  double mse = 0;
  double r_squared = 0;
  double a = 0;
  double b = 0;
  double a_se = 0;
  double b_se = 0;
};

// Solves the normal equations β = (X′X)⁻¹X′y with a design of a ones column and x, so beta(1) is
// the intercept and beta(2) the slope; for x = 1, 2, 3 and y = 2, 4, 6, X′X = [[3, 6], [6, 14]]
// and X′y = (12, 28), giving β = (0, 2).
fit fit_line(const double* x, const double* y, std::int32_t n) {
  NEWMAT::ColumnVector ones(n);
  NEWMAT::ColumnVector column_y(n);
  NEWMAT::Matrix design(n, 2);
  ones = 1.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    column_y(i) = y[i - 1];
    design(i, 1) = 1.0;
    design(i, 2) = x[i - 1];
  }
  const NEWMAT::Matrix cross = design.t() * design;
  const NEWMAT::Matrix x_t_y = design.t() * column_y;
  const NEWMAT::ColumnVector beta = cross.i() * x_t_y;

  fit result;
  const double sum_y = column_y.Sum();
  // In the example Σy = 12, so the correction is 144/3 = 48.
  result.correction = sum_y * sum_y / static_cast<double>(n);
  // β′X′y less the correction: 0·12 + 2·28 − 48 = 8 in the example, and SST is 56 − 48 = 8, so SSE
  // is 0 and r² is 1.
  const NEWMAT::Matrix ssr = beta.t() * x_t_y - result.correction;
  const NEWMAT::ColumnVector residual = column_y - design * beta;
  const NEWMAT::Matrix sse = residual.t() * residual;
  const NEWMAT::Matrix sst = column_y.t() * column_y - result.correction;
  result.ssr = ssr(1, 1);
  result.sse = sse(1, 1);
  result.sst = sst(1, 1);
  // The error degrees of freedom are n − 2 because two parameters are fitted.
  result.mse = result.sse / (n - 2);
  // MSE·(X′X)⁻¹ is the covariance of the estimates; its diagonal gives the squared standard errors
  // of a and b.
  const NEWMAT::Matrix covariance = cross.i() * result.mse;
  result.r_squared = result.ssr / result.sst;
  result.y_sum = column_y.t() * ones;
  result.a = beta(1);
  result.b = beta(2);
  result.a_se = std::sqrt(covariance(1, 1));
  result.b_se = std::sqrt(covariance(2, 2));
  return result;
}

// Centred cross-products over the first n points, with Σy supplied by the caller rather than
// summed again; when every y is equal, both sxy and syy are 0 and the quotient is 0/0.
double pearson_r(const double* x, const double* y, std::int32_t n, double sum_y) {
  double sum_x = 0;
  for (std::int32_t i = 0; i < n; ++i) sum_x += x[i];
  const double mean_x = sum_x / n;
  const double mean_y = sum_y / n;
  double sxy = 0;
  double sxx = 0;
  double syy = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const double dx = x[i] - mean_x;
    const double dy = y[i] - mean_y;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  return sxy / std::sqrt(sxx * syy);
}

// Writes the table and returns its P.
float print_table(const fit& f, std::int32_t n) {
  // The model row has one degree of freedom, so its mean square equals SSR and F = SSR/MSE; the P
  // that print_anova_table works out is what the regression records.
  return print_anova_table(regression_anova_header, "Regression",
                           {.model_df = 1,
                            .model_ss = f.ssr,
                            .model_ms = f.ssr,
                            .f = f.ssr / f.mse,
                            .error_df = n - 2,
                            .error_ss = f.sse,
                            .error_ms = f.mse,
                            .total_df = n - 1,
                            .total_ss = f.sst});
}

double adjusted_r_squared(const fit& f, std::int32_t n) {
  // Clamped at 0: with n = 5, SST = 10 and MSE = 3, 1 − 3/2.5 = −0.2 is reported as 0.
  const double adjusted = 1 - f.mse / (f.sst / (n - 1));
  return adjusted > 0 ? adjusted : 0;
}

void print_summary(std::ostream& out, std::int32_t n, double rp, const fit& f) {
  // R is the square root of r², so it carries no sign, whatever the slope's sign.
  out << "N=" << n << ", Rp=" << rp << ", R=" << std::sqrt(f.r_squared) << ", R\xFD=" << f.r_squared
      << ", R\xFD(adj)=" << adjusted_r_squared(f, n) << std::endl;
}

regression_result record(const fit& f, std::int32_t n, double rp, float p) {
  regression_result result;
  result.pearson_r = rp;
  result.r_squared = f.r_squared;
  result.mse = f.mse;
  // The total degrees of freedom, and mse_over_sst stays 0 for this regression.
  result.df = n - 1;
  result.p = p;
  result.a = f.a;
  result.a_se = f.a_se;
  result.b = f.b;
  result.b_se = f.b_se;
  result.n = n;
  result.mse_over_sst = 0;
  return result;
}

}  // namespace

regression_result linear_regression(const double* x, const double* y, std::int32_t n) {
  const fit f = fit_line(x, y, n);
  std::ostream& out = report_stream();
  out << "correction = " << f.correction << " " << f.y_sum << std::endl;
  // The sum of y comes from the fitted record, so it is not summed again.
  const double rp = pearson_r(x, y, n, f.y_sum(1, 1));
  const float p = print_table(f, n);
  print_summary(out, n, rp, f);
  out << "y = " << f.a << "(" << f.a_se << ") + " << f.b << "(" << f.b_se << ")x" << std::endl << std::endl;
  return record(f, n, rp, p);
}

regression_result linear_regression_vec(std::vector<double> x, std::vector<double> y, std::int32_t n) {
  // Only this entry checks n against the data; the pointer form trusts its caller.
  if (n < 0 || static_cast<std::size_t>(n) > x.size() || static_cast<std::size_t>(n) > y.size())
    run_time_error("n must lie between 0 and the number of values in linear_regression_vec");
  const fit f = fit_line(x.data(), y.data(), n);
  const float p = print_table(f, n);
  std::ostream& out = report_stream();
  // Rp is given as 0 because no correlation is computed here.
  print_summary(out, n, 0.0, f);
  out << "y = " << f.a << std::endl;
  return record(f, n, 0.0, p);
}

}  // namespace heartwood
