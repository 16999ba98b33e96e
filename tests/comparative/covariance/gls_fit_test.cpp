// Tests of the single generalised-least-squares estimators and of the once-factored fit the
// grid searches use in their place.
#include "comparative/gls_fit.h"
#include "comparative/lambda_search.h"

#include "report_capture.h"
#include "search_comparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace heartwood {
namespace {

using testing::capture_report;
using testing::column;
using testing::expect_same_fit;
using testing::expect_same_grid;
using testing::matrix_fit;
using testing::random_newick;
using testing::random_trait;
using testing::square_matrix;
using testing::tree_from;

void expect_close(double actual, double expected) { EXPECT_NEAR(actual, expected, 1e-10 * (1.0 + std::fabs(expected))); }

TEST(GlsEstimators, HandWorkedValues) {
  // V = identity: the mean is the plain mean, the variance the sample variance.
  const NEWMAT::ColumnVector y = column({1, 2, 6});
  NEWMAT::Matrix identity(3, 3);
  identity = 0.0;
  for (int i = 1; i <= 3; ++i) identity(i, i) = 1.0;
  EXPECT_DOUBLE_EQ(gls_mean(y, identity), 3.0);
  EXPECT_DOUBLE_EQ(gls_variance(y, identity, 3.0), 7.0);
  EXPECT_DOUBLE_EQ(gls_log_likelihood(y, identity, 3.0, 7.0), -1.0 - 1.5 * std::log(6.2831853 * 7.0));
  NEWMAT::Matrix ones(3, 1);
  ones = 1.0;
  EXPECT_DOUBLE_EQ(gls_mean_x(y, identity, ones), 3.0);
  EXPECT_DOUBLE_EQ(gls_variance_x(y, identity, ones, 3.0), 14.0 / 3.0);
  EXPECT_DOUBLE_EQ(gls_log_likelihood_x(y, identity, ones, 3.0, 14.0 / 3.0), -1.5 - 1.5 * std::log(6.2831853 * 14.0 / 3.0));
}

// The log-likelihood is summed from logarithms: in units where the likelihood itself
// overflows or underflows it still moves by exactly -n ln c, and a variance that is not
// positive gives no number even where its power would have one.
TEST(GlsEstimators, LogLikelihoodSummedFromLogarithms) {
  const NEWMAT::ColumnVector y = column({1, -2, 3, 5});
  const NEWMAT::Matrix v = tree_from("((a:1,b:1):1,(c:1,d:1):1);").covariance_matrix();
  NEWMAT::Matrix x(4, 1);
  x = 1.0;
  const double mean = gls_mean(y, v);
  const double variance = gls_variance(y, v, mean);
  const double b = gls_mean_x(y, v, x);
  const double variance_x = gls_variance_x(y, v, x, b);
  const double at_one = gls_log_likelihood(y, v, mean, variance);
  const double at_one_x = gls_log_likelihood_x(y, v, x, b, variance_x);
  for (double c : {1e-100, 1e-3, 1e3, 1e100}) {
    SCOPED_TRACE(c);
    const NEWMAT::ColumnVector scaled = y * c;
    const double shift = -4.0 * std::log(c);
    expect_close(gls_log_likelihood(scaled, v, mean * c, variance * c * c), at_one + shift);
    expect_close(gls_log_likelihood_x(scaled, v, x, b * c, variance_x * c * c), at_one_x + shift);
  }
  EXPECT_TRUE(std::isnan(gls_log_likelihood(y, v, mean, -variance)));
  EXPECT_TRUE(std::isnan(gls_log_likelihood_x(y, v, x, b, 0.0)));
}

TEST(GlsEstimators, LambdaTransformAndOuCovariance) {
  const NEWMAT::Matrix v = square_matrix({{3, 1, 2}, {1, 3, 0.5}, {2, 0.5, 3}});
  const NEWMAT::Matrix zero = lambda_transform(v, 0.0);
  const NEWMAT::Matrix one = lambda_transform(v, 1.0);
  const NEWMAT::Matrix half = lambda_transform(v, 0.5);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      EXPECT_EQ(zero(i, j), i == j ? 3.0 : 0.0);
      EXPECT_EQ(one(i, j), v(i, j));
      EXPECT_EQ(half(i, j), i == j ? 3.0 : v(i, j) * 0.5);
    }
  const phylogeny t = tree_from("((a:1,b:2):1,c:2);");
  const NEWMAT::Matrix w = ou_covariance(t.covariance_matrix(), 0.25);
  const NEWMAT::Matrix from_tree = t.tree_ou_covariance(0.25);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(w(i, j), from_tree(i, j));
  // Not symmetric when the tree is not ultrametric: each row uses its own tip's height.
  EXPECT_NE(w(1, 2), w(2, 1));
}

