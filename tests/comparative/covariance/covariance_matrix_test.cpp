// Tests of the phylogenetic covariance matrix, the shared-branch matrix and the matrix routines.
#include "comparative/covariance_matrix.h"

#include "engine/platform/number_format.h"
#include "process_runner.h"
#include "random_trees.h"
#include "report_capture.h"

#include <gtest/gtest.h>
#include <newmat/newmatap.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <cmath>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace heartwood {
namespace {

using testing::column;
using testing::run_in_child;
using testing::square_matrix;
using testing::tree_from;

void expect_matrix_eq(const NEWMAT::Matrix& actual, const NEWMAT::Matrix& expected) {
  ASSERT_EQ(actual.Nrows(), expected.Nrows());
  ASSERT_EQ(actual.Ncols(), expected.Ncols());
  for (int i = 1; i <= expected.Nrows(); ++i)
    for (int j = 1; j <= expected.Ncols(); ++j) EXPECT_EQ(actual(i, j), expected(i, j)) << "at (" << i << ", " << j << ")";
}

struct covariance_case {
  const char* newick;
  NEWMAT::Matrix expected;
};

TEST(CovarianceMatrix, ExamplesIncludingTheTokenQuirks) {
  const covariance_case cases[] = {
      {"(a:1,(b:2,(c:1,d:1):1):1);", square_matrix({{1, 0, 0, 0}, {0, 3, 1, 1}, {0, 1, 3, 2}, {0, 1, 2, 3}})},
      // Two tips of one name: the clade marks both, the outer a included.
      {"((a:1,b:1):1,a:2);", square_matrix({{2, 1, 1}, {1, 2, 1}, {1, 1, 3}})},
      // A tip named "1" outside a clade whose length texts hold "1" is counted as its member.
      {"(1:1,(b:1,c:1):2);", square_matrix({{3, 2, 2}, {2, 3, 2}, {2, 2, 3}})},
      // A tip named like a length elsewhere in the tree, but not inside the clade: no effect.
      {"(2:1,(b:1,c:1):2);", square_matrix({{1, 0, 0}, {0, 3, 2}, {0, 2, 3}})},
      // Tips in text order; a polytomy; a nested clade's length added below its parent's.
      {"((c:0.5,(a:1,b:1):0.25,d:2):1.5,e:4);",
       square_matrix({{2, 1.5, 1.5, 1.5, 0}, {1.5, 2.75, 1.75, 1.5, 0}, {1.5, 1.75, 2.75, 1.5, 0}, {1.5, 1.5, 1.5, 3.5, 0}, {0, 0, 0, 0, 4}})},
      {"(a:1);", square_matrix({{1}})},
      {"();", square_matrix({{0}})},
  };
  for (const covariance_case& c : cases) {
    SCOPED_TRACE(c.newick);
    expect_matrix_eq(tree_from(c.newick).covariance_matrix(), c.expected);
  }
  expect_matrix_eq(phylogeny().covariance_matrix(), square_matrix({{0}}));
}

TEST(CovarianceMatrix, LengthsPassThroughSixDigitsAndSinglePrecision) {
  phylogeny t = tree_from("(a:1,(b:1,c:1):1);");
  for (auto at = t.begin(); at != t.end(); ++at)
    if (at->name == "a") at->branch_length = 1.23456789;
    else if (at->is_internal && at->id != 0) at->branch_length = 0.1;
  const NEWMAT::Matrix v = t.covariance_matrix();
  EXPECT_EQ(v(1, 1), static_cast<double>(1.23457f));
  EXPECT_EQ(v(2, 3), static_cast<double>(0.1f));
  EXPECT_EQ(v(2, 2), 1.0 + static_cast<double>(0.1f));
}

TEST(CovarianceMatrix, TheTopNodesLengthAndNameNeverCount) {
  phylogeny t = tree_from("(a:1,(b:2,c:3):4);");
  t.begin()->branch_length = 7.0;
  t.begin()->name = "root";
  expect_matrix_eq(t.covariance_matrix(), square_matrix({{1, 0, 0}, {0, 6, 4}, {0, 4, 7}}));
}

// Random trees with unique names and lengths that the text carries exactly: the builder must
// agree with a direct walk that sums the lengths of the shared ancestors of each pair of tips.
std::string random_newick(std::mt19937& random, int tips) {
  std::vector<std::string> subtrees;
  for (int i = 0; i < tips; ++i) subtrees.push_back("t" + std::to_string(i) + ":" + std::to_string(1 + random() % 8) + ".5");
  while (subtrees.size() > 1) {
    const std::size_t take = 2 + random() % std::min<std::size_t>(3, subtrees.size() - 1);
    const std::size_t at = random() % (subtrees.size() - take + 1);
    std::string clade = "(";
    for (std::size_t k = 0; k < take; ++k) clade += (k ? "," : "") + subtrees[at + k];
    clade += "):" + std::to_string(random() % 5) + ".25";
    subtrees.erase(subtrees.begin() + static_cast<long>(at), subtrees.begin() + static_cast<long>(at + take));
    subtrees.insert(subtrees.begin() + static_cast<long>(at), clade);
  }
  return "(" + subtrees.front() + ");";
}

NEWMAT::Matrix covariance_by_walk(const phylogeny& t) {
  using node_type = node_tree::node_type;
  std::vector<node_type*> tips;
  for (node_type* at = t.first_in_preorder(); at != t.head_node(); at = node_tree::next_in_preorder(at))
    if (!at->data.is_internal) tips.push_back(at);
  const int n = static_cast<int>(tips.size());
  NEWMAT::Matrix v(n, n);
  v = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double shared = 0.0;
      for (node_type* up = tips[i]; up->parent != nullptr; up = up->parent) {
        bool above_j = false;
        for (node_type* other = tips[j]; other != nullptr; other = other->parent) above_j = above_j || other == up;
        if (above_j) shared += up->data.branch_length;
      }
      v(i + 1, j + 1) = shared;
    }
  return v;
}

