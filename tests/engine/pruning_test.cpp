// Keeping and removing taxa. The in-place general path is checked against the historical
// step-by-step procedure (erase unlisted tips, remove empty clades pass by pass, dissolve one
// single-child node at a time) on many random trees, "poly" lines included.
#include "engine/phylogeny/name_table.h"
#include "random_trees.h"
#include "reference_pruning.h"
#include "tree_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace heartwood {
namespace {

using testing::describe;
using testing::parse;

std::string captured_stdout_of(const std::function<void()>& body) {
  ::testing::internal::CaptureStdout();
  body();
  std::cout.flush();
  return ::testing::internal::GetCapturedStdout();
}

TEST(pruning, fast_collapse_matches_one_step_collapses_on_random_trees) {
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    testing::random_tree_shape shape;
    shape.tips = 2 + static_cast<int>(seed % 40);
    shape.max_children = 2 + static_cast<int>(seed % 4);
    shape.chain_chance = (seed % 3) * 0.3;
    shape.empty_clade_chance = (seed % 5 == 0) ? 0.2 : 0.0;
    const phylogeny t = testing::random_phylogeny(seed, shape);
    // Drop a random share of the tips so that chains form, as the pruning makes them.
    std::mt19937 engine(seed);
    node_tree pruned = t;
    std::vector<preorder_iterator> drop;
    for (auto it = pruned.begin(); it != pruned.end(); ++it)
      if (!it->is_internal && engine() % 3 == 0) drop.push_back(it);
    for (const auto& position : drop) pruned.erase(position);

    node_tree fast, slow;
    const std::string fast_out = captured_stdout_of([&] { fast = collapse_single_child_nodes(pruned); });
    const std::string slow_out = captured_stdout_of([&] { slow = testing::reference_collapse(pruned); });
    ASSERT_EQ(describe(fast), describe(slow)) << "seed " << seed;
    ASSERT_EQ(fast_out, slow_out) << "seed " << seed;
    ASSERT_FALSE(has_single_child_node(fast));
  }
}

// Keeping `names` (and removing their complement) gives what the step-by-step procedure gives,
// "poly" lines included.
void expect_as_step_by_step(const phylogeny& t, const name_list& names, const std::string& context) {
  std::string expected_out;
  const testing::reference_result reference = testing::reference_keep(t, names, [&](node_tree pruned) {
    node_tree collapsed;
    expected_out = captured_stdout_of([&] { collapsed = testing::reference_collapse(pruned); });
    return collapsed;
  });
  const std::string& expected = reference.described;
  phylogeny kept;
  const std::string out = captured_stdout_of([&] { kept = t.include_taxa(names); });
  ASSERT_EQ(describe(kept), expected) << context;
  ASSERT_EQ(out, expected_out) << context;

  // exclude_taxa of the complement list keeps the same tips.
  name_list complement;
  for (const std::string& name : t.tip_names())
    if (!list_contains(names, name)) complement.push_back(name);
  if (reference.survivors != 1 && complement.size() != 1) {
    phylogeny excluded;
    const std::string excluded_out = captured_stdout_of([&] { excluded = t.exclude_taxa(complement); });
    ASSERT_EQ(describe(excluded), expected) << context;
    ASSERT_EQ(excluded_out, expected_out) << context;
  }
}

TEST(pruning, include_and_exclude_match_the_step_by_step_procedure) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    testing::random_tree_shape shape;
    shape.tips = 2 + static_cast<int>(seed % 30);
    shape.max_children = 2 + static_cast<int>(seed % 3);
    shape.chain_chance = (seed % 4) * 0.2;
    shape.empty_clade_chance = (seed % 7 == 0) ? 0.3 : 0.0;
    shape.name_pool = seed % 6 == 0 ? 5 : 0;
    const phylogeny t = testing::random_phylogeny(seed, shape);
    std::mt19937 engine(seed * 7919);
    name_list names;
    for (const std::string& name : t.tip_names())
      if (engine() % 2 == 0) names.push_back(name);
    if (engine() % 3 == 0) names.push_back("absent");
    if (names.size() < 2) names.push_back("also absent");
    expect_as_step_by_step(t, names, "seed " + std::to_string(seed));
  }
}

// Trees as the reader makes them from ordinary text (every clade split, one root) are pruned
// by erasing the tips that go one by one when they are few, and by walks over the whole tree
// when they are many: both against the procedure, from one tip going to all but one staying.
TEST(pruning, plain_trees_match_the_step_by_step_procedure_whatever_share_goes) {
  for (std::uint32_t seed = 1; seed <= 48; ++seed) {
    testing::random_tree_shape shape;
    shape.tips = 60 + static_cast<int>(seed * 37 % 400);
    shape.max_children = seed % 3 == 0 ? 4 : 2;
    shape.name_pool = seed % 8 == 0 ? shape.tips / 2 : 0;
    const phylogeny t = testing::random_phylogeny(seed, shape);
    const name_list tips = t.tip_names();
    std::mt19937 engine(seed);
    // The share of the tips named: one in `spread`, so from a few names to all but a few.
    const std::uint32_t spread[] = {1, 2, 5, 40, 200};
    const std::uint32_t one_in = spread[seed % 5];
    name_list named, unnamed;
    for (const std::string& name : tips) (engine() % one_in == 0 ? named : unnamed).push_back(name);
    if (named.size() < 2) named.push_back("absent");
    if (unnamed.size() < 2) unnamed.push_back("absent");
    expect_as_step_by_step(t, named, "seed " + std::to_string(seed) + ", named kept");
    expect_as_step_by_step(t, unnamed, "seed " + std::to_string(seed) + ", named removed");
  }
}

