// The platform layer: text-mode console bytes, the report stream's ordering, the engine's
// number format and number reading, the two error forms, and the run time's rand.
#include "engine/error_reporting.h"
#include "engine/platform/console.h"
#include "engine/platform/crt_rand.h"
#include "engine/platform/number_format.h"
#include "process_runner.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace heartwood {
namespace {

using testing::run_in_child;

// Each "\n" becomes "\r\n", even one already preceded by "\r", so "name\r\nwith break" arrives
// with "\r\r\n".
TEST(console, line_feeds_go_out_as_cr_lf_on_both_streams) {
  const auto result = run_in_child([] {
    std::cout << "one\ntwo" << std::endl << "name\r\nwith break" << '\n';
    std::cerr << "err\n" << "or" << std::endl;
  });
  EXPECT_EQ(result.out, "one\r\ntwo\r\nname\r\r\nwith break\r\n");
  EXPECT_EQ(result.err, "err\r\nor\r\n");
  EXPECT_EQ(result.status, 0);
}

// Trace: "one" waits in cout's buffer while report_stream flushes "two\r\n" first; cout's endl
// then writes "onethree\r\n"; "four" is flushed; "five" and "six" leave only at exit, cout first.
TEST(console, streams_reach_standard_output_in_the_order_of_their_flushes) {
  const auto result = run_in_child([] {
    std::cout << "one";
    report_stream() << "two" << std::endl;
    std::cout << "three" << std::endl;
    report_stream() << "four" << std::flush;
    std::cout << "five";
    report_stream() << "six";
    // At a normal exit standard output is flushed first, then the report stream.
  });
  EXPECT_EQ(result.out, "two\r\nonethree\r\nfourfivesix");
}

TEST(console, standard_error_flushes_standard_output_first) {
  const auto result = run_in_child([] {
    // With both streams on one pipe, "pending" must come out before "error", so writing to cerr
    // flushes cout; "after" leaves at exit.
    dup2(1, 2);  // one pipe for both, so the order shows
    std::cout << "pending";
    std::cerr << "error";
    std::cout << "after";
  });
  EXPECT_EQ(result.out, "pendingerrorafter");
}

TEST(console, every_stream_waits_for_a_full_nonblocking_pipe) {
  // Mended: a write that met a full non-blocking pipe gave up, and the rest never arrived.
  const std::string block(100000, 'x');
  testing::program_setting slow;
  slow.output = testing::output_target::slow_nonblocking_pipe;
  // Each stream writes 100000 bytes into a slowly drained pipe; all three blocks must arrive whole
  // and in order, with exit status 0.
  const auto result = run_in_child(
      [&] {
        dup2(1, 2);  // standard error on the same non-blocking pipe
        std::cout << block << std::endl;
        report_stream() << block << std::endl;
        std::cerr << block << std::endl;
      },
      slow);
  EXPECT_EQ(result.out, block + "\r\n" + block + "\r\n" + block + "\r\n");
  EXPECT_EQ(result.status, 0);
}

// Checks that the engine format keeps width, left and internal padding, fixed, scientific,
// uppercase and showpoint; only exponents change, widened to three digits, so 1e100 stays "1e+100"
// and precision 0 counts as one digit, giving "2" for 2.5.
TEST(console, stream_numbers_have_three_digit_exponents) {
  std::ostringstream text;
  imbue_engine_format(text);
  text << 1e-6 << ' ' << 1234567.0 << ' ' << 0.5f << ' ' << 1e100 << ' ' << std::setw(10) << 1.5 << '|'
       << std::left << std::setw(8) << 2.5 << '|' << std::internal << std::setw(8) << -2.5 << '|' << std::right
       << std::scientific << std::setprecision(3) << 1234.5678 << ' ' << std::fixed << 1234.5678 << ' '
       << std::uppercase << std::scientific << 1e-10 << ' ' << std::nouppercase << std::defaultfloat
       << std::setprecision(6) << std::showpoint << 2.0 << ' ' << std::noshowpoint << std::setprecision(0)
       << 2.5 << ' ' << 42 << ' ' << -7L;
  EXPECT_EQ(text.str(),
            "1e-006 1.23457e+006 0.5 1e+100        1.5|2.5     |-    2.5|1.235e+003 1234.568 1.000E-010 2.00000 2 42 -7");
}

// An exponent without digits is dropped ("1e" reads 1), "0x10" reads only "0", leading blanks are
// skipped, "1e-45" rounds to the smallest subnormal, and the sign of "-0" survives, hence the
// signbit check.
TEST(number_reading, takes_the_longest_decimal_prefix) {
  const std::pair<const char*, float> readable[] = {
      {"1e", 1.0f},      {"2.5E+", 2.5f},  {"  -3", -3.0f},  {".5", 0.5f},     {"5.", 5.0f},
      {"+.5e1x", 5.0f},  {"0x10", 0.0f},   {"0.1", 0.1f},    {"1e-45", FLT_TRUE_MIN},
      {"3.4028235e38", FLT_MAX}, {"\t\r\n7", 7.0f}, {"1.5e-3abc", 0.0015f}, {"-0", -0.0f}};
  for (const auto& [text, value] : readable) {
    const auto read = read_float_prefix(text);
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_EQ(*read, value) << text;
    EXPECT_EQ(std::signbit(*read), std::signbit(value)) << text;
  }
  // Overflow gives infinity, not an empty result.
  EXPECT_TRUE(std::isinf(*read_float_prefix("1e39")));
  // No digit before the exponent or after the sign means no value; "inf" and "nan" are not read.
  for (const char* text : {"x", ".", "-", "", "inf", "nan", "e5", " ", "+-1"})
    EXPECT_FALSE(read_float_prefix(text).has_value()) << text;
  EXPECT_EQ(read_double_prefix("0.1").value(), 0.1);
  EXPECT_EQ(read_int_prefix(" +12x").value(), 12);
  // Integer reading clamps at the int maximum instead of failing.
  EXPECT_EQ(read_int_prefix("99999999999").value(), 2147483647);
  EXPECT_FALSE(read_int_prefix("- 1").has_value());
}

// Texts a reader meets: lengths as writers print them, float and double values in several
// formats, long and odd digit strings, blanks, signs and trailing text.
std::vector<std::string> number_texts(std::uint32_t seed, int count) {
  std::mt19937 engine(seed);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine); };
  // Fixed texts near float limits: around 2^24, the overflow and subnormal edges, very long digit
  // strings and signed zeros.
  std::vector<std::string> texts = {"16777216", "16777217", "16777215", "0.000000000123", "1e10", "1e11",
                                    "1e-10", "1e-11", "3.4028236e38", "1.17549435e-38", "1.4e-45", "7e-46",
                                    "00000000000000000000001.5", "0.00000000000000000000000000001",
                                    "123456789012345678901234567890", "1.00000005960464477539062500001",
                                    "1.000000059604644775390625", "-0.0", "+0", "  +1.5", "9999999e10"};
  char buffer[64];
  for (int i = 0; i < count; ++i) {
    std::string text;
    switch (pick(0, 4)) {
      // Random bits taken as a float; non-finite patterns become 1.5, and 6 to 9 significant
      // digits are printed.
      case 0: {  // a float's bits, written with 6 to 9 digits
        std::uint32_t bits = static_cast<std::uint32_t>(engine());
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) value = 1.5f;
        std::snprintf(buffer, sizeof buffer, "%.*g", pick(6, 9), static_cast<double>(value));
        text = buffer;
        break;
      }
      case 1: {  // a double near a float tie
        // low has a 24-bit significand; adding low times 2^-24 moves it by at least half and less
        // than one unit in its last place, and printing 8 to 17 digits rounds that sum to either
        // side of the halfway point.
        const float low = std::ldexp(static_cast<float>(pick(1 << 23, (1 << 24) - 1)), pick(-40, 40));
        const double tie = static_cast<double>(low) + std::ldexp(static_cast<double>(low), -24);
        std::snprintf(buffer, sizeof buffer, "%.*g", pick(8, 17), tie);
        text = buffer;
        break;
      }
      // Both digit runs may be empty, so texts such as "", "." or "e5" also arise and test the
      // empty result.
      default: {  // digits, a point and an exponent put together at random
        for (int d = pick(0, 12); d > 0; --d) text += static_cast<char>('0' + pick(0, 9));
        if (pick(0, 1)) text += '.';
        for (int d = pick(0, 12); d > 0; --d) text += static_cast<char>('0' + pick(0, 9));
        if (pick(0, 2) == 0) text += "e" + std::string(pick(0, 1) ? "-" : "") + std::to_string(pick(0, 50));
        break;
      }
    }
    // Optional sign, leading blanks and a trailing "x" or "e" check that only the prefix is read.
    if (pick(0, 5) == 0) text.insert(0, pick(0, 1) ? "-" : "+");
    if (pick(0, 7) == 0) text.insert(0, " \t");
    if (pick(0, 5) == 0) text += pick(0, 1) ? "x" : "e";
    texts.push_back(text);
  }
  return texts;
}

