// Tree-shape statistics: the worked values on small trees, the polytomy guard's report, the
// resolution counts with their 32-bit limits, and agreement with the step-by-step versions on
// random trees, to the last bit of the single-precision results.
#include "comparative/tree_shape.h"
#include "console_text.h"
#include "process_runner.h"
#include "random_trees.h"
#include "reference_methods.h"
#include "tree_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace heartwood {
namespace {

using testing::parse;

// Equal as bit patterns, so that two NaNs of the same kind compare equal.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct shape_case {
  const char* text;
  float nbar, nvar, c, b1;
};

TEST(tree_shape, statistics_of_bifurcating_trees) {
  const shape_case cases[] = {
      {"((a:1,b:1):1,c:1);", 5.0f / 3.0f, 2.0f / 9.0f, 1.0f, 1.0f},
      {"(((a:1,b:1):1,c:1):1,d:1);", 2.25f, 0.6875f, 1.0f, 1.5f},
      {"((a:1,b:1):1,(c:1,d:1):1);", 2.0f, 0.0f, 0.0f, 2.0f},
      {"(((a:1,b:1):1,(c:1,d:1):1):1,e:1);", 2.6f, 0.64f, 0.5f, 1.0f / 2.0f + 1.0f + 1.0f},
      {"((((a:1,b:1):1,c:1):1,(d:1,e:1):1):1,f:1);", 3.0f, 1.0f, 0.6f, 1.0f / 3.0f + 0.5f + 1.0f + 1.0f},
      {"(a:1,b:1);", 1.0f, 0.0f, 0.0f, 0.0f},
      {"(a:1);", 1.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const shape_case& c : cases) {
    SCOPED_TRACE(c.text);
    const phylogeny t = parse(c.text);
    EXPECT_TRUE(same_bits(t.Nbar(), c.nbar)) << t.Nbar();
    EXPECT_TRUE(same_bits(t.Nvar(), c.nvar)) << t.Nvar();
    EXPECT_TRUE(same_bits(t.C(), c.c)) << t.C();
    EXPECT_TRUE(same_bits(t.sum_inverse_subtree_height(), c.b1)) << t.sum_inverse_subtree_height();
  }
  // The worked values in single precision, bit for bit.
  EXPECT_EQ(parse("((a:1,b:1):1,c:1);").Nbar(), 1.6666666f);
  EXPECT_EQ(parse("((a:1,b:1):1,c:1);").Nvar(), 0.22222222f);
}

TEST(tree_shape, a_lone_tip_has_depth_zero) {
  // The tip is the whole tree: its depth is 0, so the mean and the variance are 0.
  phylogeny t;
  node_info tip;
  tip.is_internal = false;
  tip.id = 0;
  tip.branch_length = 1.0;
  tip.name = "a";
  t.set_root(tip);
  ASSERT_EQ(t.tip_count(), 1);
  EXPECT_TRUE(same_bits(t.Nbar(), 0.0f)) << t.Nbar();
  EXPECT_TRUE(same_bits(t.Nvar(), 0.0f)) << t.Nvar();
  EXPECT_TRUE(same_bits(t.C(), 0.0f)) << t.C();
  EXPECT_TRUE(same_bits(t.sum_inverse_subtree_height(), 0.0f));
}

TEST(tree_shape, every_node_with_id_zero_is_left_out_as_the_root) {
  // ((((a,b),c),d),e) with the clade ((a,b),c),d given id 0: C lists only (a,b) and ((a,b),c),
  // B1 adds 1/1 + 1/2, and no clade of four tips is left for the mean imbalance.
  phylogeny t = parse("((((a:1,b:1):1,c:1):1,d:1):1,e:1);");
  preorder_iterator four_tips(t.nth_child(t.begin(), 0));
  ASSERT_EQ(tip_count_of(t.subtree_copy(four_tips)), 4);
  EXPECT_EQ(t.mean_clade_imbalance(), 0.75f);
  four_tips->id = 0;
  // (a,b) beside the tip c adds 2 - 1 = 1, ((a,b),c) beside the tip d adds 3 - 1 = 2.
  EXPECT_TRUE(same_bits(t.C(), static_cast<float>(3.0 * 2.0 / (4.0 * 3.0)))) << t.C();
  EXPECT_TRUE(same_bits(t.sum_inverse_subtree_height(), 1.5f)) << t.sum_inverse_subtree_height();
  EXPECT_TRUE(std::isnan(t.mean_clade_imbalance()));
}

TEST(tree_shape, caterpillars_have_index_one) {
  for (int tips = 3; tips <= 40; ++tips) {
    std::string text = "(t1:1,t2:1)";
    for (int i = 3; i <= tips; ++i) text = "(" + text + ":1,t" + std::to_string(i) + ":1)";
    const phylogeny t = parse(text + ";");
    EXPECT_EQ(t.C(), 1.0f) << tips << " tips";
    // The same caterpillar with every pair of children the other way round.
    std::string mirrored = "(t2:1,t1:1)";
    for (int i = 3; i <= tips; ++i) mirrored = "(t" + std::to_string(i) + ":1," + mirrored + ":1)";
    EXPECT_EQ(parse(mirrored + ";").C(), 1.0f) << tips << " tips, mirrored";
  }
}

TEST(tree_shape, mean_clade_imbalance) {
  const struct {
    const char* text;
    float expected;
  } cases[] = {
      {"((((a:1,b:1):1,c:1):1,d:1):1,e:1);", 0.75f},
      {"((d:1,((a:1,b:1):1,c:1):1):1,e:1);", 0.75f},
      {"(((((a:1,b:1):1,c:1):1,d:1):1,(e:1,f:1):1):1,g:1);", 0.58333331f},
      {"(a:1,b:1,c:1,(d:1,e:1,f:1,g:1):1);", -0.75f},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text).mean_clade_imbalance(), c.expected) << c.text;
  // No clade of four or more tips below the root: 0/0.
  EXPECT_TRUE(std::isnan(parse("((a:1,b:1):1,(c:1,d:1):1);").mean_clade_imbalance()));
}

