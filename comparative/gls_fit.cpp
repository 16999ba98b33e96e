// One factorization per covariance matrix, reused for the mean, the variance, the determinant
// and the log-likelihood of a generalised-least-squares fit of a constant mean.
#include "comparative/gls_fit.h"

#include "comparative/symmetric_eigen.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace heartwood {
namespace {

// A pivot at or below this fraction of the matrix's own scale (for Cholesky the original
// diagonal element of its row, for LU the largest element) may be the rounding residue of an
// exactly singular matrix.
constexpr double doubtful_pivot_fraction = 1e-9;

}  // namespace

double gaussian_log_likelihood(double quadratic, double variance, int n, double log_determinant) {
  if (!(variance > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  const double exponent = (-1.0 / (2.0 * variance)) * quadratic;
  return exponent - (n / 2.0) * std::log(6.2831853 * variance) - 0.5 * log_determinant;
}

gls_fitter::gls_fitter(const NEWMAT::ColumnVector& y)
    : n_(y.Nrows()),
      y_(static_cast<std::size_t>(n_)),
      matrix_(static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_)),
      ones_(static_cast<std::size_t>(n_)),
      values_(static_cast<std::size_t>(n_)),
      residual_(static_cast<std::size_t>(n_)),
      diagonal_(static_cast<std::size_t>(n_)),
      pivot_(static_cast<std::size_t>(n_)) {
  for (int i = 0; i < n_; ++i) y_[static_cast<std::size_t>(i)] = y(i + 1);
}

// W = U'U with U upper triangular, written over the upper triangle row by row; the update of
// the trailing rows runs along contiguous rows. False when a pivot is not positive.
bool gls_fitter::factor_cholesky(double& log_determinant, bool& doubtful) {
  const std::size_t n = static_cast<std::size_t>(n_);
  double* const a = matrix_.data();
  log_determinant = 0.0;
  doubtful = false;
  for (std::size_t j = 0; j < n; ++j) diagonal_[j] = a[j * n + j];
  for (std::size_t j = 0; j < n; ++j) {
    double* const row_j = a + j * n;
    const double pivot = row_j[j];
    if (!(pivot > 0.0)) {
      doubtful = true;
      return false;
    }
    if (pivot <= doubtful_pivot_fraction * diagonal_[j]) doubtful = true;
    const double u = std::sqrt(pivot);
    row_j[j] = u;
    log_determinant += 2.0 * std::log(u);
    for (std::size_t k = j + 1; k < n; ++k) row_j[k] /= u;
    for (std::size_t i = j + 1; i < n; ++i) {
      const double factor = row_j[i];
      double* const row_i = a + i * n;
      for (std::size_t k = i; k < n; ++k) row_i[k] -= factor * row_j[k];
    }
  }
  return true;
}

void gls_fitter::solve_cholesky_transposed(double* b) const {
  const std::size_t n = static_cast<std::size_t>(n_);
  const double* const a = matrix_.data();
  for (std::size_t j = 0; j < n; ++j) {
    const double* const row_j = a + j * n;
    const double x = b[j] / row_j[j];
    b[j] = x;
    for (std::size_t i = j + 1; i < n; ++i) b[i] -= row_j[i] * x;
  }
}

// PW = LU with partial pivoting, L unit lower and U upper, both written over W. False when a
// pivot column is all zeros (W singular).
bool gls_fitter::factor_lu(double& log_determinant, int& determinant_sign, bool& doubtful) {
  const std::size_t n = static_cast<std::size_t>(n_);
  double* const a = matrix_.data();
  log_determinant = 0.0;
  determinant_sign = 1;
  double scale = 0.0;
  for (std::size_t i = 0; i < n * n; ++i) scale = std::fmax(scale, std::fabs(a[i]));
  doubtful = false;
  for (std::size_t j = 0; j < n; ++j) {
    std::size_t best = j;
    for (std::size_t i = j + 1; i < n; ++i)
      if (std::fabs(a[i * n + j]) > std::fabs(a[best * n + j])) best = i;
    pivot_[j] = static_cast<int>(best);
    if (best != j) {
      for (std::size_t k = 0; k < n; ++k) std::swap(a[j * n + k], a[best * n + k]);
      determinant_sign = -determinant_sign;
    }
    const double pivot = a[j * n + j];
    if (pivot == 0.0) {
      doubtful = true;
      return false;
    }
    if (std::fabs(pivot) <= doubtful_pivot_fraction * scale) doubtful = true;
    if (pivot < 0.0) determinant_sign = -determinant_sign;
    log_determinant += std::log(std::fabs(pivot));
    const double* const row_j = a + j * n;
    for (std::size_t i = j + 1; i < n; ++i) {
      double* const row_i = a + i * n;
      const double factor = row_i[j] / pivot;
      row_i[j] = factor;
      for (std::size_t k = j + 1; k < n; ++k) row_i[k] -= factor * row_j[k];
    }
  }
  return true;
}

void gls_fitter::solve_lu(double* b) const {
  const std::size_t n = static_cast<std::size_t>(n_);
  const double* const a = matrix_.data();
  for (std::size_t j = 0; j < n; ++j) std::swap(b[j], b[static_cast<std::size_t>(pivot_[j])]);
  for (std::size_t i = 1; i < n; ++i) {
    double sum = b[i];
    for (std::size_t k = 0; k < i; ++k) sum -= a[i * n + k] * b[k];
    b[i] = sum;
  }
  for (std::size_t i = n; i-- > 0;) {
    double sum = b[i];
    for (std::size_t k = i + 1; k < n; ++k) sum -= a[i * n + k] * b[k];
    b[i] = sum / a[i * n + i];
  }
}

gls_fit gls_fitter::fit(double variance_factor) {
  const std::size_t n = static_cast<std::size_t>(n_);
  const double* const a = matrix_.data();
  bool symmetric = true;
  for (std::size_t i = 0; i < n && symmetric; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (!(a[i * n + j] == a[j * n + i])) {
        symmetric = false;
        break;
      }

  gls_fit result;
  double log_determinant = 0.0;
  int determinant_sign = 1;
  result.factored = symmetric ? factor_cholesky(log_determinant, result.doubtful)
                              : factor_lu(log_determinant, determinant_sign, result.doubtful);
  if (!result.factored) return result;

  for (std::size_t i = 0; i < n; ++i) ones_[i] = 1.0;
  values_ = y_;
  double ones_weight = 0.0;  // 1' W^-1 1
  double ones_values = 0.0;  // 1' W^-1 y
  if (symmetric) {
    solve_cholesky_transposed(ones_.data());
    solve_cholesky_transposed(values_.data());
    for (std::size_t i = 0; i < n; ++i) {
      ones_weight += ones_[i] * ones_[i];
      ones_values += ones_[i] * values_[i];
    }
  } else {
    solve_lu(ones_.data());
    solve_lu(values_.data());
    for (std::size_t i = 0; i < n; ++i) {
      ones_weight += ones_[i];
      ones_values += values_[i];
    }
  }
  result.mean = ones_values / ones_weight;

  double quadratic = 0.0;  // r' W^-1 r
  for (std::size_t i = 0; i < n; ++i) residual_[i] = y_[i] - result.mean;
  if (symmetric) {
    solve_cholesky_transposed(residual_.data());
    for (std::size_t i = 0; i < n; ++i) quadratic += residual_[i] * residual_[i];
  } else {
    values_ = residual_;
    solve_lu(values_.data());
    for (std::size_t i = 0; i < n; ++i) quadratic += residual_[i] * values_[i];
  }
  result.variance = variance_factor * quadratic;

  // A Cholesky factor exists only for a positive-definite matrix; the sign decides for LU (the
  // determinant's value itself may underflow or overflow without saying anything about it).
  if (determinant_sign < 0 || !(result.variance > 0.0)) return result;
  result.has_likelihood = true;
  result.log_likelihood = gaussian_log_likelihood(quadratic, result.variance, n_, log_determinant);
  return result;
}

lambda_eigen_fitter::lambda_eigen_fitter(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v)
    : n_(v.Nrows()) {
  if (v.Ncols() != n_ || y.Nrows() != n_ || n_ == 0) return;
  const std::size_t n = static_cast<std::size_t>(n_);
  std::vector<double> root(n);
  for (int i = 1; i <= n_; ++i) {
    const double d = v(i, i);
    if (!(d > 0.0) || !std::isfinite(d)) return;
    root[static_cast<std::size_t>(i) - 1] = std::sqrt(d);
    log_diagonal_sum_ += std::log(d);
  }
  std::vector<double> m(packed_index(n, 0));
  for (int i = 1; i <= n_; ++i)
    for (int j = 1; j <= i; ++j) {
      if (!(v(i, j) == v(j, i))) return;
      m[packed_index(static_cast<std::size_t>(i) - 1, static_cast<std::size_t>(j) - 1)] =
          v(i, j) / (root[static_cast<std::size_t>(i) - 1] * root[static_cast<std::size_t>(j) - 1]);
    }
  // The rotated vectors start as D^-1/2 1 and D^-1/2 y.
  ones_.resize(n);
  values_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    ones_[i] = 1.0 / root[i];
    values_[i] = y(static_cast<int>(i) + 1) / root[i];
  }
  eigenvalues_.resize(n);
  inverse_.resize(n);
  double* const rotated[] = {ones_.data(), values_.data()};
  if (!eigenvalues_and_rotations(n, m.data(), eigenvalues_.data(), rotated, 2)) return;
  for (std::size_t k = 0; k < n; ++k) {
    if (!std::isfinite(eigenvalues_[k]) || !std::isfinite(ones_[k])) return;
    largest_magnitude_ = std::fmax(largest_magnitude_, std::fabs(eigenvalues_[k]));
  }
  eigenvalue_error_bound_ = 64.0 * std::sqrt(static_cast<double>(n_)) * 0x1p-52;
  usable_ = true;
}

gls_fit lambda_eigen_fitter::fit_at(double lambda, double variance_factor) {
  const std::size_t n = static_cast<std::size_t>(n_);
  gls_fit result;
  result.doubtful = false;
  // An eigenvalue of M(lambda) carries the rounding of lambda times the largest eigenvalue of
  // M, besides its own; the decomposition's error in an eigenvalue of M grows about as the
  // square root of n rounding units of the largest (orthogonal steps whose roundings add up
  // like a random walk), and the band allows some 50 times what is seen. A band no wider than
  // that sends only the points that rounding could decide to the matrix, each of which costs a
  // factorization.
  const double tolerance = eigenvalue_error_bound_ * (std::fabs(1.0 - lambda) + std::fabs(lambda) * largest_magnitude_);
  double ones_weight = 0.0;  // 1' V(lambda)^-1 1
  double ones_values = 0.0;  // 1' V(lambda)^-1 y
  double log_determinant = log_diagonal_sum_;
  int negatives = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double eigenvalue = (1.0 - lambda) + lambda * eigenvalues_[k];
    if (!(std::fabs(eigenvalue) > tolerance)) {
      result.doubtful = true;
      return result;
    }
    if (eigenvalue < 0.0) ++negatives;
    const double inverse = 1.0 / eigenvalue;
    inverse_[k] = inverse;
    ones_weight += ones_[k] * ones_[k] * inverse;
    ones_values += ones_[k] * values_[k] * inverse;
    log_determinant += std::log(std::fabs(eigenvalue));
  }
  if (negatives != 0) return result;  // not positive definite: no likelihood
  result.factored = true;
  result.mean = ones_values / ones_weight;
  double quadratic = 0.0;  // r' V(lambda)^-1 r
  for (std::size_t k = 0; k < n; ++k) {
    const double rotated = values_[k] - result.mean * ones_[k];
    quadratic += rotated * rotated * inverse_[k];
  }
  result.variance = variance_factor * quadratic;
  if (!(result.variance > 0.0)) return result;
  result.has_likelihood = true;
  result.log_likelihood = gaussian_log_likelihood(quadratic, result.variance, n_, log_determinant);
  return result;
}

}  // namespace heartwood