// Bits are compared through memcpy so that -0 against 0 also counts as a mismatch, and both
// readers must agree on when there is no value.
TEST(number_reading, float_reading_matches_strtof_bit_for_bit) {
  for (const std::string& text : number_texts(7, 100000)) {
    const auto fast = read_float_prefix(text);
    const auto reference = read_float_prefix_stepwise(text);
    ASSERT_EQ(fast.has_value(), reference.has_value()) << text;
    if (!fast) continue;
    std::uint32_t fast_bits, reference_bits;
    std::memcpy(&fast_bits, &*fast, sizeof fast_bits);
    std::memcpy(&reference_bits, &*reference, sizeof reference_bits);
    ASSERT_EQ(fast_bits, reference_bits) << text;
  }
}

// printf's general format in the C locale with the exponent widened to three digits.
std::string printf_general(double x, int precision) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%.*g", precision, x);
  std::string text = buffer;
  widen_exponent(text);
  return text;
}

// Fixed values sit on rounding boundaries (999999.5 switches to exponent form at precision 6) and
// at the double extremes; random bit patterns add doubles and widened floats.
TEST(number_text, general_format_matches_printf) {
  std::mt19937_64 engine(11);
  std::vector<double> values = {0.0, -0.0, 999999.5, 9999995, 1234565, 0.1234565, 1e-5, 9.999995e-5,
                                0.0001, 99999.95, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                                1e25, 1e26, 9.9999949999999e-15, 1e-15, 0.5, 2.5, 1e22, 123456789};
  for (int i = 0; i < 30000; ++i) {
    const std::uint64_t bits = engine();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    if (std::isfinite(any)) values.push_back(any);
    float f;
    const auto low = static_cast<std::uint32_t>(bits);
    std::memcpy(&f, &low, sizeof f);
    if (std::isfinite(f)) values.push_back(static_cast<double>(f));
    // Lengths as the reader stores them, and sums of two as the pruning makes them.
    const int digits = static_cast<int>(bits % 7) + 1;
    const double decimal = static_cast<double>(bits % 10000000) / std::pow(10.0, digits);
    values.push_back(static_cast<double>(static_cast<float>(decimal)));
    values.push_back(static_cast<double>(static_cast<float>(decimal)) + static_cast<double>(f) * 1e-30);
    values.push_back(static_cast<double>(static_cast<float>(decimal)) +
                     static_cast<double>(static_cast<float>(static_cast<double>(bits >> 40) / 1e6)));
  }
  for (double x : values)
    for (int precision : {6, 1, 2, 3, 7, 9, 10, 17}) {
      ASSERT_EQ(format_general(x, precision), printf_general(x, precision)) << x << " precision " << precision;
      // append_general is checked only at precision 6 and must add to text already in the string.
      if (precision != 6) continue;
      std::string appended = "(";
      append_general(appended, x);
      ASSERT_EQ(appended, "(" + printf_general(x, 6));
    }
}