TEST(CovarianceMatrix, AgreesWithADirectWalkOnRandomTrees) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 60; ++round) {
    const std::string newick = random_newick(random, 2 + round % 23);
    SCOPED_TRACE(newick);
    const phylogeny t = tree_from(newick);
    expect_matrix_eq(t.covariance_matrix(), covariance_by_walk(t));
  }
}

// The builder read step by step: the tokens, the tip pass, and for every clade from the end of
// the text a scan back to its opening bracket, a name-by-name comparison with every token inside
// it and V = V + L * S with the shared-branch matrix.
NEWMAT::Matrix covariance_step_by_step(const phylogeny& t) {
  const std::string text = t.to_newick(true);
  const int n = count_newick_taxa(text);
  std::vector<std::string> tokens;
  std::string word;
  for (char c : text) {
    if (c == '(') {
      tokens.push_back("(");
    } else if (c == ',' || c == ')' || c == ':') {
      if (!word.empty()) tokens.push_back(word);
      word.clear();
      if (c != ',') tokens.push_back(std::string(1, c));
    } else if (c != ';') {
      word += c;
    }
  }
  tokens.push_back(":");
  tokens.push_back("0");
  NEWMAT::Matrix v(n, n);
  v = 0.0;
  NEWMAT::ColumnVector members(n);
  members = 0.0;
  float length = 0.0f;
  auto read = [&](const std::string& token) {
    if (const std::optional<float> value = read_float_prefix(token)) length = *value;
  };
  std::vector<std::string> names;
  for (std::size_t i = 1; i < tokens.size(); ++i)
    if (tokens[i] == ":" && tokens[i - 1] != ")") {
      read(tokens[i + 1]);
      const int k = static_cast<int>(names.size());
      v.element(k, k) = static_cast<double>(length);
      names.push_back(tokens[i - 1]);
    }
  for (std::size_t i = tokens.size() - 1; i > 0; --i) {
    if (tokens[i] != ":" || tokens[i - 1] != ")") continue;
    read(tokens[i + 1]);
    int nesting = 0;
    std::size_t start = 0, end = 0;
    bool end_found = false;
    for (std::size_t j = i + 2; j-- > 0;) {
      if (tokens[j] == ")") {
        ++nesting;
        if (!end_found) end = j;
        end_found = true;
      } else if (tokens[j] == "(" && --nesting == 0) {
        start = j + 1;
        break;
      }
    }
    for (std::size_t p = start; p < end; ++p)
      for (std::size_t r = 0; r < names.size(); ++r)
        if (names[r] == tokens[p]) members(static_cast<int>(r) + 1) = 1.0;
    v = v + static_cast<double>(length) * shared_branch_matrix(members, n, false);
    members = 0.0;
  }
  return v;
}