// The once-factored fit gives what the three separately inverting estimators give, on
// symmetric matrices (Cholesky) and on the unsymmetric Ornstein-Uhlenbeck ones (LU).
TEST(GlsFit, AgreesWithTheSingleEstimators) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-3.0, 3.0);
  const char* trees[] = {"((a:1,b:1):1,(c:0.5,d:0.5):1.5);", "(a:2,(b:1,(c:0.25,d:3):0.5):1,e:1.5);",
                         "(((a:1,b:2):1,c:1):0.5,(d:1,e:1,f:2):1);"};
  for (const char* newick : trees) {
    SCOPED_TRACE(newick);
    const NEWMAT::Matrix v = tree_from(newick).covariance_matrix();
    const int n = v.Nrows();
    for (int round = 0; round < 5; ++round) {
      NEWMAT::ColumnVector y(n);
      for (int i = 1; i <= n; ++i) y(i) = value(random);
      for (double lambda : {0.0, 0.3, 1.0}) {
        const NEWMAT::Matrix w = lambda_transform(v, lambda);
        const gls_fit fit = matrix_fit(y, w, 1.0 / (n - 1.0));
        ASSERT_TRUE(fit.has_likelihood);
        EXPECT_FALSE(fit.doubtful);
        const double mean = gls_mean(y, w);
        const double variance = gls_variance(y, w, mean);
        expect_close(fit.mean, mean);
        expect_close(fit.variance, variance);
        expect_close(fit.log_likelihood, gls_log_likelihood(y, w, mean, variance));
        expect_close(fit.log_likelihood, lambda_log_likelihood(y, v, lambda));
      }
      NEWMAT::Matrix x(n, 1);
      x = 1.0;
      for (double alpha : {0.05, 0.7}) {
        const NEWMAT::Matrix w = ou_covariance(v, alpha);
        const gls_fit fit = matrix_fit(y, w, 1.0 / n);
        ASSERT_TRUE(fit.has_likelihood);
        EXPECT_FALSE(fit.doubtful);
        const double b = gls_mean_x(y, w, x);
        const double variance = gls_variance_x(y, w, x, b);
        expect_close(fit.mean, b);
        expect_close(fit.variance, variance);
        expect_close(fit.log_likelihood, gls_log_likelihood_x(y, w, x, b, variance));
      }
    }
  }
}

