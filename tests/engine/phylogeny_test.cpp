// The phylogeny type: deep copies, assignment, and the tip queries the pruning rests on.
#include "tree_text.h"

#include <gtest/gtest.h>

namespace heartwood {
namespace {

using testing::describe;
using testing::parse;

// Worked tree: D lies under two clades of length 1 each and has length 1 itself, so 1 + 1 + 1 = 3;
// B sits under one clade of length 1 with its own 2, also 3, which is the deepest tip.
TEST(phylogeny, tip_queries_of_the_worked_example) {
  const phylogeny t = parse("(A:1,(B:2,(C:1,D:1):1):1);");
  EXPECT_EQ(t.tip_count(), 4);
  EXPECT_EQ(t.tip_names(), (name_list{"A", "B", "C", "D"}));
  EXPECT_EQ(max_tip_depth_of(t), 3.0f);
  EXPECT_EQ(t.root_to_tip_length("D"), 3.0);
  EXPECT_EQ(t.root_to_tip_length("B"), 3.0);
  EXPECT_EQ(t.root_to_tip_length("node"), 0.0);  // the root carries that name first
  // A name found nowhere gives 0 rather than a failure.
  EXPECT_EQ(t.root_to_tip_length("absent"), 0.0);
  const auto tips = tip_iterators(t);
  ASSERT_EQ(tips.size(), 4u);
  // Tips are listed in pre-order, so the third is C.
  EXPECT_EQ(tips[2]->name, "C");
}

// A default-built tree has no tips, depth 0, and still writes as empty parentheses.
TEST(phylogeny, empty_tree) {
  const phylogeny t;
  EXPECT_EQ(t.tip_count(), 0);
  EXPECT_TRUE(t.tip_names().empty());
  EXPECT_EQ(max_tip_depth_of(t), 0.0f);
  EXPECT_EQ(t.to_newick(true), "();");
}

TEST(phylogeny, copies_are_deep_and_assignment_chains) {
  const phylogeny source = parse("(A:1,(B:2,C:3):4);");
  phylogeny copy = source;
  EXPECT_EQ(describe(copy), describe(source));
  copy.begin()->name = "changed";
  // Renaming the root and erasing tip A in the copy leave the source's description unchanged, so
  // no node is shared.
  copy.erase(tip_iterators(copy).front());
  EXPECT_EQ(describe(source), "0:0:*node:0 1:1:A:1 1:2:*node:4 2:3:B:2 2:4:C:3");
  phylogeny a, b;
  // Chained assignment needs operator= to return the tree assigned to.
  a = b = source;
  EXPECT_EQ(describe(a), describe(source));
  EXPECT_EQ(describe(b), describe(source));
  // Building from the base node_tree copies just as the copy constructor does.
  const phylogeny from_tree(static_cast<const node_tree&>(source));
  EXPECT_EQ(describe(from_tree), describe(source));
}

}  // namespace
}  // namespace heartwood
