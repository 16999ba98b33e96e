// Maximum-likelihood grid searches for lambda (the scaling of a covariance matrix's
// off-diagonal elements) and for an Ornstein-Uhlenbeck selection strength alpha, with the
// generalised-least-squares estimators they are built from. The tree drivers estimate_lambda
// and estimate_selection are members of phylogeny.
//
// Every grid point's fit is that of the point's own matrix, to rounding; only its route
// differs. The tree drivers fit each point on the tree (comparative/tree_gls.h) when the
// tree's covariance matrix is the covariance of its shape, search_lambda fits a symmetric
// matrix with a positive diagonal through one eigendecomposition (O(n^3) once, then O(n) a
// point), and every other point is factored on its own. A point whose fit rounding could decide goes to its matrix, so a
// singular matrix raises the matrix library's exception where it always has.
//
// y holds one trait value per tip, in the order of the covariance matrix's rows. Matrix
// errors (sizes that do not fit, a singular matrix in the single estimators) are the matrix
// library's exceptions and propagate.
//
// The searches treat their inputs alike on every route: a trait or covariance value that is not
// finite ends the engine through run_time_error, naming the search; a trait whose values differ
// by no more than the rounding of a sum of n of them has variance 0 and no likelihood at any
// point; and a trait whose largest magnitude lies outside 2^-128 to 2^128 is fitted scaled
// exactly by a power of two, so that a unit in which its squares would overflow or underflow
// gives the same estimate, its log-likelihoods moved by -n ln(unit) (values at ordinary units
// are fitted as they are, bit for bit).
#pragma once

#include "engine/phylogeny/phylogeny.h"

#include <newmat/newmat.h>

namespace heartwood {

// The generalised-least-squares mean (1' V^-1 1)^-1 (1' V^-1 y).
double gls_mean(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v);
// (1 / (n - 1)) (y - mean)' V^-1 (y - mean), n the rows of y.
double gls_variance(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, double mean);
// V with every off-diagonal element multiplied by lambda.
NEWMAT::Matrix lambda_transform(const NEWMAT::Matrix& v, double lambda);
// The Gaussian log-likelihood Q - (n/2) ln(6.2831853 s2) - (1/2) ln det V with
// Q = -(y - mean)' V^-1 (y - mean) / (2 s2), summed from logarithms so that it does not
// overflow or underflow with the trait's unit; no number when s2 is not positive or det V is
// negative.
double gls_log_likelihood(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, double mean, double variance);
double lambda_log_likelihood(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, double lambda);

// Searches lambda from `start` in steps of 0.0001 up to upper + 0.0001 and prints the best
// lambda with its mean, variance and log-likelihood, and its tests against lambda = 1 and 0.
// A grid point whose matrix is not positive definite, or whose variance is not positive, has
// no likelihood and never becomes the best. Returns the best lambda.
// An upper bound of +infinity ends the engine through run_time_error: the grid would never end.
double search_lambda(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, double upper, double start, bool verbose);
// The same search with every point's matrix built and factored on its own: the reference that
// the faster routes of search_lambda and estimate_lambda are proved against.
double search_lambda_through_matrix(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, double upper, double start,
                                    bool verbose);

// The Ornstein-Uhlenbeck covariance exp(-2a (V(i,i) - V(i,j))) (1 - exp(-2a V(i,j))) / (2a).
NEWMAT::Matrix ou_covariance(const NEWMAT::Matrix& v, double alpha);
// The estimators with a design matrix x in place of the column of ones; the variance divides
// by n, not n - 1.
double gls_mean_x(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, const NEWMAT::Matrix& x);
double gls_variance_x(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, const NEWMAT::Matrix& x, double b);
double gls_log_likelihood_x(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, const NEWMAT::Matrix& x, double b,
                            double variance);

// Searches alpha from `step` in steps of `step` up to upper + step and prints the best alpha
// with its mean, variance and log-likelihood. A step that is not greater than 0 ends the
// engine through run_time_error, and so does an upper bound of +infinity. Returns the best alpha.
double search_selection(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, double upper, double step, bool verbose);

}  // namespace heartwood
