// The phylogeny's read-only queries and the tip lookups: counts, depths, root-to-tip lengths
// (their stop at id 0 and their summation from the tip upwards), polytomies, names and
// prefixes, and find_tip's fatal end in a child process.
#include "engine/phylogeny/tree_queries.h"

#include "process_runner.h"
#include "random_trees.h"
#include "tree_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <random>

namespace heartwood {
namespace {

using node_type = node_tree::node_type;
using testing::parse;
using testing::run_in_child;

const std::string worked_tree = "(A:1,(B:2,(C:1,D:1):1):1);";

phylogeny tree_of(const std::string& newick) { return newick.empty() ? phylogeny() : parse(newick); }

// The upward sums of the tips, each walked from the tip as root_to_tip_length walks.
std::vector<double> walked_tip_sums(const phylogeny& t) {
  std::vector<double> sums;
  for (auto it = t.begin(); it != t.end(); ++it) {
    if (it->is_internal) continue;
    double sum = 0.0;
    for (const node_type* up = it.node; up != nullptr && up->data.id != 0; up = up->parent) sum += up->data.branch_length;
    sums.push_back(sum);
  }
  return sums;
}

bool walked_is_ultrametric(const phylogeny& t) {
  const name_list names = t.tip_names();
  for (std::size_t i = 1; i < names.size(); ++i)
    if (t.root_to_tip_length(names[i]) != t.root_to_tip_length(names[0])) return false;
  return true;
}

struct query_row {
  const char* name;
  std::string newick;
  int tips, nodes, max_depth, min_depth;
  double max_length, min_length;
  bool ultrametric, has_polytomy;
  int polytomies;
};

// Lengths are read in single precision and summed in double.
const double a_sum = 0.0 + static_cast<double>(0.1f) + static_cast<double>(0.2f);
const double c_sum = static_cast<double>(0.3f);

std::vector<query_row> query_rows() {
  return {
      {"worked_tree", worked_tree, 4, 7, 3, 1, 3.0, 1.0, false, false, 0},
      {"polytomy_at_root", "(A:1,B:1,C:1);", 3, 4, 1, 1, 1.0, 1.0, true, true, 1},
      {"ultrametric", "((A:1,B:1):1,C:2);", 3, 5, 2, 1, 2.0, 2.0, true, false, 0},
      {"single_precision_sums_differ", "((A:0.1,B:0.1):0.2,C:0.3);", 3, 5, 2, 1, c_sum, a_sum, false, false, 0},
      {"two_polytomies", "((A:1,B:1,C:1,D:1):1,(E:1,F:1,G:1):1);", 7, 10, 2, 2, 2.0, 2.0, true, true, 2},
      {"single_tip", "(A:1);", 1, 2, 1, 1, 1.0, 1.0, true, false, 0},
      // A repeated name stands for its first node; the lengths by position do not.
      {"repeated_name_goes_by_first", "((A:1,B:1):1,A:5);", 3, 5, 2, 1, 5.0, 2.0, true, false, 0},
      // A tip named "node" finds the root, whose sum is 0.
      {"tip_named_node_finds_root", "((A:1,node:1):1,C:2);", 3, 5, 2, 1, 2.0, 2.0, false, false, 0},
      {"negative_lengths", "((A:-1,B:-2):-1,C:-4);", 3, 5, 2, 1, 0.0, -4.0, false, false, 0},
      // Left to the implementer: a tree without tips is ultrametric.
      {"empty_tree", "", 0, 0, 0, 0, 0.0, 0.0, true, false, 0},
  };
}

TEST(tree_queries, counts_depths_lengths_and_polytomies) {
  for (const query_row& row : query_rows()) {
    SCOPED_TRACE(row.name);
    const phylogeny t = tree_of(row.newick);
    EXPECT_EQ(t.tip_count(), row.tips);
    EXPECT_EQ(t.node_count(), row.nodes);
    EXPECT_EQ(t.max_tip_depth(), row.max_depth);
    EXPECT_EQ(t.min_tip_depth(), row.min_depth);
    EXPECT_EQ(t.max_root_to_tip_length(), row.max_length);
    EXPECT_EQ(t.min_root_to_tip_length(), row.min_length);
    EXPECT_EQ(t.is_ultrametric(), row.ultrametric);
    EXPECT_EQ(t.has_polytomy(), row.has_polytomy);
    EXPECT_EQ(t.polytomy_count(), row.polytomies);
  }
}

TEST(tree_queries, lookups_by_name) {
  struct row {
    std::string newick, name;
    int depth;
    double length;
    bool has_tip;
  };
  const std::vector<row> rows = {
      {worked_tree, "D", 3, 3.0, true},
      {worked_tree, "B", 2, 3.0, true},
      {worked_tree, "A", 1, 1.0, true},
      {worked_tree, "node", 0, 0.0, false},  // the root is the first node so named
      {worked_tree, "Z", 0, 0.0, false},
      {worked_tree, "", 0, 0.0, false},
      {worked_tree, "d", 0, 0.0, false},
      {"((A:1,B:1):1,A:5);", "A", 2, 2.0, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.newick + " " + r.name);
    const phylogeny t = parse(r.newick);
    EXPECT_EQ(t.depth_of_taxon(r.name), r.depth);
    EXPECT_EQ(t.root_to_tip_length(r.name), r.length);
    EXPECT_EQ(t.has_tip(r.name), r.has_tip);
  }
}

// depth_of_taxon and root_to_tip_length find internal nodes by name as well; has_tip does not.
TEST(tree_queries, internal_nodes_are_found_by_name) {
  phylogeny t = parse(worked_tree);
  for (auto it = t.begin(); it != t.end(); ++it)
    if (it->is_internal && t.depth(it) == 2) it->name = "CD";
  struct row {
    std::string name;
    int depth;
    double length;
    bool has_tip;
  };
  const std::vector<row> rows = {
      {"CD", 2, 2.0, false},
      {"node", 0, 0.0, false},  // the root
      {"D", 3, 3.0, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(t.depth_of_taxon(r.name), r.depth);
    EXPECT_EQ(t.root_to_tip_length(r.name), r.length);
    EXPECT_EQ(t.has_tip(r.name), r.has_tip);
  }
  // The first node so named in pre-order wins, an internal one before a tip.
  phylogeny clash = parse("((A:1,B:1):1,X:2);");
  for (auto it = clash.begin(); it != clash.end(); ++it)
    if (it->is_internal && it != clash.begin()) it->name = "X";
  EXPECT_EQ(clash.depth_of_taxon("X"), 1);
  EXPECT_EQ(clash.root_to_tip_length("X"), 1.0);
  EXPECT_TRUE(clash.has_tip("X"));
  // is_ultrametric goes by name: tip X (whose own sum, 2, equals the others) stands for the
  // inner node X, whose sum is 1.
  EXPECT_FALSE(clash.is_ultrametric());
  // The length queries go by position.
  EXPECT_EQ(clash.max_root_to_tip_length(), 2.0);
  EXPECT_EQ(clash.min_root_to_tip_length(), 2.0);
}

TEST(tree_queries, a_clade_without_tips_counts_as_a_node_not_a_tip) {
  // A clade whose tips were all removed: deeper than every tip, and no tip.
  phylogeny t = parse("(A:1,(B:1):1);");
  t.erase(preorder_iterator(tip_iterators(t)[1]));
  EXPECT_EQ(t.node_count(), 3);
  EXPECT_EQ(t.tip_count(), 1);
  EXPECT_EQ(t.max_tip_depth(), 1);
  EXPECT_EQ(t.polytomy_count(), 0);
  EXPECT_TRUE(t.is_ultrametric());
}

TEST(tree_queries, length_walks_stop_at_the_first_id_0) {
  // The (C,D) clade carries id 0: C's and D's sums stop there.
  phylogeny t = parse(worked_tree);
  for (auto it = t.begin(); it != t.end(); ++it)
    if (it->is_internal && t.child_count(it) == 2 && it != t.begin() && t.depth(it) == 2) it->id = 0;
  EXPECT_EQ(t.max_root_to_tip_length(), 3.0);  // B: 2 + 1
  EXPECT_EQ(t.min_root_to_tip_length(), 1.0);
  EXPECT_FALSE(t.is_ultrametric());

  // A root that does not carry id 0 adds its own length.
  phylogeny r = parse("((A:1,B:1):1,C:2);");
  r.begin()->id = 9;
  r.begin()->branch_length = 0.5;
  EXPECT_EQ(r.max_root_to_tip_length(), 2.5);
  EXPECT_EQ(r.min_root_to_tip_length(), 2.5);
  EXPECT_TRUE(r.is_ultrametric());
}

// Random trees, with lengths that are exact in any summation order and with lengths that are
// not, with some inner nodes carrying id 0 and some roots not: the queries agree bit for bit
// with the walk from each tip upwards.
TEST(tree_queries, lengths_match_the_upward_walk_on_random_trees) {
  int orders_that_differ = 0;
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    testing::random_tree_shape shape;
    shape.tips = 2 + static_cast<int>(seed % 60);
    shape.max_children = 2 + static_cast<int>(seed % 3);
    shape.chain_chance = (seed % 4) * 0.2;
    shape.empty_clade_chance = seed % 5 == 0 ? 0.2 : 0.0;
    shape.name_pool = seed % 7 == 0 ? 6 : 0;
    phylogeny t = testing::random_phylogeny(seed, shape);
    std::mt19937 engine(seed);
    for (auto it = t.begin(); it != t.end(); ++it) {
      switch (seed % 4) {
        case 0:  // single precision, as read from Newick text
          it->branch_length = static_cast<float>(it->branch_length);
          break;
        case 1:  // lengths of very different sizes
          it->branch_length *= std::ldexp(1.0, static_cast<int>(engine() % 80) - 40);
          break;
        default:  // the random lengths as they are
          break;
      }
      if (seed % 3 == 0 && it != t.begin() && engine() % 10 == 0) it->id = 0;
    }
    if (seed % 6 == 1) t.begin()->id = 5;

    const std::vector<double> sums = walked_tip_sums(t);
    double longest = 0.0;
    for (double s : sums) longest = s > longest ? s : longest;
    double shortest = longest;
    for (double s : sums) shortest = s < shortest ? s : shortest;
    ASSERT_EQ(t.max_root_to_tip_length(), longest) << "seed " << seed;
    ASSERT_EQ(t.min_root_to_tip_length(), shortest) << "seed " << seed;
    ASSERT_EQ(t.is_ultrametric(), walked_is_ultrametric(t)) << "seed " << seed;

    // The same trees summed from the root downwards would not always agree.
    for (auto it = t.begin(); it != t.end(); ++it) {
      if (it->is_internal) continue;
      std::vector<double> path;
      for (const node_type* up = it.node; up != nullptr && up->data.id != 0; up = up->parent) path.push_back(up->data.branch_length);
      double down = 0.0;
      for (auto at = path.rbegin(); at != path.rend(); ++at) down = *at + down;
      double upward = 0.0;
      for (double length : path) upward += length;
      orders_that_differ += down != upward;
    }
  }
  EXPECT_GT(orders_that_differ, 0) << "no tree tells the summation orders apart";
}

TEST(tree_queries, ultrametric_trees_with_inexact_lengths) {
  // Each tip's length is made so that its upward sum comes near 10; for some trees every sum
  // is exactly equal when added from the tip upwards, and not always when added downwards.
  int ultrametric = 0;
  for (std::uint32_t seed = 1; seed <= 50; ++seed) {
    testing::random_tree_shape shape;
    shape.tips = 5 + static_cast<int>(seed % 40);
    phylogeny t = testing::random_phylogeny(seed, shape);
    for (auto it = t.begin(); it != t.end(); ++it) {
      if (it->is_internal) continue;
      double above = 0.0;
      for (const node_type* up = it.node->parent; up != nullptr && up->data.id != 0; up = up->parent) above += up->data.branch_length;
      it->branch_length = 10.0 - above;
    }
    ASSERT_EQ(t.is_ultrametric(), walked_is_ultrametric(t)) << "seed " << seed;
    ultrametric += t.is_ultrametric();
  }
  EXPECT_GT(ultrametric, 0);
}

TEST(tree_queries, deep_trees_are_walked_without_recursion) {
  // A caterpillar 200000 levels deep: one tip at every level.
  constexpr int levels = 200000;
  phylogeny t;
  node_info inner{true, 0, 0.0, "node"};
  node_info tip{false, 0, 0.5, ""};
  preorder_iterator spine = t.set_root(inner);
  for (int level = 1; level <= levels; ++level) {
    tip.id = 2 * level - 1;
    tip.name = "t" + std::to_string(level);
    t.add_child(spine, tip);
    inner.id = 2 * level;
    inner.branch_length = 0.25;
    if (level < levels) spine = t.add_child(spine, inner);
  }
  EXPECT_EQ(t.node_count(), 2 * levels);
  EXPECT_EQ(t.max_tip_depth(), levels);
  EXPECT_EQ(t.min_tip_depth(), 1);
  EXPECT_EQ(t.max_root_to_tip_length(), 0.5 + 0.25 * (levels - 1));
  EXPECT_EQ(t.min_root_to_tip_length(), 0.5);
  EXPECT_FALSE(t.is_ultrametric());
  EXPECT_EQ(t.polytomy_count(), 0);
  EXPECT_EQ(t.depth_of_taxon("t" + std::to_string(levels)), levels);
  const std::vector<preorder_iterator> tips = tip_iterators(t);
  const std::vector<preorder_iterator> found = find_tips(tips, {"t" + std::to_string(levels), "t1"});
  EXPECT_EQ(found[0], tips.back());
  EXPECT_EQ(found[1], tips.front());
}

TEST(tip_lookups, first_match_in_the_given_order) {
  const phylogeny t = parse("((A:1,B:1):1,(A:5,C:3):1);");
  const std::vector<preorder_iterator> tips = tip_iterators(t);
  EXPECT_EQ(find_tip(tips, "A"), tips[0]);
  EXPECT_EQ(find_tip(tips, "C"), tips[3]);
  // The vector's order counts, not the tree's.
  const std::vector<preorder_iterator> reversed(tips.rbegin(), tips.rend());
  EXPECT_EQ(find_tip(reversed, "A"), tips[2]);
  EXPECT_EQ(find_tips(reversed, {"A"})[0], tips[2]);

  const std::vector<preorder_iterator> found = find_tips(tips, {"C", "A", "B", "A"});
  const std::vector<preorder_iterator> expected = {tips[3], tips[0], tips[1], tips[0]};
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(find_tips(tips, {}).empty());
}

TEST(tip_lookups, an_absent_name_ends_the_engine) {
  const std::string error = "Run-time error...\r\ncheck file & species list...\r\n...now exiting to system...\r\n";
  const phylogeny t = parse(worked_tree);
  const std::vector<preorder_iterator> tips = tip_iterators(t);
  struct row {
    const char* name;
    std::function<void()> body;
    std::string out;
  };
  const std::vector<row> rows = {
      {"absent", [&] { find_tip(tips, "Z"); }, "Z not on tree!!!\r\n"},
      {"empty_vector", [&] { find_tip({}, "A"); }, "A not on tree!!!\r\n"},
      {"inner_name", [&] { find_tip(tips, "node"); }, "node not on tree!!!\r\n"},
      {"tips_stop_at_first_absent", [&] { find_tips(tips, {"A", "Y", "Z"}); }, "Y not on tree!!!\r\n"},
      // Standard output is written before the error text.
      {"pending_output_first", [&] { std::cout << "before "; find_tip(tips, "a"); }, "before a not on tree!!!\r\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto result = run_in_child(r.body);
    EXPECT_EQ(result.out, r.out);
    EXPECT_EQ(result.err, error);
    EXPECT_EQ(result.status, 1);
  }
}

TEST(tip_names, prefixes) {
  struct row {
    std::string name, delimiter, prefix;
  };
  const std::vector<row> rows = {
      {"Homo_sapiens", "_", "Homo"},
      {"Homo_sapiens", "_x", "Homo"},  // only the first character counts
      {"Homo_sapiens", "-", "Homo_sapiens"},
      {"Homo_sapiens", "", "Homo_sapiens"},
      {"_Homo", "_", ""},
      {"a_b_c", "_", "a"},
      {"", "_", ""},
      {std::string("ab\0cd", 5), "", "ab"},  // an empty delimiter stands for NUL
  };
  for (const row& r : rows) EXPECT_EQ(name_prefix(r.name, r.delimiter), r.prefix) << r.name << " " << r.delimiter;

  const phylogeny t = parse("((Homo_a:1,Pan_b:1):1,(Homo_c:1,Gorilla:1):1);");
  EXPECT_EQ(t.unique_name_prefixes("_"), (name_list{"Homo", "Pan", "Gorilla"}));
  EXPECT_EQ(t.unique_name_prefixes("."), (name_list{"Homo_a", "Pan_b", "Homo_c", "Gorilla"}));
  EXPECT_TRUE(phylogeny().unique_name_prefixes("_").empty());
}

TEST(tip_names, printers_write_one_name_a_line) {
  const phylogeny t = parse("((Homo_a:1,Pan_b:1):1,Homo_c:1);");
  EXPECT_EQ(run_in_child([&] { t.print_tip_names(); }).out, "Homo_a\r\nPan_b\r\nHomo_c\r\n");
  EXPECT_EQ(run_in_child([&] { t.print_name_prefixes("_"); }).out, "Homo\r\nPan\r\n");
  EXPECT_EQ(run_in_child([&] { phylogeny().print_tip_names(); }).out, "");
}

}  // namespace
}  // namespace heartwood