TEST(pruning, name_table_answers_as_list_contains) {
  // Short and long names, names one byte apart, empty names, zero bytes and repeats.
  std::mt19937 engine(5);
  auto random_name = [&] {
    std::string name;
    const int length = static_cast<int>(engine() % 4 == 0 ? engine() % 40 : engine() % 9);
    for (int i = 0; i < length; ++i) name += static_cast<char>("ab\0 t1;"[engine() % 7]);
    return name;
  };
  for (int round = 0; round < 60; ++round) {
    name_list listed;
    const int size = static_cast<int>(engine() % (round < 30 ? 12 : 3000));
    for (int i = 0; i < size; ++i) listed.push_back(engine() % 5 == 0 && !listed.empty() ? listed[engine() % listed.size()] : random_name());
    const name_table table(listed);
    std::vector<std::string> asked;
    for (int i = 0; i < 2 * size + 20; ++i) {
      asked.push_back(engine() % 2 == 0 && !listed.empty() ? listed[engine() % listed.size()] : random_name());
      if (engine() % 4 == 0 && !asked.back().empty()) asked.back().back() ^= 1;
    }
    std::vector<std::string_view> views(asked.begin(), asked.end());
    std::unique_ptr<bool[]> answers(new bool[views.size()]);
    table.contains_each(views.data(), views.size(), answers.get());
    for (std::size_t i = 0; i < asked.size(); ++i) {
      ASSERT_EQ(table.contains(asked[i]), list_contains(listed, asked[i])) << "round " << round;
      ASSERT_EQ(answers[i], list_contains(listed, asked[i])) << "round " << round;
    }
  }
}

struct pruning_case {
  const char* tree;
  name_list names;
  bool include;
  const char* result;
};

TEST(pruning, worked_cases) {
  const std::string worked = "(A:1,(B:2,(C:1,D:1):1):1);";
  const pruning_case cases[] = {
      {worked.c_str(), {"A", "D"}, true, "(A:1,D:3);"},
      {worked.c_str(), {"A", "D"}, false, "(B:2,C:2);"},
      {worked.c_str(), {"D"}, true, "(D:3);"},
      {worked.c_str(), {"A", "B", "C"}, false, "(D:3);"},
      {worked.c_str(), {"A", "X"}, true, "(A:1);"},
      {worked.c_str(), {"X", "Y"}, true, "();"},
      {worked.c_str(), {"X"}, true, "();"},
      {worked.c_str(), {}, true, "();"},
      {worked.c_str(), {}, false, "(A:1,(B:2,(C:1,D:1):1):1);"},
      {worked.c_str(), {"A", "B", "C", "D"}, false, "();"},
      {worked.c_str(), {"a", "B", "D"}, true, "(B:2,D:2);"},
      {worked.c_str(), {"D "}, true, "();"},
      {"((A:1,B:1):1,D:1);", {"A", "B"}, true, "(A:1,B:1);"},
      {"(((A:1,X:1):1,B:1):1,C:1);", {"A", "B", "C"}, true, "((B:1,A:2):1,C:1);"},
      {"(A:1,B:1,C:1,());", {"A", "B"}, true, "(A:1,B:1);"},
      {"((((A:1):2):3,B:1):4,C:1);", {"A", "C"}, true, "(C:1,A:10);"},
      // A name that only an internal node carries: the root, at distance 0.
      {worked.c_str(), {"node"}, true, "(node:0);"},
  };
  for (const pruning_case& c : cases) {
    const phylogeny t = parse(c.tree);
    const phylogeny result = c.include ? t.include_taxa(c.names) : t.exclude_taxa(c.names);
    EXPECT_EQ(result.to_newick(true), c.result) << c.tree;
    EXPECT_EQ(t.to_newick(true), phylogeny(parse(c.tree)).to_newick(true)) << "the source never changes";
  }
}

TEST(pruning, poly_is_written_once_before_the_tree) {
  const phylogeny t = parse("((A:1,B:1,C:1):1,D:1);");
  phylogeny kept;
  EXPECT_EQ(captured_stdout_of([&] { kept = t.include_taxa({"A", "B", "C"}); }), "poly\r\n");
  EXPECT_EQ(kept.to_newick(true), "(A:1,B:1,C:1);");
  EXPECT_EQ(describe(kept), "0:0:*node:0 1:2:A:1 1:3:B:1 1:4:C:1");
}

TEST(pruning, one_step_collapse) {
  // The root's only child becomes the root: internal, id 0, length 0.
  const phylogeny chain = parse("((A:1,B:2):5);");
  EXPECT_EQ(describe(collapse_single_child_node(chain)), "0:0:*node:0 1:2:A:1 1:3:B:2");
  // A tip as the root's only child becomes an empty internal root.
  EXPECT_EQ(describe(collapse_single_child_node(parse("(A:1);"))), "0:0:*A:0");
  // Below the root: the child moves to the end of its grandparent's children, lengths added.
  EXPECT_EQ(describe(collapse_single_child_node(parse("((A:1):2,B:3);"))), "0:0:*node:0 1:3:B:3 1:2:A:3");
  const phylogeny none = parse("(A:1,B:2);");
  EXPECT_EQ(describe(collapse_single_child_node(none)), describe(none));
  EXPECT_EQ(count_single_child_nodes(parse("(((A:1):1):1,(B:1,C:1):1);")), 2);
  EXPECT_TRUE(has_empty_internal_node(parse("(A:1,());")));
  EXPECT_EQ(describe(remove_empty_internal_nodes(parse("(A:1,((),()):1);"))), "0:0:*node:0 1:1:A:1");
  EXPECT_EQ(remove_empty_internal_nodes(parse("((),());")).size(), 0u);
  EXPECT_TRUE(list_contains({"a", "b"}, "b"));
  EXPECT_FALSE(list_contains({}, "b"));
}

}  // namespace
}  // namespace heartwood