// Random trees whose names repeat and look like lengths, with lengths of 0, -0, negative,
// beyond six digits and beyond single precision (the reader keeps lengths in single precision,
// so the largest are set afterwards): element for element the same bits, the sign of a zero and
// not-a-number included.
TEST(CovarianceMatrix, AgreesWithTheTokensReadStepByStep) {
  const char* const names[] = {"a", "b", "c", "1", "2", "0.5", "node", "0", "3e-006", "1e+039"};
  const char* const lengths[] = {"1", "2", "0.5", "0", "-0", "-1", "1.23456789", "1e-7", "0.25"};
  std::mt19937 random(41);
  auto pick = [&](const auto& list) { return std::string(list[random() % std::size(list)]); };
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> subtrees;
    for (int i = 0; i < 1 + round % 12; ++i) subtrees.push_back(pick(names) + ":" + pick(lengths));
    while (subtrees.size() > 1) {
      const std::size_t take = 2 + random() % std::min<std::size_t>(3, subtrees.size() - 1);
      const std::size_t at = random() % (subtrees.size() - take + 1);
      std::string clade = "(";
      for (std::size_t k = 0; k < take; ++k) clade += (k ? "," : "") + subtrees[at + k];
      clade += "):" + pick(lengths);
      subtrees.erase(subtrees.begin() + static_cast<long>(at), subtrees.begin() + static_cast<long>(at + take));
      subtrees.insert(subtrees.begin() + static_cast<long>(at), clade);
    }
    phylogeny t = tree_from("(" + subtrees.front() + ");");
    for (auto at = t.begin(); at != t.end(); ++at)
      if (random() % 12 == 0) at->branch_length = random() % 2 ? 1e39 : -1e39;
    const std::string newick = t.to_newick(true);
    const NEWMAT::Matrix actual = t.covariance_matrix();
    const NEWMAT::Matrix expected = covariance_step_by_step(t);
    ASSERT_EQ(actual.Nrows(), expected.Nrows()) << newick;
    for (int i = 1; i <= expected.Nrows(); ++i)
      for (int j = 1; j <= expected.Ncols(); ++j) {
        const double a = actual(i, j), e = expected(i, j);
        const bool same = std::isnan(a) ? std::isnan(e) : a == e && std::signbit(a) == std::signbit(e);
        ASSERT_TRUE(same) << newick << " at (" << i << ", " << j << "): " << a << " against " << e;
      }
  }
}

