// The shared analysis-of-variance table: its bytes, its degrees-of-freedom cells, when P is
// computed, and the precision it inherits.
#include "statistics/anova_table.h"

#include "engine/error_reporting.h"
#include "engine/platform/console.h"
#include "console_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>

namespace heartwood {
namespace {

using testing::crlf;
using testing::fatal_text;
using testing::run_in_child;

constexpr const char* rule = "____________________________________________________\n";
constexpr const char* heads = "Source   df          SS          MS       F (P)\n";

anova_cells regression_cells() {
  return {.model_df = 1, .model_ss = 3.6, .model_ms = 3.6, .f = 4.5, .error_df = 3, .error_ss = 2.4,
          .error_ms = 0.8, .total_df = 4, .total_ss = 6};
}

TEST(AnovaTable, HeadersAreFiftyTwoCharacters) {
  for (std::string_view header : {regression_anova_header, phylo_regression_anova_header, one_way_anova_header,
                                  phylo_one_way_anova_header})
    EXPECT_EQ(header.size(), 52u) << header;
  EXPECT_EQ(std::string_view(rule).size(), 53u);
  EXPECT_EQ(std::string_view(heads).size(), 48u);
}

TEST(AnovaTable, RegressionTableBytes) {
  const auto result = run_in_child([] {
    report_stream() << std::setprecision(6);
    const float p = print_anova_table(regression_anova_header, "Regression", regression_cells());
    std::cout << "P=" << p << std::endl;
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, crlf(std::string(regression_anova_header) + "\n\n" + heads + rule + "\n" +
                             "Regression   1         3.6         3.6         4.5\n"
                             "Error    3         2.4         0.8   (0.124027)\n"
                             "Total    4           6\n" +
                             rule + "P=0.124027\n"));
  EXPECT_EQ(result.err, "");
}

// Unsigned cells below zero come out as 4294967295 and push the row to the right; signed ones
// keep their sign; P comes from the caller's function.
TEST(AnovaTable, DegreesOfFreedomAndCallerProbability) {
  const auto result = run_in_child([] {
    report_stream() << std::setprecision(6);
    const anova_cells cells{.model_df = std::uint32_t{0} - 1u, .model_ss = 123456789.0, .model_ms = -0.5,
                            .f = 1e-7, .error_df = std::int32_t{-1}, .error_ss = 0, .error_ms = 2.5e10,
                            .total_df = std::uint32_t{7}, .total_ss = 42};
    print_anova_table(one_way_anova_header, "Model ", cells, [] { return 0.5f; });
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, crlf(std::string(one_way_anova_header) + "\n\n" + heads + rule + "\n" +
                             "Model 42949672951.23457e+008        -0.5      1e-007\n"
                             "Error   -1           0    2.5e+010   (     0.5)\n"
                             "Total    7          42\n" +
                             rule));
}

TEST(AnovaTable, SignedAndUnsignedCellsForTheTail) {
  const anova_df unsigned_zero_minus_one = std::uint32_t{0} - 1u;
  EXPECT_EQ(unsigned_zero_minus_one.value(), 4294967295);
  EXPECT_EQ(unsigned_zero_minus_one.as_int32(), -1);
  const anova_df signed_minus_one = std::int32_t{-1};
  EXPECT_EQ(signed_minus_one.value(), -1);
}

// P is computed after the model row is out and before the error row starts, so a fatal error
// in the tail leaves the output ending after the model row.
TEST(AnovaTable, FailingProbabilityStopsAfterTheModelRow) {
  const auto result = run_in_child([] {
    report_stream() << std::setprecision(6);
    anova_cells cells = regression_cells();
    cells.f = -2;  // a negative F takes betai outside [0, 1]
    print_anova_table(regression_anova_header, "Regression", cells);
  });
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, crlf(std::string(regression_anova_header) + "\n\n" + heads + rule + "\n" +
                             "Regression   1         3.6         3.6          -2\n"));
  EXPECT_EQ(result.err, fatal_text("Bad x in routine betai function"));
}

TEST(AnovaTable, DefaultProbabilityIsTheFTail) {
  testing::stream_capture capture(report_stream());
  const anova_cells cells{.model_df = std::uint32_t{2}, .model_ss = 42.375, .model_ms = 21.1875, .f = 14.125,
                          .error_df = std::uint32_t{5}, .error_ss = 7.5, .error_ms = 1.5, .total_df = 7,
                          .total_ss = 49.875};
  const float p = print_anova_table(one_way_anova_header, "Model ", cells);
  // With two numerator degrees of freedom the tail is (dfE/(dfE + 2F))^(dfE/2).
  EXPECT_NEAR(p, std::pow(5 / 33.25, 2.5), 1e-8);
  EXPECT_NE(capture.text().find("Error    5         7.5         1.5   (0.00876892)\n"), std::string::npos)
      << capture.text();
}

// The table sets no precision of its own: it writes with what the stream holds and leaves it.
TEST(AnovaTable, UsesAndKeepsTheStreamPrecision) {
  const auto result = run_in_child([] {
    report_stream() << std::setprecision(5) << "__________________________(phylo_corrected)";
    print_anova_table("__ANOVA__", "Regression",
                      {.model_df = 1, .model_ss = 6.4, .model_ms = 6.4, .f = 16.0 / 3, .error_df = 3,
                       .error_ss = 3.6, .error_ms = 1.2, .total_df = 4, .total_ss = 10});
    report_stream() << 2.0 / 3 << std::endl;
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, crlf(std::string(phylo_regression_anova_header) + "\n\n" + heads + rule + "\n" +
                             "Regression   1         6.4         6.4      5.3333\n"
                             "Error    3         3.6         1.2   ( 0.10409)\n"
                             "Total    4          10\n" +
                             rule + "0.66667\n"));
}

}  // namespace
}  // namespace heartwood