TEST(GlsFit, PointsWithoutALikelihood) {
  const NEWMAT::ColumnVector y = column({1, 4, 2});
  struct no_likelihood_case {
    const char* what;
    NEWMAT::Matrix w;
    bool factored;
  };
  const no_likelihood_case cases[] = {
      // Symmetric with a positive determinant but two negative eigenvalues.
      {"symmetric, not positive definite", square_matrix({{1, 2, 2}, {2, 1, 2}, {2, 2, 1}}), false},
      {"symmetric and singular", square_matrix({{1, 1, 0}, {1, 1, 0}, {0, 0, 1}}), false},
      {"unsymmetric, negative determinant", square_matrix({{0, 1, 0}, {1.5, 0, 0}, {0, 0, 1}}), true},
      {"unsymmetric and singular", square_matrix({{1, 2, 0}, {2, 4, 0}, {0, 1, 1}}), false},
  };
  for (const no_likelihood_case& c : cases) {
    SCOPED_TRACE(c.what);
    const gls_fit fit = matrix_fit(y, c.w, 0.5);
    EXPECT_FALSE(fit.has_likelihood);
    EXPECT_TRUE(std::isnan(fit.log_likelihood));
    EXPECT_EQ(fit.factored, c.factored);
    EXPECT_EQ(fit.doubtful, !c.factored);
  }
  // Two equal rows (sisters on edges of length 0) that rounding leaves with a tiny Cholesky
  // pivot instead of a zero one: factored, but doubtful, so the matrix library is asked.
  const NEWMAT::Matrix equal_rows = ou_covariance(tree_from("((a:0,b:0):0.7,c:1);").covariance_matrix(), 0.77);
  const gls_fit residue = matrix_fit(y, equal_rows, 0.5);
  EXPECT_TRUE(residue.factored);
  EXPECT_TRUE(residue.doubtful);
  // A constant trait: the mean is found, but the variance is 0 and there is no likelihood.
  const gls_fit flat = matrix_fit(column({2, 2, 2}), square_matrix({{2, 1, 0}, {1, 2, 0}, {0, 0, 1}}), 0.5);
  EXPECT_FALSE(flat.has_likelihood);
  EXPECT_DOUBLE_EQ(flat.mean, 2.0);
  EXPECT_EQ(flat.variance, 0.0);
}

TEST(GlsEstimators, MatrixErrorsPropagate) {
  const NEWMAT::ColumnVector y = column({1, 2, 3});
  EXPECT_THROW(gls_mean(y, square_matrix({{1, 0}, {0, 1}})), NEWMAT::IncompatibleDimensionsException);
  EXPECT_THROW(gls_mean(y, square_matrix({{1, 1, 0}, {1, 1, 0}, {0, 0, 1}})), NEWMAT::SingularException);
}

// Symmetric matrices to fit through their eigendecomposition: trees' covariance matrices
// (ultrametric ones with short tips), and random positive-definite matrices of no tree.
std::vector<NEWMAT::Matrix> eigen_cases() {
  std::vector<NEWMAT::Matrix> cases;
  cases.push_back(tree_from(random_newick(30, 1, {true})).covariance_matrix());
  cases.push_back(tree_from(random_newick(17, 2, {false, 0.1, 0.3, 0.1})).covariance_matrix());
  cases.push_back(tree_from("((a:0.02,b:0.02):1,(c:0.02,d:0.02):1,(e:0.5,f:0.5):0.52,g:1.02);").covariance_matrix());
  std::mt19937 random(3);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (int n : {5, 25}) {
    NEWMAT::Matrix a(n, n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) a(i, j) = value(random);
    NEWMAT::Matrix v = a * a.t();
    for (int i = 1; i <= n; ++i) v(i, i) += 0.1;
    // The product is symmetric only to rounding: make it exactly so.
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j < i; ++j) v(j, i) = v(i, j);
    cases.push_back(v);
  }
  return cases;
}

TEST(LambdaEigen, PointsAgreeWithTheMatrixFit) {
  int compared = 0;
  for (const NEWMAT::Matrix& v : eigen_cases()) {
    const int n = v.Nrows();
    SCOPED_TRACE(n);
    const NEWMAT::ColumnVector y = random_trait(n, 40 + n);
    lambda_eigen_fitter eigen(y, v);
    ASSERT_TRUE(eigen.usable());
    for (double lambda : {-1.1, -0.3, 0.0, 0.0001, 0.5, 0.9999999999999062, 1.0, 1.0839, 1.1000999999998953, 2.5}) {
      SCOPED_TRACE(lambda);
      const gls_fit fast = eigen.fit_at(lambda, 1.0 / (n - 1.0));
      const gls_fit reference = matrix_fit(y, lambda_transform(v, lambda), 1.0 / (n - 1.0));
      if (fast.doubtful) continue;  // the search asks the matrix for these
      ++compared;
      ASSERT_NO_FATAL_FAILURE(expect_same_fit(fast, reference));
    }
  }
  EXPECT_GT(compared, 40);
}