// Trees whose clades hold exactly the tips written inside them (unique names that no length
// text repeats): random shapes with polytomies and single-child chains, caterpillars leaning
// either way, stars, and lengths of every kind (beyond six digits, below single precision's
// smallest normal, negative, zero, -0 on clades or tips, too large for single precision): the
// same bits as the tokens read step by step.
TEST(CovarianceMatrix, CladesOfTheirOwnTipsAgreeWithTheTokensReadStepByStep) {
  const double lengths[] = {0.5, 1.23456789, 1e-7, 0.0, -0.0, -1.5, 123456.789, 1e-40, 3.3e38, 7.0 / 3.0, 1e39};
  std::mt19937 random(7);
  auto expect_same_bits = [](const phylogeny& t) {
    const NEWMAT::Matrix actual = t.covariance_matrix();
    const NEWMAT::Matrix expected = covariance_step_by_step(t);
    ASSERT_EQ(actual.Nrows(), expected.Nrows());
    ASSERT_EQ(actual.Ncols(), expected.Ncols());
    for (int i = 1; i <= expected.Nrows(); ++i)
      for (int j = 1; j <= expected.Ncols(); ++j) {
        const double a = actual(i, j), e = expected(i, j);
        const bool same = std::isnan(a) ? std::isnan(e) : a == e && std::signbit(a) == std::signbit(e);
        ASSERT_TRUE(same) << t.to_newick(true) << " at (" << i << ", " << j << "): " << a << " against " << e;
      }
  };
  auto caterpillar = [](int tips, bool leaning_left) {
    std::string text = "t1:0.75";
    for (int i = 2; i <= tips; ++i) {
      const std::string tip = "t" + std::to_string(i) + ":1.25";
      text = "(" + (leaning_left ? text + "," + tip : tip + "," + text) + "):0.3";
    }
    return tree_from("(" + text + ");");
  };
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    phylogeny t;
    switch (round % 4) {
      case 0:
      case 1: {
        testing::random_tree_shape shape;
        shape.tips = 1 + round % 90;
        shape.max_children = 2 + round % 5;
        shape.chain_chance = round % 3 == 0 ? 0.2 : 0.0;
        t = testing::random_phylogeny(static_cast<std::uint32_t>(round), shape);
        break;
      }
      case 2:
        t = caterpillar(2 + round % 120, round % 8 < 4);
        break;
      default: {
        std::string text = "((t0:1";
        for (int i = 1; i < 1 + round % 60; ++i) text += ",t" + std::to_string(i) + ":2";
        t = tree_from(text + "):0.5);");
      }
    }
    // Odd lengths on a share of the nodes; 1e39 and more become infinite in single precision.
    const int odd_share = 1 + round % 5;
    for (auto at = t.begin(); at != t.end(); ++at)
      if (static_cast<int>(random() % 6) < odd_share) at->branch_length = lengths[random() % std::size(lengths)];
    expect_same_bits(t);
  }
}

TEST(CovarianceMatrix, TreesItCannotReadEndTheEngine) {
  struct fatal_case {
    const char* what;
    std::function<void(phylogeny&)> damage;
    const char* message;
  };
  auto rename_b = [](const char* name) {
    return [name](phylogeny& t) {
      for (auto at = t.begin(); at != t.end(); ++at)
        if (at->name == "b") at->name = name;
    };
  };
  const fatal_case cases[] = {
      {"unbalanced name", rename_b("b("), "phylogy format incorrect..."},
      {"balanced brackets in a name", rename_b("b()"),
       "covariance_matrix: a tip name holds one of ( ) , ; : and cannot be read back from the tree's text..."},
      {"comma in a name", rename_b("b,x"),
       "covariance_matrix: a tip name holds one of ( ) , ; : and cannot be read back from the tree's text..."},
      {"colon in a name", rename_b("b:1"),
       "covariance_matrix: a tip name holds one of ( ) , ; : and cannot be read back from the tree's text..."},
      {"semicolon in a name", rename_b("b;"),
       "covariance_matrix: a tip name holds one of ( ) , ; : and cannot be read back from the tree's text..."},
      {"empty name", rename_b(""), "covariance_matrix: a tip has no name, so no token of the tree's text is its own..."},
      {"clade without children",
       [](phylogeny& t) {
         for (auto at = t.begin(); at != t.end(); ++at)
           if (at->name == "c") at->is_internal = true;
       },
       "covariance_matrix: a clade below the root has no tips, so its tokens belong to no tip..."},
  };
  for (const fatal_case& c : cases) {
    SCOPED_TRACE(c.what);
    phylogeny t = tree_from("(a:1,(b:1,c:1):1);");
    c.damage(t);
    const auto result = run_in_child([&] { (void)t.covariance_matrix(); });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, std::string("Run-time error...\r\n") + c.message + "\r\n...now exiting to system...\r\n");
    EXPECT_EQ(result.out, "");
  }
}

