// Branch-length options: unit lengths, the line-up of tips by node height (single precision),
// its double-precision variant, and tip shortening.
#include "engine/phylogeny/branch_lengths.h"
#include "random_trees.h"
#include "tree_text.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace heartwood {
namespace {

using testing::parse;

TEST(branch_lengths, unit_lengths_everywhere) {
  phylogeny t = parse("(A:1,(B:2,(C:1,D:1):1):1);");
  const phylogeny returned = t.set_unit_lengths();
  EXPECT_EQ(t.to_newick(true), "(A:1,(B:1,(C:1,D:1):1):1);");
  EXPECT_EQ(returned.to_newick(true), t.to_newick(true));
  EXPECT_EQ(t.begin()->branch_length, 1.0);
  EXPECT_EQ(t.include_taxa({"A", "D"}).to_newick(true), "(A:1,D:3);");
}

TEST(branch_lengths, line_up_tips_cases) {
  const std::pair<const char*, const char*> cases[] = {
      {"(A:1,(B:2,(C:1,D:1):1):1);", "(A:3,(B:2,(C:1,D:1):1):1);"},
      {"(A:5,B:7,(C:1,(D:1,E:1):2):3);", "(A:3,B:3,(C:2,(D:1,E:1):1):1);"},
      {"(A:5,B:-2,C:0);", "(A:1,B:1,C:1);"},
      {"(A:5);", "(A:1);"},
      // A clade without tips below it: placed by its height 0, so its edge may be shorter than 1.
      {"(A:1,(B:1,(C:1,D:1):1):1,():4);", "(A:3,(B:2,(C:1,D:1):1):1,():3);"},
      {"(A:1,((),B:1):1);", "(A:2,(():1,B:1):1);"},
      // A clade without tips below a clade without tips ends below its parent's level: length 0.
      {"(A:1,(():1):1);", "(A:1,(():0):1);"},
  };
  for (const auto& [text, lined_up] : cases) {
    phylogeny t = parse(text);
    t.line_up_tips();
    EXPECT_EQ(t.to_newick(true), lined_up) << text;
    EXPECT_EQ(t.begin()->branch_length, 1.0);
  }
  phylogeny worked = parse("(A:1,(B:2,(C:1,D:1):1):1);");
  worked.line_up_tips();
  EXPECT_EQ(worked.include_taxa({"A", "D"}).to_newick(true), "(A:3,D:3);");
}

TEST(branch_lengths, lined_up_tips_all_lie_at_the_deepest_depth) {
  for (std::uint32_t seed = 1; seed <= 50; ++seed) {
    testing::random_tree_shape shape;
    shape.tips = 3 + static_cast<int>(seed) * 3;
    shape.max_children = 2 + static_cast<int>(seed % 3);
    phylogeny t = testing::random_phylogeny(seed, shape);
    const float deepest = max_tip_depth_of(t);
    t.line_up_tips();
    for (const auto& tip : tip_iterators(t)) ASSERT_EQ(distance_to_root(t, tip), deepest) << seed;
  }
}

// The line-up as written step by step: every node's height from a copy of its subtree, its
// distance from the root summed upwards over the lengths rewritten so far, single precision
// throughout (or the double-precision rules of the copying variant).
phylogeny step_by_step_line_up(const phylogeny& source, bool double_variant) {
  const float K = max_tip_depth_of(phylogeny(source));
  phylogeny U = source;
  U.set_unit_lengths();
  auto it = U.begin();
  for (++it; it != U.end(); ++it) {
    const float h = max_tip_depth_of(U.subtree_copy(it));
    const float w = distance_to_root(U, it);
    if (double_variant) {
      const double x = static_cast<double>(h) + static_cast<double>(w) - 1.0;
      it->branch_length = h == w ? static_cast<double>(K) - w : static_cast<double>(K) - x;
    } else {
      const float x = h + w - 1.0f;
      it->branch_length = K - x;
    }
  }
  return U;
}

std::vector<std::pair<int, double>> depths_and_lengths(const node_tree& t) {
  std::vector<std::pair<int, double>> nodes;
  for (auto it = t.begin(); it != t.end(); ++it) nodes.emplace_back(t.depth(it), it->branch_length);
  return nodes;
}

TEST(branch_lengths, line_ups_match_the_step_by_step_procedure_on_random_trees) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    testing::random_tree_shape shape;
    shape.tips = 2 + static_cast<int>(seed % 40);
    shape.max_children = 2 + static_cast<int>(seed % 4);
    shape.chain_chance = (seed % 3) * 0.3;
    shape.empty_clade_chance = (seed % 4 == 0) ? 0.3 : 0.0;
    const phylogeny t = testing::random_phylogeny(seed, shape);
    phylogeny lined = t;
    lined.line_up_tips();
    ASSERT_EQ(depths_and_lengths(lined), depths_and_lengths(step_by_step_line_up(t, false))) << "seed " << seed;
    ASSERT_EQ(depths_and_lengths(phylogeny().line_up_tips_copy(t)), depths_and_lengths(step_by_step_line_up(t, true)))
        << "seed " << seed;
  }
}

TEST(branch_lengths, line_up_copy_places_nodes_whose_height_equals_their_distance_one_step_short) {
  const phylogeny caterpillar = parse("(P:1,(Q:1,(R:1,(S:1,T:1):1):1):1);");
  const phylogeny lined = phylogeny().line_up_tips_copy(caterpillar);
  EXPECT_EQ(lined.to_newick(true), "(P:4,(Q:3,(R:1,(S:1,T:1):0):2):1);");
  phylogeny single = caterpillar;
  single.line_up_tips();
  EXPECT_EQ(single.to_newick(true), "(P:4,(Q:3,(R:2,(S:1,T:1):1):1):1);");
  EXPECT_EQ(caterpillar.to_newick(true), "(P:1,(Q:1,(R:1,(S:1,T:1):1):1):1);");
}

TEST(branch_lengths, distance_to_root_and_tip_shift) {
  phylogeny t = parse("(A:1,(B:2.5,C:1):0.5);");
  EXPECT_EQ(distance_to_root(t, t.begin()), 0.0f);
  EXPECT_EQ(distance_to_root(t, preorder_iterator(t.begin().node->first_child)), 1.0f);
  EXPECT_EQ(distance_to_root(t, tip_iterators(t)[1]), 3.0f);
  t.shift_tip_lengths(1.5);
  EXPECT_EQ(t.to_newick(true), "(A:-0.5,(B:1,C:-0.5):0.5);");
}

}  // namespace
}  // namespace heartwood
