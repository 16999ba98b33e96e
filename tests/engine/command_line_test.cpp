// The engine run as a real process: arguments in, exact standard output and standard error
// bytes and the exit status out, also when standard output cannot take the result or memory is
// short. Each mended fault has a named row.
#include "process_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using heartwood::testing::output_target;
using heartwood::testing::program_setting;
using heartwood::testing::run_program;

// How much address space a run gets.
enum class memory_limit {
  none,
  // Just enough for the engine to start and answer a small request with an argument as long
  // as the run's first: found by search, since it depends on the build and the machine.
  small_request_only,
  // The least in which the program loader can start the engine with the run's arguments:
  // nothing more is left for the engine's own streams and static objects.
  just_past_loading,
};

struct engine_run {
  const char* name;
  std::vector<std::string> arguments;
  std::string out;
  std::string err;
  int status;
  output_target output = output_target::pipe;
  memory_limit memory = memory_limit::none;
};

const std::string worked_tree = "(A:1,(B:2,(C:1,D:1):1):1);";
const std::string unbalanced =
    "Run-time error...\r\nphylogy format incorrect, unbalanced paraenthese...\r\n...now exiting to system...\r\n";
const std::string bad_mode = "ERROR: mode must be 1 (exclude) or 2 (include) ACTION: Exiting system\r\n";

std::string unwritten_result(const std::string& cause) {
  return "ERROR: could not write the result: " + cause + " ACTION: Exiting system\r\n";
}

// A flat tree of 11,500 tips whose text (about 126 KB) stays under the 128 KB that one
// argument may hold; removing an absent name writes it back whole.
const std::string& wide_tree() {
  static const std::string text = [] {
    std::string t = "(";
    for (int i = 0; i < 11500; ++i) {
      if (i > 0) t += ',';
      const std::string number = std::to_string(i);
      t += 't' + std::string(5 - number.size(), '0') + number + ":1.5";
    }
    return t + ");";
  }();
  return text;
}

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
      // Mended: a result that standard output cannot take is an error, not a silent success.
      {"mended_result_to_full_device", {worked_tree, "(A,D)", "2", "0"}, "",
       unwritten_result("No space left on device"), 1, output_target::full_device},
      {"mended_result_to_closed_output", {worked_tree, "(A,D)", "2", "0"}, "", unwritten_result("Bad file descriptor"),
       1, output_target::closed},
      {"mended_result_to_reader_gone", {worked_tree, "(A,D)", "2", "0"}, "", unwritten_result("Broken pipe"), 1,
       output_target::reader_gone},
      {"mended_poly_line_to_full_device", {"((A:1,B:1,C:1):1,D:1);", "(A,B,C)", "2", "0"}, "",
       unwritten_result("No space left on device"), 1, output_target::full_device},
      // Mended: a non-blocking pipe that fills up is waited on until the reader takes the rest.
      {"mended_large_result_to_slow_nonblocking_reader", {wide_tree(), "(X)", "1", "0"}, wide_tree() + "\r\n", "", 0,
       output_target::slow_nonblocking_pipe},
      // Mended: memory that runs out is reported, not an abort.
      {"mended_memory_runs_out", {wide_tree(), "(t00001)", "2", "0"}, "",
       "ERROR: memory ran out ACTION: Exiting system\r\n", 1, output_target::pipe,
       memory_limit::small_request_only},
      // Mended: memory that ran out before main, while the streams were built, aborted
      // (status 134, or "terminate called without an active exception" when not even the
      // exception could be made).
      {"mended_memory_runs_out_while_starting", {worked_tree, "(A,D)", "2", "0"}, "",
       "ERROR: memory ran out ACTION: Exiting system\r\n", 1, output_target::pipe,
       memory_limit::just_past_loading},
  };
}

void PrintTo(const engine_run& run, std::ostream* os) { *os << run.name; }

class command_line : public ::testing::TestWithParam<engine_run> {};

// The smallest address space, to 16 KB, in which the engine answers the worked example with a
// fifth, ignored argument of `argument_size` bytes (so that its arguments take the same room
// as those of the run it stands for).
unsigned long address_space_for_small_request(std::size_t argument_size) {
  const std::vector<std::string> arguments = {worked_tree, "(A,D)", "2", "0", std::string(argument_size, 'x')};
  const auto answers = [&](unsigned long limit) {
    const auto result = run_program(HEARTWOOD_EXECUTABLE, arguments, {output_target::pipe, limit});
    return result.status == 0 && result.out == "(A:1,D:3);\r\n";
  };
  unsigned long too_small = 1ul << 20, enough = 1ul << 30;
  if (!answers(enough)) return 0;
  while (enough - too_small > (16ul << 10)) {
    const unsigned long middle = too_small + (enough - too_small) / 2;
    (answers(middle) ? enough : too_small) = middle;
  }
  return enough;
}

// The least address space, to 4 KB, in which the program loader starts the engine with these
// arguments: the engine then ends with a status of its own or a signal, not the loader's 127
// (a library that cannot be mapped) or 12 (no room for the first thread's data).
unsigned long address_space_past_loading(const std::vector<std::string>& arguments) {
  const auto loaded = [&](unsigned long limit) {
    const int status = run_program(HEARTWOOD_EXECUTABLE, arguments, {output_target::pipe, limit}).status;
    return status != 127 && status != 12;
  };
  unsigned long too_small = 1ul << 20, enough = 1ul << 30;
  if (loaded(too_small) || !loaded(enough)) return 0;
  while (enough - too_small > (4ul << 10)) {
    const unsigned long middle = too_small + (enough - too_small) / 2;
    (loaded(middle) ? enough : too_small) = middle;
  }
  return enough;
}

TEST_P(command_line, writes_exact_bytes_and_status) {
  const engine_run& run = GetParam();
  program_setting setting;
  setting.output = run.output;
  if (run.memory == memory_limit::small_request_only) {
    if (heartwood::testing::address_sanitizer_build)
      GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
    const unsigned long small = address_space_for_small_request(run.arguments[0].size());
    ASSERT_NE(small, 0u);
    // A quarter of a megabyte more than the small request needs: far less than the tree needs.
    setting.address_space_limit = small + (256ul << 10);
  }
  if (run.memory == memory_limit::just_past_loading) {
    if (heartwood::testing::address_sanitizer_build)
      GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
    setting.address_space_limit = address_space_past_loading(run.arguments);
    ASSERT_NE(setting.address_space_limit, 0u);
  }
  const auto result = run_program(HEARTWOOD_EXECUTABLE, run.arguments, setting);
  EXPECT_EQ(result.out, run.out);
  EXPECT_EQ(result.err, run.err);
  EXPECT_EQ(result.status, run.status);
}

INSTANTIATE_TEST_SUITE_P(runs, command_line, ::testing::ValuesIn(engine_runs()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
