// Tests of the generalised-least-squares fit on a tree: the tree it reads is the tree's
// covariance matrix bit for bit, and its fits and whole searches agree with the fit of the
// matrix, on random trees with polytomies, zero lengths and single-child clades.
#include "comparative/tree_gls.h"

#include "comparative/gls_fit.h"
#include "comparative/lambda_search.h"
#include "report_capture.h"
#include "search_comparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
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
    {40, {true, 0.0, 0.0, 0.0, testing::joining::random_neighbours, 4}},
    {32, {false, 0.0, 0.0, 0.0, testing::joining::balanced, 4}},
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
      tree_selection_fitter selection(*tree, y);
      for (double at : {0.00001, 0.00123, 0.05, 0.5, 1.5000000000013594}) {
        SCOPED_TRACE(at);
        const gls_fit on_tree = selection.fit_at(at);
        const gls_fit on_matrix = matrix_fit(y, ou_covariance(v, at), 1.0 / c.tips);
        if (on_tree.doubtful) continue;
        // For a small alpha both form 1 - exp(-2 alpha s) or its like, which leaves an error of
        // about 1e-16 / alpha in every element and so in the short tip edges.
        expect_same_fit(on_tree, on_matrix, at < 0.01 ? 1e-6 : 1e-9);
      }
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
    if (!c.doubtful) {
      expect_same_fit(on_tree, matrix_fit(y, lambda_transform(v, c.lambda), 1.0 / (tree->tips - 1.0)));
      tree_selection_fitter selection(*tree, y);
      for (double alpha : {0.05, 0.3, 1.5}) {
        const gls_fit selected = selection.fit_at(alpha);
        EXPECT_FALSE(selected.doubtful);
        expect_same_fit(selected, matrix_fit(y, ou_covariance(v, alpha), 1.0 / tree->tips));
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
  const random_case cases[] = {{6, {true, 0.0, 0.3, 0.0}}, {7, {false, 0.0, 0.3, 0.2}}, {9, {true, 0.0, 0.0, 0.0}}};
  for (const random_case& c : cases) {
    const std::string newick = random_newick(c.tips, 5, c.shape);
    SCOPED_TRACE(newick);
    const phylogeny t = tree_from(newick);
    const NEWMAT::ColumnVector y = random_trait(c.tips, 300);
    double on_tree = 0.0, on_matrix = 0.0;
    const std::string tree_report = capture_report([&] { on_tree = t.estimate_selection(y, true); });
    const std::string matrix_report =
        capture_report([&] { on_matrix = search_selection(y, t.covariance_matrix(), 1.5, 0.00001, true); });
    EXPECT_EQ(on_tree, on_matrix);
    expect_same_grid(tree_report, matrix_report, 1);
  }
  // A tip on an edge of length 0, fitted on the tree.
  const phylogeny t = tree_from("((a:0,b:1):1,c:2);");
  const NEWMAT::ColumnVector y = column({0.3, 1.2, -0.4});
  const std::string tree_report = capture_report([&] { t.estimate_selection(y, true); });
  const std::string matrix_report = capture_report([&] { search_selection(y, t.covariance_matrix(), 1.5, 0.00001, true); });
  expect_same_grid(tree_report, matrix_report, 1);
}

}  // namespace
}  // namespace heartwood
