// draw_tree's bytes on the real console: the code page 437 line characters, the padding of every
// row to the grid's width, CR LF line ends, and trees whose nodes lie deeper than their tips.
#include "engine/phylogeny/phylogeny.h"

#include "process_runner.h"
#include "random_trees.h"
#include "tree_text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace heartwood {
namespace {

using testing::parse;
using testing::run_in_child;

node_info inner_node() { return {true, 1, 1.0, "node"}; }
node_info tip_node(const std::string& name) { return {false, 1, 1.0, name}; }

std::string drawing_of(const phylogeny& t) {
  const auto result = run_in_child([&] { t.draw_tree(); });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  return result.out;
}

// Root, then a tip A and an internal node X whose only child Y is internal and childless: Y
// lies deeper than every tip.
phylogeny inner_node_below_deepest_tip() {
  phylogeny t;
  node_info root = inner_node();
  root.id = 0;
  const preorder_iterator top = t.set_root(root);
  t.add_child(top, tip_node("A"));
  t.add_child(t.add_child(top, inner_node()), inner_node());
  return t;
}

// Root, then a tip T that has a child tip U.
phylogeny tip_with_a_child() {
  phylogeny t;
  node_info root = inner_node();
  root.id = 0;
  const preorder_iterator top = t.set_root(root);
  t.add_child(t.add_child(top, tip_node("T")), tip_node("U"));
  return t;
}

TEST(draw_tree, bytes) {
  struct row {
    const char* name;
    phylogeny tree;
    std::string bytes;
  };
  const std::vector<row> rows = {
      {"example", parse("((A:1,B:1):1,C:1);"),
       "\xC0\xBF  \r\n"
       " \xC3\xBF \r\n"
       " \xB3\xC3\xC4" "A\r\n"
       " \xB3\xC0\xC4" "B\r\n"
       " \xC0\xC4" "C \r\n"},
      {"single_tip", parse("(A:1);"), "\xC0\xBF \r\n \xC0\xC4" "A\r\n"},
      {"worked_tree", parse("(A:1,(B:2,(C:1,D:1):1):1);"),
       "\xC0\xBF   \r\n"
       " \xC3\xC4" "A  \r\n"
       " \xC0\xBF  \r\n"
       "  \xC3\xC4" "B \r\n"
       "  \xC0\xBF \r\n"
       "   \xC3\xC4" "C\r\n"
       "   \xC0\xC4" "D\r\n"},
      {"polytomy", parse("(A:1,B:1,C:1);"),
       "\xC0\xBF \r\n"
       " \xC3\xC4" "A\r\n"
       " \xC3\xC4" "B\r\n"
       " \xC0\xC4" "C\r\n"},
      // Mended: the grid is wide enough for the inner node below the deepest tip.
      {"inner_node_below_deepest_tip", inner_node_below_deepest_tip(),
       "\xC0\xBF  \r\n"
       " \xC3\xC4" "A \r\n"
       " \xC0\xBF \r\n"
       "  \xC0\xBF\r\n"},
      // A tip's children hang from the tip's own line.
      {"tip_with_a_child", tip_with_a_child(),
       "\xC0\xBF  \r\n"
       " \xC0\xC4" "T \r\n"
       "  \xC0\xC4" "U\r\n"},
      {"empty_tree", phylogeny(), ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(drawing_of(r.tree), r.bytes);
  }
}

TEST(draw_tree, every_random_tree_is_drawn_one_row_per_node) {
  // Polytomies, chains of single children, clades without tips, and now and then a tip given
  // children of its own: every tree is drawn to the end.
  std::vector<phylogeny> trees;
  std::size_t rows = 0;
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    testing::random_tree_shape shape;
    shape.tips = 1 + static_cast<int>(seed % 25);
    shape.max_children = 2 + static_cast<int>(seed % 4);
    shape.chain_chance = (seed % 3) * 0.3;
    shape.empty_clade_chance = seed % 2 == 0 ? 0.4 : 0.0;
    phylogeny t = testing::random_phylogeny(seed, shape);
    if (seed % 5 == 0) {
      const std::vector<preorder_iterator> tips = tip_iterators(t);
      t.add_child(tips[seed % tips.size()], tip_node("extra"));
    }
    rows += t.size();
    trees.push_back(std::move(t));
  }
  const auto result = run_in_child([&] {
    for (const phylogeny& t : trees) t.draw_tree();
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(static_cast<std::size_t>(std::count(result.out.begin(), result.out.end(), '\n')), rows);
}

TEST(draw_tree, a_deep_chain) {
  constexpr int depth = 1000;
  phylogeny t;
  preorder_iterator at = t.set_root(inner_node());
  for (int level = 1; level < depth; ++level) at = t.add_child(at, inner_node());
  t.add_child(at, tip_node("t"));
  const std::string out = drawing_of(t);
  EXPECT_EQ(out.substr(0, depth + 4), "\xC0\xBF" + std::string(depth, ' ') + "\r\n");
  EXPECT_EQ(out.substr(out.size() - (depth + 5)), std::string(depth, ' ') + "\xC0\xC4" "t\r\n");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), depth + 1);
}

}  // namespace
}  // namespace heartwood
