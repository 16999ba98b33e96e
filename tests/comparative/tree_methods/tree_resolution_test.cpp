// Random resolution of polytomies, tree simulation, make_ultrametric and erase_iterator_at: the
// worked examples as the first draws of a fresh process, the rejected arguments of
// simulate_tree, and agreement with the step-by-step versions, results and draws of rand alike.
#include "comparative/tree_resolution.h"
#include "engine/phylogeny/number_text.h"
#include "engine/platform/crt_rand.h"
#include "console_text.h"
#include "process_runner.h"
#include "random_trees.h"
#include "reference_methods.h"
#include "tree_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace heartwood {
namespace {

using testing::describe;
using testing::parse;
namespace ref = testing::reference;

// Puts rand where a fresh process is after `draws` numbers.
void start_after(int draws) {
  crt_rand_reset();
  for (int i = 0; i < draws; ++i) crt_rand();
}

// The value rand gives after `draws` numbers have been drawn in a fresh process.
int value_after(int draws) {
  start_after(draws);
  return crt_rand();
}

// describe() with every length as the exact bits of its double, in hexadecimal.
std::string describe_exactly(const node_tree& t) {
  std::string text;
  for (auto it = t.begin(); it != t.end(); ++it) {
    char length[40];
    std::snprintf(length, sizeof length, "%a", it->branch_length);
    text += std::to_string(t.depth(it)) + ':' + std::to_string(it->id) + ':' + (it->is_internal ? "*" : "") + it->name +
            ':' + length + ' ';
  }
  return text;
}

name_list sorted(name_list names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Every tip's distance from the root, summed upwards, equals the first tip's.
bool tips_level(const phylogeny& t) {
  double first = -1;
  for (const preorder_iterator& tip : tip_iterators(t)) {
    double sum = 0;
    for (node_tree::node_type* up = tip.node; up->parent != nullptr; up = up->parent) sum += up->data.branch_length;
    if (first < 0) first = sum;
    if (sum != first) return false;
  }
  return true;
}

TEST(tree_resolution, worked_examples_as_the_first_draws) {
  // i = 41 % 3 = 2 (C); j = 18467 % 3 = 2 (again), then 6334 % 3 = 1 (B).
  crt_rand_reset();
  const phylogeny resolved = parse("(A:1,B:1,C:1);").resolve_polytomies_randomly(0.5);
  EXPECT_EQ(resolved.to_newick(true), "(A:1,(C:1,B:1):0.5);");
  EXPECT_EQ(describe(resolved), "0:0:*node:0 1:1:A:1 1:666:*node:0.5 2:3:C:1 2:2:B:1");
  EXPECT_EQ(crt_rand(), 26500);

  // Tip "1" splits at 41; then the final pass draws 67, 34 and 0.
  crt_rand_reset();
  const phylogeny simulated = phylogeny().simulate_tree(3, 0.5);
  EXPECT_EQ(simulated.to_newick(true), "((13:1,14:1):1,2:2);");
  EXPECT_EQ(describe(simulated), "0:0:*root:0 1:1:*node:1 2:3:13:1 2:4:14:1 1:2:2:2");
  const int next = crt_rand();
  EXPECT_EQ(next, value_after(4));
}

TEST(tree_resolution, resolution_keeps_bifurcating_trees_and_draws_nothing) {
  crt_rand_reset();
  const phylogeny t = parse("((a:1,b:2):1,(c:1,d:1):2);");
  EXPECT_EQ(describe(t.resolve_polytomies_randomly(3)), describe(t));
  EXPECT_EQ(describe(phylogeny().resolve_polytomies_randomly(3)), "");
  EXPECT_EQ(crt_rand(), 41);
}

TEST(tree_resolution, resolution_agrees_with_copy_and_erase) {
  for (std::uint32_t seed = 1; seed <= 80; ++seed) {
    testing::random_tree_shape shape;
    shape.tips = 3 + static_cast<int>(seed % 40);
    shape.max_children = 3 + static_cast<int>(seed % 6);
    shape.chain_chance = seed % 3 == 0 ? 0.3 : 0.0;
    shape.empty_clade_chance = seed % 5 == 0 ? 0.2 : 0.0;
    const phylogeny t = testing::random_phylogeny(seed, shape);
    SCOPED_TRACE(t.to_newick(true));
    crt_rand_reset();
    const phylogeny expected = ref::resolve_polytomies(t, 0.125);
    const int expected_next = crt_rand();
    crt_rand_reset();
    const phylogeny got = t.resolve_polytomies_randomly(0.125);
    EXPECT_EQ(describe(got), describe(expected));
    EXPECT_EQ(describe_exactly(got), describe_exactly(expected));
    EXPECT_EQ(crt_rand(), expected_next);
    EXPECT_EQ(got.polytomy_count(), 0);
    EXPECT_EQ(sorted(got.tip_names()), sorted(t.tip_names()));
  }
}

// Wide polytomies nested in wide polytomies, so that joined subtrees carry polytomies of their
// own that the same pass must still reach after the node's remaining children, and a star whose
// every child is a polytomy too: the same trees and the same draws as the copy-and-erase passes.
TEST(tree_resolution, nested_wide_polytomies_agree_with_copy_and_erase) {
  std::vector<phylogeny> trees;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    testing::random_tree_shape shape;
    shape.tips = 100 + static_cast<int>(seed * 37 % 400);
    shape.max_children = 10 + static_cast<int>(seed * 7 % 40);
    shape.chain_chance = seed % 3 == 0 ? 0.3 : 0.0;
    shape.empty_clade_chance = seed % 4 == 0 ? 0.1 : 0.0;
    trees.push_back(testing::random_phylogeny(seed, shape));
  }
  std::string star = "(";
  for (int i = 0; i < 150; ++i) {
    star += i > 0 ? ",(" : "(";
    for (int j = 0; j < 3 + i % 5; ++j) star += (j > 0 ? ",t" : "t") + std::to_string(i) + "_" + std::to_string(j) + ":1";
    star += "):0.5";
  }
  trees.push_back(parse(star + ");"));
  for (const phylogeny& t : trees) {
    SCOPED_TRACE(t.to_newick(true));
    start_after(5);
    const phylogeny expected = ref::resolve_polytomies(t, 0.25);
    const int expected_next = crt_rand();
    start_after(5);
    const phylogeny got = t.resolve_polytomies_randomly(0.25);
    EXPECT_EQ(describe_exactly(got), describe_exactly(expected));
    EXPECT_EQ(crt_rand(), expected_next);
  }
}

TEST(tree_resolution, resolution_of_a_wide_star) {
  // 2000 children: 1998 passes, each joining two of the root's children.
  std::string text = "(";
  for (int i = 0; i < 2000; ++i) text += (i > 0 ? ",t" : "t") + std::to_string(i) + ":1";
  const phylogeny star = parse(text + ");");
  crt_rand_reset();
  const phylogeny resolved = star.resolve_polytomies_randomly(0);
  EXPECT_EQ(resolved.polytomy_count(), 0);
  EXPECT_EQ(resolved.node_count(), 2 * 2000 - 1);
  EXPECT_FALSE(resolved.has_polytomy());
  EXPECT_EQ(resolved.tip_count(), 2000);
}

TEST(tree_resolution, simulation_with_two_tips_makes_no_split) {
  crt_rand_reset();
  const phylogeny t = phylogeny().simulate_tree(2, 0.5);
  // The growth pass stops after the root; final passes follow until a tip draws r <= 50:
  // 41 at once.
  EXPECT_EQ(t.to_newick(true), "(1:2,2:2);");
  const int next = crt_rand();
  EXPECT_EQ(next, value_after(2));
}

TEST(tree_resolution, simulation_agrees_with_step_by_step_version) {
  const struct {
    int n;
    double p;
  } cases[] = {{2, 0}, {3, 0.5}, {5, 0.99}, {8, 0.3}, {20, 0.05}, {40, 0.7}, {13, 1.5}, {64, 0.2}};
  int first_draw = 0;
  for (const auto& c : cases) {
    // Start from different places of rand's sequence, as a process would.
    for (int skip : {0, 7, 1000 + first_draw++}) {
      SCOPED_TRACE("n " + std::to_string(c.n) + " p " + double_to_text(c.p) + " after " + std::to_string(skip));
      start_after(skip);
      const phylogeny expected = ref::simulate(c.n, c.p);
      const int expected_next = crt_rand();
      start_after(skip);
      const phylogeny got = phylogeny().simulate_tree(c.n, c.p);
      EXPECT_EQ(describe(got), describe(expected));
      EXPECT_EQ(crt_rand(), expected_next);
      EXPECT_EQ(got.tip_count(), c.n);
      EXPECT_TRUE(tips_level(got));
    }
  }
}

TEST(tree_resolution, child_that_splits_in_its_own_pass_keeps_minus_one) {
  // With p = 0.99 every tip visited splits: "1" at length 0 gives children at -1, and "13"
  // splits at -1 in the same pass, keeping -1 on its now internal edge.
  crt_rand_reset();
  const phylogeny t = phylogeny().simulate_tree(4, 0.99);
  EXPECT_EQ(t.to_newick(true), "(((135:2,136:2):-1,14:1):1,2:2);");
  EXPECT_TRUE(tips_level(t));
}

TEST(tree_resolution, simulation_outside_its_domain_ends_the_engine) {
  const struct {
    int n;
    double p;
    const char* message;
  } cases[] = {
      {1, 0.5, "simulate_tree: a simulated tree needs at least 2 tips"},
      {0, 0.5, "simulate_tree: a simulated tree needs at least 2 tips"},
      {-5, 0.5, "simulate_tree: a simulated tree needs at least 2 tips"},
      {10, -0.01, "simulate_tree: the splitting probability must not be negative"},
  };
  for (const auto& c : cases) {
    const auto result = testing::run_in_child([&] { phylogeny().simulate_tree(c.n, c.p); });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, testing::fatal_text(c.message));
  }
}