// An empty message still gives three lines, the middle one empty; output written before the call
// is flushed at the exit.
TEST(error_forms, run_time_error_writes_three_lines_and_exits_with_1) {
  const auto result = run_in_child([] {
    std::cout << "before";
    report_stream() << "report";
    run_time_error("");
  });
  EXPECT_EQ(result.err, "Run-time error...\r\n\r\n...now exiting to system...\r\n");
  EXPECT_EQ(result.out, "beforereport");  // the normal exit flushes buffered output
  EXPECT_EQ(result.status, 1);
}

TEST(error_forms, report_error_returns_unless_told_to_exit) {
  const auto goes_on = run_in_child([] {
    // The message holds a NUL at byte 3 of its 10; only "bad" appears, so the message ends at the
    // NUL.
    report_error(std::string("bad\0hidden", 10), "fix it", false);
    std::cout << "went on" << std::endl;
  });
  EXPECT_EQ(goes_on.err, "ERROR: bad ACTION: fix it\r\n");
  EXPECT_EQ(goes_on.out, "went on\r\n");
  EXPECT_EQ(goes_on.status, 0);
  const auto stops = run_in_child([] {
    // With the exit flag set, nothing after the call runs and the status is 1.
    report_error("message", "remedy", true);
    std::cout << "never" << std::endl;
  });
  EXPECT_EQ(stops.err, "ERROR: message ACTION: remedy\r\n");
  EXPECT_EQ(stops.out, "");
  EXPECT_EQ(stops.status, 1);
}

// A fresh child shows the sequence from the start state; crt_rand_reset must return to it, 100000
// draws must reach crt_rand_max, and the final reset leaves the state as found.
TEST(crt_rand, is_the_run_time_generator_from_state_one) {
  const auto result = run_in_child([] {
    for (int i = 0; i < 4; ++i) std::cout << crt_rand() << ' ';
  });
  EXPECT_EQ(result.out, "41 18467 6334 26500 ");
  crt_rand_reset();
  EXPECT_EQ(crt_rand(), 41);
  int largest = 0;
  for (int i = 0; i < 100000; ++i) largest = std::max(largest, crt_rand());
  EXPECT_EQ(largest, crt_rand_max);
  crt_rand_reset();
}

}  // namespace
}  // namespace heartwood
