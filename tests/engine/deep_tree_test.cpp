// A caterpillar tree a million levels deep goes through every stage of the engine (reading,
// copying, writing, pruning, the line-up, the command line and destruction) without
// recursion, so nothing overflows the stack.
#include "engine/command_line.h"
#include "process_runner.h"
#include "tree_text.h"

#include <gtest/gtest.h>

namespace heartwood {
namespace {

constexpr int levels = 1000000;

// (s1:1,(s2:1,(s3:1,...(sN:1,last:1):1...):1):1);
std::string caterpillar_text() {
  std::string text;
  text.reserve(static_cast<std::size_t>(levels) * 16);
  for (int i = 1; i <= levels; ++i) text += "(s" + std::to_string(i) + ":1,";
  text += "last:1";
  for (int i = 1; i < levels; ++i) text += "):1";
  text += ");";
  return text;
}

TEST(deep_tree, a_million_levels) {
  const std::string text = caterpillar_text();
  const phylogeny t = testing::parse(text);
  EXPECT_EQ(t.tip_count(), levels + 1);
  EXPECT_EQ(max_tip_depth_of(t), static_cast<float>(levels));
  EXPECT_EQ(t.to_newick(true), text);

  phylogeny copy = t;
  copy.line_up_tips();
  EXPECT_EQ(copy.root_to_tip_length("last"), static_cast<double>(levels));
  EXPECT_EQ(copy.root_to_tip_length("s1"), static_cast<double>(levels));

  // Removing every spine tip but the deepest leaves a chain of a million single-child nodes.
  name_list spine;
  for (int i = 1; i < levels; ++i) spine.push_back("s" + std::to_string(i));
  const phylogeny kept = t.exclude_taxa(spine);
  EXPECT_EQ(kept.to_newick(true), "(s" + std::to_string(levels) + ":1,last:1);");
  EXPECT_EQ(t.include_taxa({"s1", "last"}).to_newick(true), "(s1:1,last:1e+006);");
  EXPECT_EQ(t.include_taxa({"last"}).to_newick(true), "(last:1e+006);");
}

TEST(deep_tree, command_line_handles_deep_unbalanced_text) {
  // 50,000 nested clades and 100,000 unmatched brackets: an orderly end, never a crash.
  std::string nested(50000, '(');
  nested += "A:1,B:1";
  nested += std::string(50000, ')');
  const std::string unmatched(100000, '(');
  const auto run = [](const std::string& tree) {
    return testing::run_in_child([&] {
      const char* argv[] = {"heartwood", tree.c_str(), "(A)", "2", "0"};
      std::exit(run_engine(5, argv));
    });
  };
  const auto nested_result = run(nested);
  EXPECT_EQ(nested_result.status, 0);
  EXPECT_EQ(nested_result.out, "(A:1);\r\n");
  const auto unmatched_result = run(unmatched);
  EXPECT_EQ(unmatched_result.status, 1);
  EXPECT_EQ(unmatched_result.out, "");
}

}  // namespace
}  // namespace heartwood