// The n x n matrix of a tree too large for it ends the engine through the fatal report, not a
// signal: when its element count would not fit the matrix library's int, and when memory runs
// out (the child's address space is capped a little above what it uses; not under the address
// sanitizer, which reserves far more address space than it uses).
TEST(CovarianceMatrix, ATreeTooLargeForItsMatrixEndsTheEngine) {
  std::string star = "(t0:1";
  for (int i = 1; i < 46341; ++i) star += ",t" + std::to_string(i) + ":1";
  const phylogeny too_many = tree_from(star + ");");
  const auto counted = run_in_child([&] { (void)too_many.covariance_matrix(); });
  EXPECT_EQ(counted.status, 1);
  EXPECT_EQ(counted.err,
            "Run-time error...\r\ncovariance_matrix: the tree is too large: its n x n covariance matrix would hold more "
            "elements than a matrix can...\r\n...now exiting to system...\r\n");
  EXPECT_EQ(counted.out, "");

  if (testing::address_sanitizer_build)
    GTEST_SKIP() << "the address sanitizer reserves more address space than a cap leaves";
  std::string text = "t1:0.5";
  for (int i = 2; i <= 4000; ++i) text = "(" + text + ",t" + std::to_string(i) + ":1.5):0.25";
  const phylogeny large = tree_from("(" + text + ");");
  const auto capped = run_in_child([&] {
    long pages = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages;
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{64} << 20);
    const rlimit limit{cap, cap};
    if (pages <= 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(99);
    (void)large.covariance_matrix();
  });
  EXPECT_EQ(capped.status, 1);
  EXPECT_EQ(capped.err,
            "Run-time error...\r\ncovariance_matrix: memory ran out: the tree is too large for its n x n covariance "
            "matrix...\r\n...now exiting to system...\r\n");
  EXPECT_EQ(capped.out, "");
}

TEST(CountNewickTaxa, CommasPlusOne) {
  EXPECT_EQ(count_newick_taxa("();"), 1);
  EXPECT_EQ(count_newick_taxa("(a:1,(b:2,c:3):1);"), 3);
  EXPECT_EQ(count_newick_taxa(",,,"), 4);
}