TEST(LambdaEigen, MatricesLeftToTheMatrixFit) {
  const NEWMAT::ColumnVector y = column({1, 4, 2});
  EXPECT_FALSE(lambda_eigen_fitter(y, square_matrix({{2, 1, 0}, {1.5, 2, 0}, {0, 0, 1}})).usable());  // not symmetric
  EXPECT_FALSE(lambda_eigen_fitter(y, square_matrix({{2, 1, 0}, {1, 0, 0}, {0, 0, 1}})).usable());    // a zero variance
  EXPECT_FALSE(lambda_eigen_fitter(y, square_matrix({{2, 1, 0}, {1, -1, 0}, {0, 0, 1}})).usable());   // a negative one
  EXPECT_TRUE(lambda_eigen_fitter(y, square_matrix({{2, 1, 0}, {1, 2, 0}, {0, 0, 1}})).usable());
  // Exactly singular at lambda = 1 (two equal rows): doubtful there, so the matrix decides.
  lambda_eigen_fitter equal_rows(y, square_matrix({{1, 1, 0}, {1, 1, 0}, {0, 0, 1}}));
  ASSERT_TRUE(equal_rows.usable());
  EXPECT_TRUE(equal_rows.fit_at(1.0, 0.5).doubtful);
  EXPECT_FALSE(equal_rows.fit_at(0.5, 0.5).doubtful);
}

TEST(LambdaEigen, WholeSearchesAgreeWithTheMatrix) {
  for (const NEWMAT::Matrix& v : eigen_cases()) {
    const int n = v.Nrows();
    SCOPED_TRACE(n);
    const NEWMAT::ColumnVector y = random_trait(n, 50 + n);
    double fast = 0.0, reference = 0.0;
    const std::string fast_report = capture_report([&] { fast = search_lambda(y, v, 1.1, 0.0, true); });
    const std::string reference_report = capture_report([&] { reference = search_lambda_through_matrix(y, v, 1.1, 0.0, true); });
    EXPECT_EQ(fast, reference);
    expect_same_grid(fast_report, reference_report, 3);
    // From a negative start, through points that are not positive definite.
    const std::string from_below = capture_report([&] { fast = search_lambda(y, v, -0.5, -1.2, true); });
    const std::string reference_below = capture_report([&] { reference = search_lambda_through_matrix(y, v, -0.5, -1.2, true); });
    EXPECT_EQ(fast, reference);
    expect_same_grid(from_below, reference_below, 3);
  }
}


// Three hundred tips, where the matrix library's eigendecomposition had become the search's
// cost: the whole search's best lambda, and the grid lines around it and at the grid's end,
// agree with the reference that factors every point's matrix (windows of the grid, as the
// reference takes a factorization per point).
TEST(LambdaEigen, ThreeHundredTipsAgreeWithTheMatrix) {
  const NEWMAT::Matrix v = tree_from(random_newick(300, 31, {true})).covariance_matrix();
  NEWMAT::ColumnVector y = random_trait(300, 32);
  // Some phylogenetic signal: each tip's value leans towards its neighbours in the matrix.
  const NEWMAT::ColumnVector smooth = v * y;
  y = smooth / 300.0 + y;
  double best = 0.0;
  capture_report([&] { best = search_lambda(y, v, 1.1, 0.0, false); });
  EXPECT_GT(best, 0.0);
  EXPECT_LT(best, 1.1);
  for (double start : {best - 0.0025, 1.0975}) {
    SCOPED_TRACE(start);
    double fast = 0.0, reference = 0.0;
    const std::string fast_report = capture_report([&] { fast = search_lambda(y, v, start + 0.005, start, true); });
    const std::string reference_report =
        capture_report([&] { reference = search_lambda_through_matrix(y, v, start + 0.005, start, true); });
    EXPECT_EQ(fast, reference);
    expect_same_grid(fast_report, reference_report, 3);
  }
  double in_window = 0.0;
  capture_report([&] { in_window = search_lambda_through_matrix(y, v, best + 0.0025, best - 0.0025, false); });
  EXPECT_NEAR(in_window, best, 1e-9);
}

}  // namespace
}  // namespace heartwood
