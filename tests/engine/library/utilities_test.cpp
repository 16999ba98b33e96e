// The small routines: factorial and is_even (with their mended cases), absolute_value, the
// vector routines, and the printers' and banner's bytes on the real console.
#include "engine/utilities.h"

#include "process_runner.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iostream>
#include <limits>

namespace heartwood {
namespace {

using testing::run_in_child;

// Runs the body in a child process and expects it to exit with status 0 with nothing on standard
// error, so every caller compares only the exact bytes of standard output.
std::string console_out(const std::function<void()>& body) {
  const auto result = run_in_child(body);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  return result.out;
}

// Splits console text at each CR LF. Text that does not end in CR LF fails the check below, so
// "a\r\nb" yields {"a"} plus a failure, and empty text yields no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each search starts just past the previous two-byte line end, so an empty line between two CR
  // LF pairs comes back as an empty string.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "text after the last line end";
  return lines;
}

// A negative n comes back unchanged (-3 and INT_MIN). 33! holds 31 factors of two, so its 32-bit
// remainder is 2^31 times an odd number, which reads as INT_MIN. 34! holds 32 factors of two, so
// it and every larger product, INT_MAX included, wraps to 0.
TEST(numbers, factorial) {
  const std::vector<std::pair<int, int>> rows = {
      {5, 120},
      {1, 1},
      {0, 1},  // mended: 0! is 1
      {-3, -3},
      {2, 2},
      {3, 6},
      {12, 479001600},
      {13, 1932053504},  // wraps modulo 2^32 from here on
      {17, -288522240},
      {33, INT_MIN},
      {34, 0},
      {INT_MAX, 0},
      {INT_MIN, INT_MIN},
  };
  for (const auto& [n, product] : rows) EXPECT_EQ(factorial(n), product) << n;
}

TEST(numbers, is_even) {
  // Mended: computed directly, so large numbers do not exhaust the stack.
  const std::vector<std::pair<int, bool>> rows = {
      {0, true}, {1, false}, {2, true}, {7, false}, {1000000, true}, {INT_MAX, false},
      {INT_MAX - 1, true}, {-1, false}, {-2, true}, {INT_MIN, true},
  };
  // The rows reach both ends of int, and negative odd and even numbers, so the parity must not
  // depend on the sign.
  for (const auto& [n, even] : rows) EXPECT_EQ(is_even(n), even) << n;
}

TEST(numbers, absolute_value) {
  const double infinity = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, double>> rows = {
      {2.5, 2.5}, {-2.5, 2.5}, {0.0, 0.0}, {-1e-300, 1e-300}, {-infinity, infinity},
  };
  // Negative infinity maps to positive infinity, and a tiny negative number keeps its magnitude.
  for (const auto& [x, magnitude] : rows) EXPECT_EQ(absolute_value(x), magnitude) << x;
  // NaN compares unequal to itself, so it is checked with isnan rather than in the table.
  EXPECT_TRUE(std::isnan(absolute_value(std::nan(""))));
}

TEST(vectors, all_equal) {
  struct row {
    std::vector<std::string> values;
    std::string text;
    bool equal;
  };
  const std::vector<row> rows = {
      {{}, "a", false},  // chosen: an empty vector has no element equal to the text
      {{}, "", false},
      {{"a"}, "a", true},
      {{"a", "a", "a"}, "a", true},
      {{"a", "b"}, "a", false},
      {{"b", "b"}, "a", false},
      {{"a", "a "}, "a", false},
      {{"A"}, "a", false},
  };
  // Comparison is exact: a trailing space or a change of case makes the vector unequal.
  for (const row& r : rows) EXPECT_EQ(all_equal(r.values, r.text), r.equal) << r.text;
}

TEST(vectors, membership) {
  const std::vector<int> numbers = {3, -1, 7};
  const std::vector<std::pair<int, bool>> int_rows = {{3, true}, {7, true}, {-1, true}, {1, false}, {0, false}};
  // Both membership routines get the same rows and must agree on every one.
  for (const auto& [x, found] : int_rows) {
    EXPECT_EQ(contains_int(x, numbers), found) << x;
    EXPECT_EQ(contains_int_2(x, numbers), found) << x;
  }
  EXPECT_FALSE(contains_int(0, {}));
  EXPECT_FALSE(contains_int_2(0, {}));

  const std::vector<std::string> names = {"Homo sapiens", "Pan", ""};
  const std::vector<std::pair<std::string, bool>> string_rows = {
      {"Pan", true}, {"", true}, {"Homo sapiens", true}, {"pan", false}, {"Homo", false}, {"Pan ", false},
  };
  // Only whole elements match, so the empty string is found because the list holds one, and "Homo"
  // is not.
  for (const auto& [text, found] : string_rows) EXPECT_EQ(contains_string(text, names), found) << text;
  EXPECT_FALSE(contains_string("", {}));
}

TEST(vectors, unique_names_and_erase_at) {
  using names = std::vector<std::string>;
  // Later duplicates are dropped and the first occurrences keep their order.
  EXPECT_EQ(unique_names({"b", "a", "b", "c", "a"}), (names{"b", "a", "c"}));
  EXPECT_EQ(unique_names({"x"}), (names{"x"}));
  EXPECT_EQ(unique_names({}), names{});
  EXPECT_EQ(unique_names({"A", "a", "A ", "A"}), (names{"A", "a", "A "}));

  const names abc = {"a", "b", "c"};
  const std::vector<std::pair<int, names>> rows = {
      {0, {"b", "c"}}, {1, {"a", "c"}}, {2, {"a", "b"}}, {3, abc}, {-1, abc}, {INT_MIN, abc}, {INT_MAX, abc},
  };
  // Any index outside 0..2, negative or past the end, returns the vector unchanged rather than
  // failing.
  for (const auto& [index, rest] : rows) EXPECT_EQ(erase_at(abc, index), rest) << index;
  EXPECT_EQ(erase_at({}, 0), names{});
}

TEST(printers, bytes) {
  struct row {
    const char* name;
    std::function<void()> body;
    std::string bytes;
  };
  // Holds 1 through 22, two full lines of eleven.
  std::vector<double> twenty_two(22);
  for (int i = 0; i < 22; ++i) twenty_two[i] = i + 1;
  // Every value is followed by a space. The width printer right-aligns each string in the width
  // and truncates none ("defg" keeps four columns). The double printer breaks the line after every
  // eleventh value and writes one more empty line when the count is a multiple of eleven, so
  // twelve values end without it.
  const std::vector<row> rows = {
      {"strings", [] { print_string_vector({"a", "bc"}); }, "a bc \r\n"},
      {"no_strings", [] { print_string_vector({}); }, "\r\n"},
      {"strings_in_width", [] { print_string_vector_width({"a", "bc", "defg"}, 3); }, "  a bcdefg\r\n"},
      {"width_zero", [] { print_string_vector_width({"a", "b"}, 0); }, "ab\r\n"},
      {"ints", [] { print_int_vector({1, -2, 30}); }, "1 -2 30 \r\n"},
      {"no_ints", [] { print_int_vector({}); }, "\r\n"},
      {"doubles", [] { print_double_vector({1.5, 1e-6, 1234567.0, 1.0 / 3}); }, "1.5 1e-006 1.23457e+006 0.333333 \r\n"},
      {"no_doubles", [] { print_double_vector({}); }, "\r\n"},
      {"eleven_doubles_then_an_empty_line", [] { print_double_vector({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}); },
       "1 2 3 4 5 6 7 8 9 10 11 \r\n\r\n"},
      {"twenty_two_doubles", [&] { print_double_vector(twenty_two); },
       "1 2 3 4 5 6 7 8 9 10 11 \r\n12 13 14 15 16 17 18 19 20 21 22 \r\n\r\n"},
      {"twelve_doubles", [&] { print_double_vector({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}); },
       "1 2 3 4 5 6 7 8 9 10 11 \r\n12 \r\n"},
      // The precision is set to 6 and stays so for later output.
      {"precision_stays_six",
       [] {
         // A precision of 3 is set first, so the six digits after the printer show that it sets
         // the precision itself.
         std::cout.precision(3);
         print_double_vector({3.14159265});
         std::cout << 2.718281828;
       },
       "3.14159 \r\n2.71828"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(console_out(r.body), r.bytes);
  }
}

TEST(printers, output_order_with_the_line_breaks_flushing) {
  // Each printer's line break flushes standard output, so text on standard error comes after it.
  const auto result = run_in_child([] {
    print_int_vector({1});
    std::cerr << "after";
  });
  EXPECT_EQ(result.out, "1 \r\n");
  EXPECT_EQ(result.err, "after");
}

const std::string bar = "\xB3";
// A space, the bar, 48 spaces and the bar: 51 characters, the frame's full width.
const std::string frame_blank = " " + bar + std::string(48, ' ') + bar;

TEST(banner, frame_and_widths) {
  const std::string out = console_out([] { print_banner("heartwood", "1.0", "2024-01-01"); });
  const std::vector<std::string> lines = lines_of(out);
  // Fifteen framed lines, top border to bottom border, then two empty lines.
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0], " \xDA" + std::string(48, '\xC4') + "\xBF");
  EXPECT_EQ(lines[1], frame_blank);
  // "heartwood" has 9 characters, leaving 39 of the 48 columns: 19 before it and 20 after.
  EXPECT_EQ(lines[2], " " + bar + std::string(19, ' ') + "heartwood" + std::string(20, ' ') + bar);
  EXPECT_EQ(lines[3], " " + bar + "            version 1.0 (2024-01-01)            " + bar);
  EXPECT_EQ(lines[4], frame_blank);
  // A rule of 16 characters centred in the 48 columns.
  EXPECT_EQ(lines[5], " " + bar + std::string(16, ' ') + std::string(16, '\xC4') + std::string(16, ' ') + bar);
  EXPECT_EQ(lines[6], frame_blank);
  EXPECT_EQ(lines[8], frame_blank);
  EXPECT_EQ(lines[13], frame_blank);
  EXPECT_EQ(lines[14], " \xC0" + std::string(48, '\xC4') + "\xD9");
  EXPECT_EQ(lines[15], "");
  EXPECT_EQ(lines[16], "");
  // The fixed lines: 48 characters of project text in the frame, naming no person or address.
  for (int i : {7, 9, 10, 11, 12}) {
    SCOPED_TRACE(i);
    ASSERT_EQ(lines[i].size(), 51u);
    EXPECT_EQ(lines[i].substr(0, 2), " " + bar);
    EXPECT_EQ(lines[i].substr(50), bar);
    EXPECT_NE(lines[i].substr(2, 48).find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(lines[i].find('@'), std::string::npos);
  }
}

TEST(banner, title_centring) {
  struct row {
    std::string title;
    int before, after;
  };
  // The space before the title is (48 - length) / 2 rounded down and the rest goes after: "Hello"
  // leaves 43, giving 21 and 22. A title of 48 or more characters gets no padding at all.
  const std::vector<row> rows = {
      {"", 24, 24},
      {"Hello", 21, 22},  // an odd title leans one column to the left
      {"Even", 22, 22},
      {"x", 23, 24},
      {std::string(47, 't'), 0, 1},
      {std::string(48, 't'), 0, 0},
      {std::string(49, 't'), 0, 0},  // wider than the frame: no spaces, a wider line
      {std::string(60, 't'), 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    const std::vector<std::string> lines = lines_of(console_out([&] { print_banner(r.title, "1", "2"); }));
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[2], " " + bar + std::string(r.before, ' ') + r.title + std::string(r.after, ' ') + bar);
  }
}

TEST(banner, version_line_fits_the_frame_only_for_thirteen_characters) {
  // The version line pads with a fixed 12 spaces on each side, so its width is 38 plus the lengths
  // of the version and date texts. A 3-character version and a 10-character date give 51, the
  // frame's width, while "1" and "x" give 40.
  const std::vector<std::pair<std::pair<std::string, std::string>, std::size_t>> rows = {
      {{"1.0", "2024-01-01"}, 51},
      {{"1", "x"}, 40},
      {{"10.0.1", "release candidate"}, 61},
  };
  for (const auto& [texts, width] : rows) {
    const std::vector<std::string> lines = lines_of(console_out([&] { print_banner("t", texts.first, texts.second); }));
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[3], " " + bar + "            version " + texts.first + " (" + texts.second + ")            " + bar);
    EXPECT_EQ(lines[3].size(), width);
  }
}

}  // namespace
}  // namespace heartwood