TEST(tree_shape, trees_without_tips_give_not_a_number) {
  const phylogeny empty;
  EXPECT_TRUE(std::isnan(empty.Nbar()));
  EXPECT_TRUE(std::isnan(empty.Nvar()));
  EXPECT_EQ(tip_count_of(empty), 0);
  EXPECT_EQ(empty.C(), 0.0f);
  EXPECT_EQ(empty.count_polytomy_resolutions(), 1);
}

TEST(tree_shape, tip_count_of_any_tree_of_node_records) {
  const phylogeny t = parse("((a:1,b:1):1,(c:1,d:1,e:1):1);");
  EXPECT_EQ(tip_count_of(t), 5);
  const node_tree copy = t.subtree_copy(preorder_iterator(t.nth_child(t.begin(), 1)));
  EXPECT_EQ(tip_count_of(copy), 3);
}

TEST(tree_shape, polytomy_guard_reports_and_ends) {
  const char* const polytomy = "(a:1,b:1,c:1,(d:1,e:1,f:1,g:1):1);";
  const struct {
    const char* word;
    float (phylogeny::*statistic)() const;
  } cases[] = {
      {"Nbar", &phylogeny::Nbar},
      {"Nvar", &phylogeny::Nvar},
      {"C", &phylogeny::C},
      {"B1", &phylogeny::sum_inverse_subtree_height},
  };
  for (const auto& c : cases) {
    const auto result = testing::run_in_child([&] {
      const phylogeny t = parse(polytomy);
      std::cout << "before" << std::endl;
      (t.*c.statistic)();
      std::cout << "after" << std::endl;
    });
    EXPECT_EQ(result.status, 1) << c.word;
    EXPECT_EQ(result.out, "before\r\n") << c.word;
    EXPECT_EQ(result.err, std::string("ERROR: Phylogeny contains polytomies ACTION: ") + c.word +
                              " cannot be calculated, exited to system\r\n");
  }
}

TEST(tree_shape, polytomies_that_the_guard_does_not_refuse) {
  // One node of three children and one of a single child: as many nodes as a bifurcating tree
  // of five tips, so the statistics go on.
  const phylogeny t = parse("((a:1,b:1,c:1):1,((d:1):1,e:1):1);");
  ASSERT_FALSE(t.has_polytomy());
  EXPECT_EQ(t.Nbar(), 2.2f);
  EXPECT_EQ(t.C(), testing::reference::colless(t));
  EXPECT_EQ(t.sum_inverse_subtree_height(), testing::reference::inverse_heights(t));
}

