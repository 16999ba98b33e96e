// The platform layer: text-mode console bytes, the report stream's ordering, the engine's
// number format and number reading, the two error forms, and the run time's rand.
#include "engine/error_reporting.h"
#include "engine/platform/console.h"
#include "engine/platform/crt_rand.h"
#include "engine/platform/number_format.h"
#include "process_runner.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace heartwood {
namespace {

using testing::run_in_child;

TEST(console, line_feeds_go_out_as_cr_lf_on_both_streams) {
  const auto result = run_in_child([] {
    std::cout << "one\ntwo" << std::endl << "name\r\nwith break" << '\n';
    std::cerr << "err\n" << "or" << std::endl;
  });
  EXPECT_EQ(result.out, "one\r\ntwo\r\nname\r\r\nwith break\r\n");
  EXPECT_EQ(result.err, "err\r\nor\r\n");
  EXPECT_EQ(result.status, 0);
}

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
  EXPECT_TRUE(std::isinf(*read_float_prefix("1e39")));
  for (const char* text : {"x", ".", "-", "", "inf", "nan", "e5", " ", "+-1"})
    EXPECT_FALSE(read_float_prefix(text).has_value()) << text;
  EXPECT_EQ(read_double_prefix("0.1").value(), 0.1);
  EXPECT_EQ(read_int_prefix(" +12x").value(), 12);
  EXPECT_EQ(read_int_prefix("99999999999").value(), 2147483647);
  EXPECT_FALSE(read_int_prefix("- 1").has_value());
}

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
    report_error(std::string("bad\0hidden", 10), "fix it", false);
    std::cout << "went on" << std::endl;
  });
  EXPECT_EQ(goes_on.err, "ERROR: bad ACTION: fix it\r\n");
  EXPECT_EQ(goes_on.out, "went on\r\n");
  EXPECT_EQ(goes_on.status, 0);
  const auto stops = run_in_child([] {
    report_error("message", "remedy", true);
    std::cout << "never" << std::endl;
  });
  EXPECT_EQ(stops.err, "ERROR: message ACTION: remedy\r\n");
  EXPECT_EQ(stops.out, "");
  EXPECT_EQ(stops.status, 1);
}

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
