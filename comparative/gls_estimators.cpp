// The single generalised-least-squares estimators of the lambda and selection models, each
// with its own inversions through the matrix library, and the two covariance transforms.
#include "comparative/lambda_search.h"

#include "comparative/gls_fit.h"
#include "engine/error_reporting.h"

#include <cmath>
#include <limits>

namespace heartwood {
namespace {

// The matrix library cannot invert or take the determinant of a matrix without rows.
void require_rows(const NEWMAT::Matrix& v, const char* message) {
  if (v.Nrows() == 0) run_time_error(message);
}

// V^-1 b by the matrix library's solve. Each estimator's products are formed around it as
// b' (V^-1 b): the library leaks the temporaries of a transposed product when the sizes do
// not fit and its exception goes through the expression.
NEWMAT::Matrix solve(const NEWMAT::Matrix& v, const NEWMAT::Matrix& b) {
  NEWMAT::Matrix solved = v.i() * b;
  return solved;
}

NEWMAT::ColumnVector ones_like(const NEWMAT::ColumnVector& y) {
  NEWMAT::ColumnVector ones(y.Nrows());
  ones = 1.0;
  return ones;
}

// Q - (n/2) ln(6.2831853 s2) - (1/2) ln det V, with ln det V summed by the matrix library from
// its decomposition: a negative determinant gives no number, a zero one an infinite term.
double log_likelihood_of(double quadratic, double variance, int n, const NEWMAT::Matrix& v) {
  const NEWMAT::LogAndSign determinant = v.LogDeterminant();
  double log_determinant = determinant.LogValue();
  if (determinant.Sign() < 0) log_determinant = std::numeric_limits<double>::quiet_NaN();
  if (determinant.Sign() == 0) log_determinant = -std::numeric_limits<double>::infinity();
  return gaussian_log_likelihood(quadratic, variance, n, log_determinant);
}

}  // namespace

double gls_mean(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v) {
  require_rows(v, "gls_mean: the covariance matrix has no rows...");
  const NEWMAT::ColumnVector ones = ones_like(y);
  const NEWMAT::Matrix weight = ones.t() * solve(v, ones);
  const NEWMAT::Matrix weighted = ones.t() * solve(v, y);
  const NEWMAT::Matrix mean = weight.i() * weighted;
  return mean(1, 1);
}

double gls_variance(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, double mean) {
  require_rows(v, "gls_variance: the covariance matrix has no rows...");
  const int n = y.Nrows();
  const double factor = 1.0 / (n - 1.0);
  const NEWMAT::ColumnVector residual = y - ones_like(y) * mean;
  const NEWMAT::Matrix quadratic = residual.t() * solve(v, residual);
  return factor * quadratic(1, 1);
}

NEWMAT::Matrix lambda_transform(const NEWMAT::Matrix& v, double lambda) {
  NEWMAT::Matrix w = v;
  const int columns = v.Ncols();
  for (int i = 1; i <= columns; ++i)
    for (int j = 1; j <= columns; ++j)
      if (i != j) w(i, j) = v(i, j) * lambda;
  return w;
}

double gls_log_likelihood(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, double mean, double variance) {
  require_rows(v, "gls_log_likelihood: the covariance matrix has no rows...");
  const NEWMAT::ColumnVector residual = y - ones_like(y) * mean;
  const NEWMAT::Matrix quadratic = residual.t() * solve(v, residual);
  return log_likelihood_of(quadratic(1, 1), variance, y.Nrows(), v);
}

double lambda_log_likelihood(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, double lambda) {
  const NEWMAT::Matrix w = lambda_transform(v, lambda);
  const double mean = gls_mean(y, w);
  const double variance = gls_variance(y, w, mean);
  return gls_log_likelihood(y, w, mean, variance);
}

NEWMAT::Matrix ou_covariance(const NEWMAT::Matrix& v, double alpha) {
  NEWMAT::Matrix w(v.Nrows(), v.Ncols());
  w = 0.0;
  const double minus_two_alpha = -2.0 * alpha;
  const double two_alpha = 2.0 * alpha;
  for (int i = 1; i <= v.Ncols(); ++i)
    for (int j = 1; j <= v.Nrows(); ++j)
      w(i, j) = std::exp((v(i, i) - v(i, j)) * minus_two_alpha) * (1.0 - std::exp(minus_two_alpha * v(i, j))) / two_alpha;
  return w;
}

NEWMAT::Matrix phylogeny::tree_ou_covariance(double alpha) const { return ou_covariance(covariance_matrix(), alpha); }

double gls_mean_x(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, const NEWMAT::Matrix& x) {
  require_rows(v, "gls_mean_x: the covariance matrix has no rows...");
  const NEWMAT::Matrix weight = x.t() * solve(v, x);
  const NEWMAT::Matrix weighted = x.t() * solve(v, y);
  const NEWMAT::Matrix b = weight.i() * weighted;
  return b(1, 1);
}

double gls_variance_x(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, const NEWMAT::Matrix& x, double b) {
  require_rows(v, "gls_variance_x: the covariance matrix has no rows...");
  const int n = v.Nrows();
  const double factor = 1.0 / n;
  const NEWMAT::Matrix residual = y - x * b;
  const NEWMAT::Matrix quadratic = residual.t() * solve(v, residual);
  return factor * quadratic(1, 1);
}

double gls_log_likelihood_x(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, const NEWMAT::Matrix& x, double b,
                            double variance) {
  require_rows(v, "gls_log_likelihood_x: the covariance matrix has no rows...");
  const NEWMAT::Matrix residual = y - x * b;
  const NEWMAT::Matrix quadratic = residual.t() * solve(v, residual);
  return log_likelihood_of(quadratic(1, 1), variance, y.Nrows(), v);
}

}  // namespace heartwood
