// The fit behind the lambda and selection-strength grids: a generalised-least-squares mean,
// variance and Gaussian log-likelihood under one covariance matrix, from a single
// factorization of that matrix into buffers that are reused from one grid point to the next.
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

}  // namespace heartwood
