// draw_tree's bytes on the real console: the code page 437 line characters, the padding of every
// row to the grid's width, CR LF line ends, trees whose nodes lie deeper than their tips, and
// drawings too large to hold, which end the engine with a message.
#include "engine/phylogeny/phylogeny.h"

#include "process_runner.h"
#include "random_trees.h"
#include "tree_text.h"

#include "console_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/resource.h>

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

// A caterpillar of n tips: each inner node holds a tip and the next inner node, the last one two
// tips; 2n - 1 rows and n + 1 columns to draw.
phylogeny caterpillar(int tips) {
  phylogeny t;
  node_info root = inner_node();
  root.id = 0;
  preorder_iterator at = t.set_root(root);
  for (int level = 1; level < tips - 1; ++level) {
    t.add_child(at, tip_node("t"));
    at = t.add_child(at, inner_node());
  }
  t.add_child(at, tip_node("a"));
  t.add_child(at, tip_node("b"));
  return t;
}

const std::string too_large = testing::fatal_text("tree too large to draw...");

TEST(draw_tree, a_grid_beyond_what_the_matrix_can_count_is_refused) {
  // Mended: 92,681 rows of 46,342 columns wrapped the matrix's element count and wrote out of
  // bounds; 10^5 levels asked for more memory than there is and aborted.
  for (const int tips : {46341, 100000}) {
    SCOPED_TRACE(tips);
    const phylogeny t = caterpillar(tips);
    const auto result = run_in_child([&] { t.draw_tree(); });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, too_large);
    EXPECT_EQ(result.out, "");
  }
}

// The process's address space in bytes, from /proc/self/status.
unsigned long address_space_in_use() {
  std::ifstream status("/proc/self/status");
  std::string field;
  unsigned long kilobytes = 0;
  while (status >> field)
    if (field == "VmSize:" && status >> kilobytes) break;
  return kilobytes << 10;
}

TEST(draw_tree, a_grid_that_memory_cannot_hold_ends_with_a_message) {
  if (testing::address_sanitizer_build)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
  // Mended: 65,533 rows of 32,768 columns fit the matrix's count but need 17 GB; under an
  // address-space limit the allocation fails and the engine aborted without a word.
  const phylogeny t = caterpillar(32767);
  const auto result = run_in_child([&] {
    const rlim_t limit = address_space_in_use() + (256ul << 20);
    const rlimit lowered = {limit, limit};
    if (setrlimit(RLIMIT_AS, &lowered) != 0) std::exit(2);
    t.draw_tree();
  });
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, too_large);
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace heartwood
