// The fit behind the lambda and selection-strength grids: a generalised-least-squares mean,
// variance and Gaussian log-likelihood under one covariance matrix, from a single
// factorization of that matrix into buffers that are reused from one grid point to the next;
// and the same fit for every lambda transform of one symmetric matrix from a single
// eigendecomposition.
#pragma once

#include <newmat/newmat.h>

#include <limits>
#include <vector>

namespace heartwood {

struct gls_fit {
  // False when the factorization broke down (a Cholesky pivot not positive, or a zero LU
  // pivot): the mean and the variance are then not computed.
  bool factored = false;
  // True when the factorization broke down or left a pivot so small against the matrix's own
  // scale that the exact matrix may be singular. The matrix library decides singularity by an
  // exactly zero pivot of its own LU decomposition, which rounding here can hide behind a tiny
  // residue (or show as a failure that is only indefiniteness), so such a matrix is for the
  // library to judge.
  bool doubtful = true;
  // False when the matrix is not positive definite (not a covariance matrix at all) or the
  // variance is not positive: the point then has no likelihood.
  bool has_likelihood = false;
  double mean = std::numeric_limits<double>::quiet_NaN();
  double variance = std::numeric_limits<double>::quiet_NaN();
  double log_likelihood = std::numeric_limits<double>::quiet_NaN();
};

// The Gaussian log-likelihood Q - (n/2) ln(6.2831853 variance) - (1/2) ln det V with
// Q = -quadratic / (2 variance), summed from logarithms so that no factor of the likelihood
// itself can overflow or underflow; a variance that is not positive gives no number.
double gaussian_log_likelihood(double quadratic, double variance, int n, double log_determinant);

class gls_fitter {
 public:
  explicit gls_fitter(const NEWMAT::ColumnVector& y);

  int size() const { return n_; }
  // The n x n matrix of the next fit, row by row; the caller fills it before each fit, and the
  // fit overwrites it with its factors.
  double* matrix() { return matrix_.data(); }

  // The mean (1' W^-1 1)^-1 (1' W^-1 y), the variance factor * r' W^-1 r with r = y - mean,
  // and gaussian_log_likelihood with ln det W summed from the factorization's pivots.
  // A symmetric W is factored by Cholesky (which also tells whether it is positive definite);
  // any other W by LU with partial pivoting, and it counts as positive definite when it is
  // not singular and the sign of its determinant is positive.
  gls_fit fit(double variance_factor);

 private:
  // Both return false when the factorization breaks down and set `doubtful` as above.
  bool factor_cholesky(double& log_determinant, bool& doubtful);
  bool factor_lu(double& log_determinant, int& determinant_sign, bool& doubtful);
  // Solves W x = b in place with the factors of the last factorization.
  void solve_cholesky_transposed(double* b) const;  // U' x = b, W = U'U
  void solve_lu(double* b) const;

  int n_;
  std::vector<double> y_;
  std::vector<double> matrix_;
  std::vector<double> ones_;
  std::vector<double> values_;
  std::vector<double> residual_;
  std::vector<double> diagonal_;
  std::vector<int> pivot_;
};

// The fits of the lambda transforms V(lambda) of one symmetric V with a positive diagonal D.
// With M = D^-1/2 V D^-1/2 = Q diag(m) Q', V(lambda) = D^1/2 Q diag((1 - lambda) + lambda m) Q'
// D^1/2, so after one eigendecomposition every point costs O(n): its eigenvalues give the
// determinant and, by their signs, whether V(lambda) is positive definite, and the quadratic
// forms are sums over the rotated ones and y.
// Invariant: when usable(), the eigenvalues and the rotated vectors Q' D^-1/2 1 and
// Q' D^-1/2 y are those of the matrix and y given at construction.
class lambda_eigen_fitter {
 public:
  lambda_eigen_fitter(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v);

  // False when V is not exactly symmetric, has a diagonal element that is not positive and
  // finite, or its eigenvalues are not finite: such a V is for the matrix fit alone.
  bool usable() const { return usable_; }

  // As gls_fitter::fit for V(lambda). The
  // fit is `doubtful` when an eigenvalue of M(lambda) is so near 0 against its terms that
  // rounding decides its sign; the caller then asks the matrix.
  gls_fit fit_at(double lambda, double variance_factor);

 private:
  bool usable_ = false;
  int n_ = 0;
  double log_diagonal_sum_ = 0.0;
  double largest_magnitude_ = 0.0;
  double eigenvalue_error_bound_ = 0.0;  // relative to the largest magnitude
  std::vector<double> eigenvalues_;
  std::vector<double> ones_;    // Q' D^-1/2 1
  std::vector<double> values_;  // Q' D^-1/2 y
  std::vector<double> inverse_;  // 1 / ((1 - lambda) + lambda m) of the last fit
};

}  // namespace heartwood