TEST(tree_shape, resolution_counts) {
  const phylogeny t;
  const int expected[] = {0, 0, 0, 3, 15, 105, 945, 10395, 135135, 2027025, 34459425, 654729075};
  for (int k = 0; k <= 11; ++k) EXPECT_EQ(t.binary_resolutions(k), expected[k]) << k;
  EXPECT_EQ(t.binary_resolutions(-4), 0);
  EXPECT_EQ(parse("(a:1,b:1,c:1,(d:1,e:1,f:1,g:1):1);").count_polytomy_resolutions(), 225);
  EXPECT_EQ(parse("((a:1,b:1):1,c:1);").count_polytomy_resolutions(), 1);
}

std::string star(int children, const std::string& prefix) {
  std::string text = "(";
  for (int i = 0; i < children; ++i) text += (i > 0 ? "," : "") + prefix + std::to_string(i) + ":1";
  return text + ")";
}

TEST(tree_shape, resolution_counts_beyond_32_bits_end_the_engine) {
  const struct {
    std::function<void()> run;
    const char* message;
  } cases[] = {
      {[] { phylogeny().binary_resolutions(12); },
       "binary_resolutions: a node with more than 11 children has more resolutions than a 32-bit count holds"},
      {[] { parse(star(40, "a") + ";").count_polytomy_resolutions(); },
       "binary_resolutions: a node with more than 11 children has more resolutions than a 32-bit count holds"},
      {[] { parse("(" + star(11, "a") + ":1," + star(4, "b") + ":1);").count_polytomy_resolutions(); },
       "count_polytomy_resolutions: the number of resolutions passes the 32-bit range"},
  };
  for (const auto& c : cases) {
    const auto result = testing::run_in_child(c.run);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, testing::fatal_text(c.message));
  }
  // Just below the limit: 654729075 x 3 = 1964187225.
  EXPECT_EQ(parse("(" + star(11, "a") + ":1," + star(3, "b") + ":1);").count_polytomy_resolutions(), 654729075 * 3);
}

TEST(tree_shape, agrees_with_step_by_step_versions_on_random_trees) {
  namespace ref = testing::reference;
  int checked_with_polytomies = 0;
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    testing::random_tree_shape shape;
    shape.tips = 2 + static_cast<int>(seed % 37);
    shape.max_children = seed % 3 == 0 ? 4 : 2;
    shape.chain_chance = seed % 3 == 0 ? 0.6 : (seed % 5 == 0 ? 0.2 : 0.0);
    shape.empty_clade_chance = seed % 7 == 0 ? 0.2 : 0.0;
    const phylogeny t = testing::random_phylogeny(seed, shape);
    SCOPED_TRACE(t.to_newick(true));
    EXPECT_TRUE(same_bits(t.mean_clade_imbalance(), ref::clade_imbalance(t)));
    if (t.has_polytomy()) continue;
    checked_with_polytomies += t.polytomy_count() > 0;
    EXPECT_TRUE(same_bits(t.Nbar(), ref::nbar(t)));
    EXPECT_TRUE(same_bits(t.Nvar(), ref::nvar(t)));
    EXPECT_TRUE(same_bits(t.C(), ref::colless(t)));
    EXPECT_TRUE(same_bits(t.sum_inverse_subtree_height(), ref::inverse_heights(t)));
  }
  EXPECT_GT(checked_with_polytomies, 10);
}

TEST(tree_shape, deep_caterpillar_without_recursion) {
  constexpr int tips = 200000;
  std::string text(tips - 1, '(');
  text += "t1:1,t2:1)";
  for (int i = 3; i <= tips; ++i) text += ":1,t" + std::to_string(i) + ":1)";
  const phylogeny t = parse(text + ";");
  // The imbalance sum passes 2^24, where single precision drops units.
  EXPECT_NEAR(t.C(), 1.0f, 1e-4f);
  EXPECT_GT(t.Nbar(), 0.0f);
  EXPECT_GT(t.sum_inverse_subtree_height(), 1.0f);
  EXPECT_TRUE(std::isfinite(t.mean_clade_imbalance()));
}

}  // namespace
}  // namespace heartwood