TEST(SharedBranchMatrix, MembersAndThePrintedForm) {
  const auto result = run_in_child([] {
    const NEWMAT::Matrix s = shared_branch_matrix(column({1, 0, 1}), 3, true);
    std::cout << s(1, 3) << s(2, 2) << s(3, 1) << std::flush;
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "1 0 1 sp. with shared branches\r\n\r\n"
                        "1 0 1 \r\n0 0 0 \r\n1 0 1 \r\n\r\n"
                        "101");
  // Without printing nothing is written; only the first n entries are read.
  std::string written = testing::capture_report([] {
    expect_matrix_eq(shared_branch_matrix(column({0, 2.5, -1, 1}), 3, false), square_matrix({{0, 0, 0}, {0, 1, 1}, {0, 1, 1}}));
  });
  EXPECT_EQ(written, "");
  EXPECT_THROW(shared_branch_matrix(column({1, 1}), 3, false), NEWMAT::IndexException);
}

TEST(MatrixRoutines, NonnegativeMinors) {
  EXPECT_TRUE(phylogeny::has_nonnegative_minors(square_matrix({{1, 0}, {0, 1}})));
  EXPECT_FALSE(phylogeny::has_nonnegative_minors(square_matrix({{1, 2}, {2, 1}})));
  EXPECT_TRUE(phylogeny::has_nonnegative_minors(tree_from("((a:1,b:1):1,c:2);").covariance_matrix()));
}

TEST(MatrixRoutines, MeanDiagonalRatio) {
  const NEWMAT::Matrix r = phylogeny::mean_diagonal_ratio(square_matrix({{4, 2}, {2, 2}}));
  expect_matrix_eq(r, square_matrix({{1, 2.0 / 3.0}, {2.0 / 3.0, 1}}));
  NEWMAT::Matrix not_square(2, 3);
  not_square = 1.0;
  EXPECT_THROW(phylogeny::mean_diagonal_ratio(not_square), NEWMAT::IndexException);
}

TEST(MatrixRoutines, OuCorrelation) {
  // The ultrametric tree ((a:1,b:1):1,c:2): R(i, j) = exp(-2 alpha (height - shared)).
  const NEWMAT::Matrix v = tree_from("((a:1,b:1):1,c:2);").covariance_matrix();
  const NEWMAT::Matrix r = phylogeny::ou_correlation(v, 3, 0.1f);
  const double minus_two_alpha = -2.0 * static_cast<double>(0.1f);
  EXPECT_EQ(r(1, 1), 1.0);
  EXPECT_EQ(r(1, 2), std::exp(1.0 * minus_two_alpha));
  EXPECT_EQ(r(1, 3), std::exp(2.0 * minus_two_alpha));
  // The corner goes through single precision: 0.1 does not give exactly 1.
  const NEWMAT::Matrix tenth = phylogeny::ou_correlation(square_matrix({{0.1, 0.05}, {0.05, 0.1}}), 2, 0.1f);
  EXPECT_EQ(tenth(1, 1), std::exp((static_cast<double>(0.1f) - 0.1) * minus_two_alpha));
  EXPECT_NE(tenth(1, 1), 1.0);
  // Elements beyond the first n rows and columns keep their values.
  const NEWMAT::Matrix part = phylogeny::ou_correlation(v, 2, 0.1f);
  EXPECT_EQ(part(3, 3), 2.0);
  EXPECT_EQ(part(1, 3), 0.0);
}

TEST(MatrixRoutines, TreeOuCovariance) {
  const phylogeny t = tree_from("((a:1,b:1):1,c:2);");
  const double alpha = 0.3;
  const NEWMAT::Matrix v = t.covariance_matrix();
  const NEWMAT::Matrix w = t.tree_ou_covariance(alpha);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      EXPECT_EQ(w(i, j), std::exp((v(i, i) - v(i, j)) * (-2.0 * alpha)) * (1.0 - std::exp((-2.0 * alpha) * v(i, j))) / (2.0 * alpha));
  EXPECT_EQ(w(1, 3), 0.0);
  EXPECT_NEAR(w(1, 1), (1.0 - std::exp(-1.2)) / 0.6, 1e-15);
}

TEST(MatrixRoutines, InverseCholesky) {
  const NEWMAT::Matrix a = square_matrix({{4, 2, 0}, {2, 5, 1}, {0, 1, 3}});
  const NEWMAT::LowerTriangularMatrix l = phylogeny::inverse_cholesky(a, 3);
  const NEWMAT::Matrix product = l * l.t() * a;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(product(i, j), i == j ? 1.0 : 0.0, 1e-12);
  EXPECT_THROW(phylogeny::inverse_cholesky(square_matrix({{1, 2}, {2, 4}}), 2), NEWMAT::SingularException);
  EXPECT_THROW(phylogeny::inverse_cholesky(square_matrix({{1, 2}, {2, 1}}), 2), NEWMAT::NPDException);
}

TEST(MatrixRoutines, ScaleByMaxAndOneMinus) {
  expect_matrix_eq(phylogeny::scale_by_max(square_matrix({{1, 4}, {2, -8}})), square_matrix({{0.25, 1}, {0.5, -2}}));
  const NEWMAT::Matrix no_positive = phylogeny::scale_by_max(square_matrix({{-1, 0}, {-2, -3}}));
  EXPECT_TRUE(std::isinf(no_positive(1, 1)));
  EXPECT_TRUE(std::isnan(no_positive(1, 2)));
  expect_matrix_eq(phylogeny::one_minus(square_matrix({{1, 0.25}, {-1, 3}})), square_matrix({{0, 0.75}, {2, -2}}));
}

}  // namespace
}  // namespace heartwood
