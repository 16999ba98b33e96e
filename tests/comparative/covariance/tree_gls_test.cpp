// Tests of the generalised-least-squares fit on a tree: the tree it reads is the tree's
// covariance matrix bit for bit, and its fits and whole searches agree with the fit of the
// matrix, on random trees with polytomies, zero lengths and single-child clades, and on trees
// whose tips stand hundreds of length units apart in depth.
#include "comparative/tree_gls.h"

#include "comparative/gls_fit.h"
#include "comparative/lambda_search.h"
#include "report_capture.h"
#include "search_comparison.h"

#include <newmat/newmatap.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace heartwood {
namespace {

using testing::capture_report;
using testing::caterpillar_newick;
using testing::even_caterpillar_newick;
using testing::column;
using testing::expect_same_fit;
using testing::expect_same_grid;
using testing::matrix_fit;
using testing::random_newick;
using testing::random_trait;
using testing::tree_from;
using testing::tree_shape;

struct random_case {
  int tips;
  tree_shape shape;
};

const random_case random_cases[] = {
    {2, {}},
    {5, {false, 0.0, 0.5, 0.3}},
    {12, {true, 0.0, 0.0, 0.0}},
    {17, {false, 0.15, 0.3, 0.1}},
    {23, {true, 0.0, 0.4, 0.2}},
    {40, {false, 0.0, 0.0, 0.0}},
    // Tips on edges of length 0, as for identical sequences, in the three shapes of tree.
    {40, {true, 0.0, 0.0, 0.0, 1.0, testing::joining::random_neighbours, 4}},
    {32, {false, 0.0, 0.0, 0.0, 1.0, testing::joining::balanced, 4}},
};

TEST(TreeGls, TheTreeIsTheCovarianceMatrixBitForBit) {
  for (const random_case& c : random_cases)
    for (unsigned seed = 1; seed <= 4; ++seed) {
      const std::string newick = random_newick(c.tips, seed, c.shape);
      SCOPED_TRACE(newick);
      const phylogeny t = tree_from(newick);
      const std::optional<gls_tree> tree = gls_tree_of(t);
      ASSERT_TRUE(tree.has_value());
      EXPECT_EQ(tree->tips, c.tips);
      const NEWMAT::Matrix expected = t.covariance_matrix();
      const NEWMAT::Matrix actual = covariance_of(*tree);
      for (int i = 1; i <= c.tips; ++i)
        for (int j = 1; j <= c.tips; ++j) ASSERT_EQ(actual(i, j), expected(i, j)) << i << ", " << j;
    }
  // Lengths with more digits than the text keeps, and a tip's own length added first.
  const phylogeny t = tree_from("((a:0.123456789,b:3.3333333):1.00000049,(c:1e-7,d:7):0.3);");
  const NEWMAT::Matrix expected = t.covariance_matrix();
  const NEWMAT::Matrix actual = covariance_of(*gls_tree_of(t));
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(actual(i, j), expected(i, j));
}

// Trees whose matrix the text's tokens make into something else than the tree's covariance,
// or that the matrix builder refuses: they are left to the matrix.
TEST(TreeGls, TreesLeftToTheMatrix) {
  const char* const trees[] = {
      "((a:1,b:1):1,a:2);",             // a name used twice marks both tips as members
      "((x:1,b:2):1,(1:1,d:1):1);",     // a tip named like a length
      "((a:1,b:-1):1,c:1);",            // a negative length
      "((a:1,b:1):1,c:-0);",            // a negative zero
      "(a:1);",                         // one tip
      "((a:1,b:1):1,():1);",            // a clade without tips
      "((a:1,:1):1,c:1);",              // a tip without a name
  };
  for (const char* newick : trees) {
    SCOPED_TRACE(newick);
    EXPECT_FALSE(gls_tree_of(tree_from(newick)).has_value());
  }
  EXPECT_TRUE(gls_tree_of(tree_from("((a:1,b:1):1,c:2);")).has_value());
  EXPECT_TRUE(gls_tree_of(tree_from("(((a:1):0,b:1):1,c:2);")).has_value());
  EXPECT_FALSE(gls_tree_of(phylogeny()).has_value());

  // The search on such a tree is the search on its matrix.
  const phylogeny twice = tree_from("((a:1,b:1):1,a:2);");
  const NEWMAT::ColumnVector y = column({0.3, 1.2, -0.4});
  const std::string on_tree = capture_report([&] { twice.estimate_lambda(y, true); });
  const std::string on_matrix = capture_report([&] { search_lambda(y, twice.covariance_matrix(), 1.1, 0.0, true); });
  EXPECT_EQ(on_tree, on_matrix);
}

TEST(TreeGls, PointsAgreeWithTheMatrix) {
  for (const random_case& c : random_cases)
    for (unsigned seed = 1; seed <= 3; ++seed) {
      const std::string newick = random_newick(c.tips, seed, c.shape);
      SCOPED_TRACE(newick);
      const phylogeny t = tree_from(newick);
      const std::optional<gls_tree> tree = gls_tree_of(t);
      ASSERT_TRUE(tree.has_value());
      const NEWMAT::Matrix v = t.covariance_matrix();
      // The third round's values stand far from 0 against their spread.
      const NEWMAT::ColumnVector y = seed == 3 ? NEWMAT::ColumnVector(random_trait(c.tips, seed + 100) + 1e6)
                                               : random_trait(c.tips, seed + 100);
      tree_lambda_fitter lambda(*tree, y);
      for (double at : {0.0, 0.0001, 0.3, 0.7777, 0.9999999999999062, 1.0, 1.02, 1.1000999999998953}) {
        SCOPED_TRACE(at);
        const gls_fit on_tree = lambda.fit_at(at);
        const gls_fit on_matrix = matrix_fit(y, lambda_transform(v, at), 1.0 / (c.tips - 1.0));
        if (on_tree.doubtful) continue;  // the search asks the matrix for these
        expect_same_fit(on_tree, on_matrix);
      }
      // These trees are shallow enough for the walk with row scales; the walk of the process,
      // which deep trees take, is proved on them too.
      tree_selection_fitter selection(*tree, y);
      tree_ou_fitter process(*tree, y);
      for (double at : {0.00001, 0.00123, 0.05, 0.5, 1.5000000000013594}) {
        SCOPED_TRACE(at);
        const gls_fit on_tree = selection.fit_at(at);
        const gls_fit by_process = process.fit_at(at);
        const gls_fit on_matrix = matrix_fit(y, ou_covariance(v, at), 1.0 / c.tips);
        EXPECT_EQ(by_process.doubtful, on_tree.doubtful);
        if (on_tree.doubtful) continue;
        // For a small alpha both form 1 - exp(-2 alpha s) or its like, which leaves an error of
        // about 1e-16 / alpha in every element and so in the short tip edges.
        expect_same_fit(on_tree, on_matrix, at < 0.01 ? 1e-6 : 1e-9);
        expect_same_fit(by_process, on_matrix, at < 0.01 ? 1e-6 : 1e-9);
      }
    }
}

// A trait of the Ornstein-Uhlenbeck process from 0 at the top node: y = C z with C C' the
// symmetric covariance exp(-a (V(i, i) + V(j, j) - 2 V(i, j))) (1 - exp(-2a V(i, j))) / (2a).
NEWMAT::ColumnVector process_trait(const NEWMAT::Matrix& v, double alpha, unsigned seed) {
  const int n = v.Nrows();
  NEWMAT::SymmetricMatrix s(n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j)
      s(i, j) = std::exp(-alpha * (v(i, i) + v(j, j) - 2.0 * v(i, j))) * -std::expm1(-2.0 * alpha * v(i, j)) / (2.0 * alpha);
  const NEWMAT::LowerTriangularMatrix c = NEWMAT::Cholesky(s);
  const NEWMAT::ColumnVector y = c * ((random_trait(n, seed) - 3.0) / 2.0);
  return y;
}

// Values that run across the tips without following the tree: ((7919 i mod 101) - 50) / 10.
NEWMAT::ColumnVector scattered_trait(int n) {
  NEWMAT::ColumnVector y(n);
  for (int i = 0; i < n; ++i) y(i + 1) = ((7919 * i) % 101 - 50) / 10.0;
  return y;
}

// Tips hundreds of length units apart (fossil tips, lengths in millions of years): the factors
// exp(2a (T - V(i, i))) of the walk with row scales leave the range of numbers there, and every
// point keeps the walk all the same.
TEST(TreeGls, DeepTreesAgreeWithTheMatrix) {
  const std::string trees[] = {
      even_caterpillar_newick(100, 6.0),  // tip depths 6 to 594
      even_caterpillar_newick(40, 25.0),
      random_newick(60, 7, {false, 0.0, 0.3, 0.2, 150.0}),
      random_newick(30, 8, {false, 0.1, 0.0, 0.0, 400.0}),
  };
  for (const std::string& newick : trees) {
    SCOPED_TRACE(newick.substr(0, 60));
    const phylogeny t = tree_from(newick);
    const std::optional<gls_tree> tree = gls_tree_of(t);
    ASSERT_TRUE(tree.has_value());
    const NEWMAT::Matrix v = t.covariance_matrix();
    const NEWMAT::ColumnVector y = scattered_trait(tree->tips);
    tree_selection_fitter selection(*tree, y);
    for (double at : {0.00001, 0.01, 0.05, 0.2, 0.6029, 1.5000000000013594}) {
      SCOPED_TRACE(at);
      const gls_fit on_tree = selection.fit_at(at);
      EXPECT_FALSE(on_tree.doubtful);
      EXPECT_TRUE(on_tree.has_likelihood);
      expect_same_fit(on_tree, matrix_fit(y, ou_covariance(v, at), 1.0 / tree->tips), at < 0.01 ? 1e-6 : 1e-9);
    }
  }
}

// The 100-tip caterpillar on edges of 6 had no likelihood from alpha 0.60244 on; the
// estimators, each inverting the matrix, give it.
TEST(TreeGls, DeepCaterpillarHasItsLikelihood) {
  const phylogeny t = tree_from(even_caterpillar_newick(100, 6.0));
  const NEWMAT::ColumnVector y = scattered_trait(100);
  const std::optional<gls_tree> tree = gls_tree_of(t);
  tree_selection_fitter selection(*tree, y);
  for (double at : {0.60244, 0.6029, 0.60339}) {
    SCOPED_TRACE(at);
    const gls_fit on_tree = selection.fit_at(at);
    ASSERT_TRUE(on_tree.has_likelihood);
    const NEWMAT::Matrix w = ou_covariance(t.covariance_matrix(), at);
    NEWMAT::Matrix x(100, 1);
    x = 1.0;
    const double b = gls_mean_x(y, w, x);
    const double variance = gls_variance_x(y, w, x, b);
    const double log_likelihood = gls_log_likelihood_x(y, w, x, b, variance);
    EXPECT_NEAR(log_likelihood, -249.3538, 5e-4);
    EXPECT_NEAR(on_tree.log_likelihood, log_likelihood, 1e-9 * std::fabs(log_likelihood));
    EXPECT_NEAR(on_tree.mean, b, 1e-9);
    EXPECT_NEAR(on_tree.variance, variance, 1e-9 * variance);
  }
}

// Lambda above 1 takes variance from the tips: a short tip edge becomes negative, and the fit
// counts the negative eigenvalues of the whole matrix exactly, whether or not it stays
// positive definite.
TEST(TreeGls, NegativeEdgesAndPositiveDefiniteness) {
  struct case_type {
    const char* newick;
    double lambda;
    bool positive_definite;
  };
  const case_type cases[] = {
      {"((a:0.02,b:3):1,c:1.02);", 1.05, true},   // one tip edge below 0, its sister's long
      {"((a:0.02,b:0.02):1,c:1.02);", 1.05, false},  // two sisters below 0
      {"((a:0.02,b:0.02):1,c:1.02);", 1.01, true},
      {"(((a:0.01,b:0.5):0.5,c:0.01):1,d:2);", 1.1, true},  // two below 0 in different clades
      {"(((a:0.01,b:0.01):0.5,c:2):1,d:2);", 1.1, false},
  };
  const NEWMAT::ColumnVector y3 = column({0.3, 1.2, -0.4});
  const NEWMAT::ColumnVector y4 = column({0.3, 1.2, -0.4, 2.0});
  for (const case_type& c : cases) {
    SCOPED_TRACE(c.newick);
    const phylogeny t = tree_from(c.newick);
    const std::optional<gls_tree> tree = gls_tree_of(t);
    const NEWMAT::ColumnVector& y = tree->tips == 3 ? y3 : y4;
    tree_lambda_fitter fitter(*tree, y);
    const gls_fit on_tree = fitter.fit_at(c.lambda);
    EXPECT_FALSE(on_tree.doubtful);
    EXPECT_EQ(on_tree.has_likelihood, c.positive_definite);
    const gls_fit on_matrix = matrix_fit(y, lambda_transform(t.covariance_matrix(), c.lambda), 1.0 / (tree->tips - 1.0));
    expect_same_fit(on_tree, on_matrix);
  }
}

// A tip on an edge of length 0 pins its clade's value: the fit takes the limit instead of
// dividing by 0. Two pinned values on one node, or a pinned tip on the top node, make the
// matrix singular: the fit is then doubtful and the matrix decides. A tip edge near 0 (a tip on
// an edge of length 0 at lambda next to 1, or a tip edge that crosses 0 above 1) nearly pins
// its clade: the matrix is as far from singular as in the limit, so the fit stays on the tree
// unless that limit is singular.
TEST(TreeGls, TipsOnEdgesOfLengthZero) {
  struct case_type {
    const char* newick;
    double lambda;
    bool doubtful;
  };
  const double next_to_one = 0.9999999999999062;  // the grid's point next to 1
  const case_type cases[] = {
      {"((a:0,b:1):1,c:2);", 1.0, false},
      {"(((a:0,b:1):0,c:1):1,d:2);", 1.0, false},  // pinned through a clade on an edge of length 0
      {"(((a:0,b:1):0,c:1):1,(d:0,e:3):2);", 1.0, false},
      {"((a:0,b:0):1,c:1);", 1.0, true},
      {"((a:1,b:1):1,c:0);", 0.5, true},
      {"(((a:0,b:1):0,c:0):1,d:2);", 1.0, true},
      {"((a:0,b:1):1,c:2);", next_to_one, false},
      {"(((a:0,b:1):0,c:1):1,d:2);", next_to_one, false},  // nearly pinned through an edge of length 0
      {"(((a:0,b:1):0.5,c:0):1,(d:0,e:3):2);", next_to_one, false},
      {"((a:0.0125,b:1):1,c:2);", 1.0124999999999049, false},  // a's edge just above 0
      {"((a:0.0125,b:3):1,c:2);", 1.0125000002, false},        // and just below 0
      {"((a:0,b:0):1,c:1);", next_to_one, true},
      {"((a:0,b:1e-12):1,c:1);", 1.0, true},                  // one pinned, one nearly
      {"(((a:0,b:1):0,c:1):0,d:2);", next_to_one, true},      // nearly pinned to the top node
      {"(((a:0,b:1):1e-12,c:1):1,d:2);", next_to_one, true},  // over an edge that rounding decides
  };
  for (const case_type& c : cases) {
    SCOPED_TRACE(c.newick);
    const phylogeny t = tree_from(c.newick);
    const std::optional<gls_tree> tree = gls_tree_of(t);
    ASSERT_TRUE(tree.has_value());
    const NEWMAT::ColumnVector y = random_trait(tree->tips, 77);
    const NEWMAT::Matrix v = t.covariance_matrix();
    tree_lambda_fitter lambda(*tree, y);
    const gls_fit on_tree = lambda.fit_at(c.lambda);
    EXPECT_EQ(on_tree.doubtful, c.doubtful);
    tree_ou_fitter walk(*tree, y);
    EXPECT_EQ(walk.fit_at(0.3).doubtful, c.doubtful);
    if (!c.doubtful) {
      expect_same_fit(on_tree, matrix_fit(y, lambda_transform(v, c.lambda), 1.0 / (tree->tips - 1.0)));
      tree_selection_fitter selection(*tree, y);
      for (double alpha : {0.05, 0.3, 1.5}) {
        const gls_fit selected = selection.fit_at(alpha);
        EXPECT_FALSE(selected.doubtful);
        const gls_fit on_matrix = matrix_fit(y, ou_covariance(v, alpha), 1.0 / tree->tips);
        expect_same_fit(selected, on_matrix);
        expect_same_fit(walk.fit_at(alpha), on_matrix);
      }
    }
  }
}

TEST(TreeGls, WholeLambdaSearchesAgreeWithTheMatrix) {
  std::vector<std::pair<std::string, unsigned>> trees;
  for (const random_case& c : random_cases)
    for (unsigned seed = 1; seed <= 2; ++seed) trees.emplace_back(random_newick(c.tips, seed, c.shape), seed);
  // Caterpillars whose tip edges cross 0 at grid points above 1 (lambda = 1 + 1/k for a tip k
  // clades deep), with and without tips on edges of length 0.
  trees.emplace_back(testing::caterpillar_newick(30, "0.125"), 1);
  trees.emplace_back(testing::caterpillar_newick(30, "0.125", 3), 2);
  for (const auto& [newick, seed] : trees) {
    SCOPED_TRACE(newick);
    const phylogeny t = tree_from(newick);
    const int tips = gls_tree_of(t)->tips;
    const NEWMAT::ColumnVector y = random_trait(tips, seed + 200);
    double on_tree = 0.0, on_matrix = 0.0;
    const std::string tree_report = capture_report([&] { on_tree = t.estimate_lambda(y, true); });
    const std::string matrix_report = capture_report([&] { on_matrix = search_lambda_through_matrix(y, t.covariance_matrix(), 1.1, 0.0, true); });
    EXPECT_EQ(on_tree, on_matrix);
    expect_same_grid(tree_report, matrix_report, 3);
  }
}

TEST(TreeGls, WholeSelectionSearchesAgreeWithTheMatrix) {
  auto expect_same_search = [](const std::string& newick, const NEWMAT::ColumnVector& y) {
    SCOPED_TRACE(newick);
    const phylogeny t = tree_from(newick);
    double on_tree = 0.0, on_matrix = 0.0;
    const std::string tree_report = capture_report([&] { on_tree = t.estimate_selection(y, true); });
    const std::string matrix_report =
        capture_report([&] { on_matrix = search_selection(y, t.covariance_matrix(), 1.5, 0.00001, true); });
    EXPECT_EQ(on_tree, on_matrix);
    expect_same_grid(tree_report, matrix_report, 1);
  };
  const random_case cases[] = {{6, {true, 0.0, 0.3, 0.0}}, {7, {false, 0.0, 0.3, 0.2}}, {9, {true, 0.0, 0.0, 0.0}}};
  for (const random_case& c : cases) expect_same_search(random_newick(c.tips, 5, c.shape), random_trait(c.tips, 300));
  // Deep trees, where the walk with row scales gives way to the walk of the process. Their
  // traits follow the process at a small alpha, so that the best point stands clear of the
  // large alphas, where the covariances exp(-2a l) of their long edges vanish and the
  // likelihood flattens until rounding alone would tell the points apart.
  for (const std::string& newick : {even_caterpillar_newick(8, 60.0), random_newick(9, 5, {false, 0.0, 0.3, 0.2, 100.0})})
    expect_same_search(newick, process_trait(tree_from(newick).covariance_matrix(), 0.003, 301));
  // A tip on an edge of length 0, fitted on the tree.
  const phylogeny t = tree_from("((a:0,b:1):1,c:2);");
  const NEWMAT::ColumnVector y = column({0.3, 1.2, -0.4});
  const std::string tree_report = capture_report([&] { t.estimate_selection(y, true); });
  const std::string matrix_report = capture_report([&] { search_selection(y, t.covariance_matrix(), 1.5, 0.00001, true); });
  expect_same_grid(tree_report, matrix_report, 1);
}

}  // namespace
}  // namespace heartwood
