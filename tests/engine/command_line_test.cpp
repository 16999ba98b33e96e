// The engine run as a real process: arguments in, exact standard output and standard error
// bytes and the exit status out. Each mended fault has a named row.
#include "process_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using heartwood::testing::run_program;

struct engine_run {
  const char* name;
  std::vector<std::string> arguments;
  std::string out;
  std::string err;
  int status;
};

const std::string worked_tree = "(A:1,(B:2,(C:1,D:1):1):1);";
const std::string unbalanced =
    "Run-time error...\r\nphylogy format incorrect, unbalanced paraenthese...\r\n...now exiting to system...\r\n";
const std::string bad_mode = "ERROR: mode must be 1 (exclude) or 2 (include) ACTION: Exiting system\r\n";

std::vector<engine_run> engine_runs() {
  return {
      {"worked_example", {worked_tree, "(A,D)", "2", "0"}, "(A:1,D:3);\r\n", "", 0},
      {"short_cut_keeps_whole_tree", {"(A:1,B:2);", "(A,B)", "2", "0"}, "(A:1,B:2);\r\n", "", 0},
      {"short_cut_removes_every_tip", {"(A:1,B:2);", "(A,B)", "1", "0"}, "();\r\n", "", 0},
      {"unit_lengths_with_short_cut", {"(A:1,B:2);", "(A,B)", "2", "1"}, "(A:1,B:1);\r\n", "", 0},
      {"exclude_two_of_four", {worked_tree, "(A,D)", "1", "0"}, "(B:2,C:2);\r\n", "", 0},
      {"keep_one_name", {worked_tree, "(D)", "2", "0"}, "(D:3);\r\n", "", 0},
      {"remove_all_but_one", {worked_tree, "(A,B,C)", "1", "0"}, "(D:3);\r\n", "", 0},
      {"present_and_absent_name", {worked_tree, "(A,X)", "2", "0"}, "(A:1);\r\n", "", 0},
      {"only_absent_names", {worked_tree, "(X,Y)", "2", "0"}, "();\r\n", "", 0},
      {"one_absent_name", {worked_tree, "(X)", "2", "0"}, "();\r\n", "", 0},
      {"names_match_exactly", {worked_tree, "(a,B,D)", "2", "0"}, "(B:2,D:2);\r\n", "", 0},
      {"poly_line_before_tree", {"((A:1,B:1,C:1):1,D:1);", "(A,B,C)", "2", "0"}, "poly\r\n(A:1,B:1,C:1);\r\n", "", 0},
      {"root_with_two_children_no_poly", {"((A:1,B:1):1,D:1);", "(A,B)", "2", "0"}, "(A:1,B:1);\r\n", "", 0},
      {"dissolved_child_goes_last", {"(((A:1,X:1):1,B:1):1,C:1);", "(A,B,C)", "2", "0"}, "((B:1,A:2):1,C:1);\r\n", "", 0},
      {"empty_clade_disappears", {"(A:1,B:1,C:1,());", "(A,B)", "2", "0"}, "(A:1,B:1);\r\n", "", 0},
      {"lined_up_tips", {worked_tree, "(A,D)", "2", "2"}, "(A:3,D:3);\r\n", "", 0},
      {"unit_lengths_add_up", {worked_tree, "(A,D)", "2", "1"}, "(A:1,D:3);\r\n", "", 0},
      {"other_code_keeps_lengths", {worked_tree, "(A,D)", "2", "01"}, "(A:1,D:3);\r\n", "", 0},
      {"empty_code_keeps_lengths", {worked_tree, "(A,D)", "2", ""}, "(A:1,D:3);\r\n", "", 0},
      {"empty_taxa_one_tip_short_cut", {"(A:1);", "", "2", "0"}, "();\r\n", "", 0},
      {"trailing_comma_adds_empty_name", {"(A:1,B:2);", "(A,B,)", "2", "0"}, "(A:1,B:2);\r\n", "", 0},
      {"extra_arguments_ignored", {worked_tree, "(A,D)", "2", "0", "extra", "more"}, "(A:1,D:3);\r\n", "", 0},
      {"blank_starts_a_name", {worked_tree, "(A, D)", "2", "0"}, "(A:1);\r\n", "", 0},
      {"lengths_six_digits", {"(A:1234567,B:0.00001);", "(A,B)", "2", "0"}, "(A:1.23457e+006,B:1e-005);\r\n", "", 0},
      {"unbalanced_tree", {"((A:1,B:2);", "(A)", "2", "0"}, "", unbalanced, 1},
      {"no_parentheses", {"A:1;", "(A)", "2", "0"}, "", unbalanced, 1},
      {"too_few_arguments", {worked_tree, "(A)", "2"}, "",
       "usage: heartwood TREE TAXA MODE CODE  (MODE 2 keeps the taxa, 1 removes them; CODE 1 sets every length to 1, "
       "2 lines the tips up, 0 keeps the lengths)\r\n",
       1},
      // Mended: a name without a length is a tip of length 0 instead of being lost.
      {"mended_topology_only_tree", {"((a,b),c);", "(a,c)", "2", "0"}, "(c:0,a:0);\r\n", "", 0},
      // Mended: a support value after ")" labels the clade and its length stays the clade's.
      {"mended_support_values", {"((A:1,B:1)95:2,C:3);", "(A,B)", "2", "0"}, "(A:1,B:1);\r\n", "", 0},
      {"mended_support_values_lengths", {"((A:1,B:1)95:2,C:3);", "(A,C)", "2", "0"}, "(C:3,A:3);\r\n", "", 0},
      // Mended: the count short cut only answers when the names are the tree's own tips.
      {"mended_short_cut_misspelt_include", {"(A:1,B:2);", "(X,Y)", "2", "0"}, "();\r\n", "", 0},
      {"mended_short_cut_misspelt_exclude", {"(A:1,B:2);", "(A,Y)", "1", "0"}, "(B:2);\r\n", "", 0},
      {"mended_short_cut_duplicates", {"(A:1,B:2,C:3);", "(A,A,B)", "2", "0"}, "(A:1,B:2);\r\n", "", 0},
      // Mended: an unknown mode is an error, not an empty tree with status 0.
      {"mended_mode_three", {"(A:1,B:2);", "(A)", "3", "0"}, "", bad_mode, 1},
      {"mended_mode_with_blank", {"(A:1,B:2);", "(A)", " 2", "0"}, "", bad_mode, 1},
      {"mended_mode_word", {"(A:1,B:2);", "(A)", "include", "0"}, "", bad_mode, 1},
      {"mended_mode_empty", {"(A:1,B:2);", "(A)", "", "0"}, "", bad_mode, 1},
      // Mended: one surviving tip keeps its name and its length from the root.
      {"mended_one_survivor_listed_twice", {worked_tree, "(D,D)", "2", "0"}, "(D:3);\r\n", "", 0},
      {"mended_one_survivor_with_absent_name", {worked_tree, "(D,X)", "2", "0"}, "(D:3);\r\n", "", 0},
      // Mended: one kept tip whose name is one of the reader's marks stays that tip instead of
      // being read back as unbalanced text.
      {"mended_one_name_holding_a_mark", {"((,:1)95:2,C:3);", "(C)", "1", "0"}, "((:3);\r\n", "", 0},
      // Mended: text before the first "(" does not join the first name.
      {"mended_leading_blank", {" (A:1,B:2);", "(A,B)", "2", "0"}, "(A:1,B:2);\r\n", "", 0},
      {"mended_leading_line_break", {"\r\n(A:1,(B:2,C:3):1);", "(A,C)", "2", "0"}, "(A:1,C:4);\r\n", "", 0},
      // Reader quirks kept.
      {"semicolon_ignored_in_name", {"(A;:1,B:2);", "(A,B)", "2", "0"}, "(A:1,B:2);\r\n", "", 0},
      {"tip_named_after_length", {"(A:1,:2);", "(A,1)", "2", "0"}, "(A:1,1:2);\r\n", "", 0},
      {"bad_length_carries_last", {"(A:1,B:x,C:3);", "(A,B)", "2", "0"}, "(A:1,B:1);\r\n", "", 0},
      {"root_length_ignored", {"(A:1,B:2):0.5;", "(A,B)", "2", "0"}, "(A:1,B:2);\r\n", "", 0},
      {"line_break_in_name", {"(A:1,\r\nB:2);", "(A,\r\nB)", "2", "0"}, "(A:1,\r\r\nB:2);\r\n", "", 0},
      // The last word is dropped at the end of the text, so B takes the carried length.
      {"closing_parenthesis_first", {")(A:1,B:2", "(A,B)", "2", "0"}, "(A:1,B:1);\r\n", "", 0},
  };
}

void PrintTo(const engine_run& run, std::ostream* os) { *os << run.name; }

class command_line : public ::testing::TestWithParam<engine_run> {};

TEST_P(command_line, writes_exact_bytes_and_status) {
  const engine_run& run = GetParam();
  const auto result = run_program(HEARTWOOD_EXECUTABLE, run.arguments);
  EXPECT_EQ(result.out, run.out);
  EXPECT_EQ(result.err, run.err);
  EXPECT_EQ(result.status, run.status);
}

INSTANTIATE_TEST_SUITE_P(runs, command_line, ::testing::ValuesIn(engine_runs()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