TEST(tree_resolution, make_ultrametric) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"((A:1,B:2):1,C:1);", "((A:2,B:2):1,C:3);"},
      {"((A:1,B:1):1,C:2);", "((A:1,B:1):1,C:2);"},
      {"(A:1);", "(A:1);"},
      // A name borne by two tips stands for the first: it is lengthened twice, the other never.
      {"((A:1,B:4):1,A:2);", "((A:7,B:4):1,A:2);"},
      // A tip named like the internal nodes finds the root, whose distance is 0.
      {"((node:1,B:2):1,C:1);", "((node:1,B:2):1,C:3);"},
  };
  for (const auto& c : cases) {
    const phylogeny t = parse(c.text);
    const phylogeny level = t.make_ultrametric();
    EXPECT_EQ(level.to_newick(true), c.expected) << c.text;
    EXPECT_EQ(describe(level), describe(ref::make_ultrametric(t))) << c.text;
    EXPECT_EQ(t.to_newick(true), c.text);
  }
  EXPECT_EQ(phylogeny().make_ultrametric().to_newick(true), "();");
}

TEST(tree_resolution, make_ultrametric_sums_up_to_the_first_node_with_id_zero) {
  // The clade (A,B) given id 0: the distances stop below it, so A lies at 1, B at 2 and C at 1,
  // and the largest is 2.
  phylogeny t = parse("((A:1,B:2):1,C:1);");
  t.nth_child(t.begin(), 0)->id = 0;
  ASSERT_EQ(t.max_root_to_tip_length(), 2);
  const phylogeny level = t.make_ultrametric();
  EXPECT_EQ(level.to_newick(true), "((A:2,B:2):1,C:2);");
  EXPECT_EQ(describe_exactly(level), describe_exactly(ref::make_ultrametric(t)));
}

TEST(tree_resolution, make_ultrametric_agrees_on_random_trees) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    testing::random_tree_shape shape;
    shape.tips = 2 + static_cast<int>(seed % 50);
    shape.max_children = seed % 2 == 0 ? 3 : 2;
    shape.chain_chance = seed % 3 == 0 ? 0.3 : 0.0;
    shape.name_pool = seed % 4 == 0 ? shape.tips / 2 + 1 : 0;
    phylogeny t = testing::random_phylogeny(seed, shape);
    if (seed % 2 == 0) t = parse(t.to_newick(true));  // lengths whose sums are exact
    const phylogeny level = t.make_ultrametric();
    EXPECT_EQ(describe(level), describe(ref::make_ultrametric(t))) << t.to_newick(true);
    EXPECT_EQ(describe_exactly(level), describe_exactly(ref::make_ultrametric(t))) << t.to_newick(true);
    if (shape.name_pool != 0) continue;
    // Level up to the rounding of the lengthened edges.
    const double longest = t.max_root_to_tip_length();
    for (const std::string& name : level.tip_names())
      EXPECT_NEAR(level.root_to_tip_length(name), longest, 1e-12 * longest) << t.to_newick(true);
  }
}

TEST(tree_resolution, erase_iterator_at) {
  const phylogeny t = parse("(a:1,b:1,c:1);");
  const std::vector<preorder_iterator> tips = tip_iterators(t);
  const auto names = [](const std::vector<preorder_iterator>& v) {
    std::string text;
    for (const preorder_iterator& it : v) text += it->name;
    return text;
  };
  const struct {
    int index;
    const char* left;
  } cases[] = {{0, "bc"}, {1, "ac"}, {2, "ab"}, {3, "abc"}, {-1, "abc"}, {-2147483647 - 1, "abc"}};
  for (const auto& c : cases) EXPECT_EQ(names(erase_iterator_at(tips, c.index)), c.left) << c.index;
  EXPECT_TRUE(erase_iterator_at({}, 0).empty());
}

}  // namespace
}  // namespace heartwood
