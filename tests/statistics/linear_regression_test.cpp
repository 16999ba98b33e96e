// The linear regression and its vector variant: report bytes, records, the precision they
// inherit, and how singular designs and two points end.
#include "statistics/linear_regression.h"

#include <newmat/newmat.h>

#include "engine/platform/console.h"
#include "console_text.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <string>
#include <vector>

namespace heartwood {
namespace {

using testing::crlf;
using testing::fatal_text;
using testing::run_in_child;
using testing::stream_capture;

constexpr double five_x[] = {1, 2, 3, 4, 5};
constexpr double five_y[] = {2, 4, 5, 4, 5};

const std::string table_top =
    "_____________________________________________ANOVA__\n"
    "\n"
    "Source   df          SS          MS       F (P)\n"
    "____________________________________________________\n"
    "\n";
const std::string table_rows =
    "Regression   1         3.6         3.6         4.5\n"
    "Error    3         2.4         0.8   (0.124027)\n"
    "Total    4           6\n"
    "____________________________________________________\n";

TEST(LinearRegression, ReportBytes) {
  const auto result = run_in_child([] {
    report_stream() << std::setprecision(6);
    linear_regression(five_x, five_y, 5);
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, crlf("correction = 80 20.000000 \n"
                             "\n" +
                             table_top + table_rows +
                             "N=5, Rp=0.774597, R=0.774597, R\xFD=0.6, R\xFD(adj)=0.466667\n"
                             "y = 2.2(0.938083) + 0.6(0.282843)x\n"
                             "\n"));
  EXPECT_EQ(result.err, "");
}

TEST(LinearRegression, Record) {
  stream_capture capture(report_stream());
  const regression_result r = linear_regression(five_x, five_y, 5);
  EXPECT_NEAR(r.pearson_r, 0.7745966692, 1e-9);
  EXPECT_NEAR(r.r_squared, 0.6, 1e-12);
  EXPECT_NEAR(r.mse, 0.8, 1e-12);
  EXPECT_EQ(r.df, 4);
  EXPECT_NEAR(r.p, 0.124027, 1e-6);
  EXPECT_EQ(static_cast<double>(static_cast<float>(r.p)), r.p);
  EXPECT_NEAR(r.a, 2.2, 1e-12);
  EXPECT_NEAR(r.a_se, 0.9380831520, 1e-9);
  EXPECT_NEAR(r.b, 0.6, 1e-12);
  EXPECT_NEAR(r.b_se, 0.2828427125, 1e-9);
  EXPECT_EQ(r.n, 5);
  EXPECT_EQ(r.mse_over_sst, 0.0);  // no value of its own: set to 0
}

// Lines of the report, without their CR LF.
std::vector<std::string> report_lines(const std::function<void()>& body) {
  const auto result = run_in_child(body);
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  for (auto end = result.out.find("\r\n"); end != std::string::npos; end = result.out.find("\r\n", start)) {
    lines.push_back(result.out.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(LinearRegression, NegativeSlope) {
  const auto lines = report_lines([] {
    report_stream() << std::setprecision(6);
    const double x[] = {1, 2, 3, 4};
    const double y[] = {4, 3, 3, 1};
    linear_regression(x, y, 4);
  });
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[11], "N=4, Rp=-0.923381, R=0.923381, R\xFD=0.852632, R\xFD(adj)=0.778947");
  EXPECT_EQ(lines[12], "y = 5(0.724569) + -0.9(0.264575)x");
  EXPECT_EQ(lines[13], "");
}

TEST(LinearRegression, NegativeAdjustedRSquaredPrintsAsZero) {
  const auto lines = report_lines([] {
    report_stream() << std::setprecision(6);
    const double x[] = {1, 2, 3, 4};
    const double y[] = {1, 2, 1, 2};
    linear_regression(x, y, 4);
  });
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[7], "Regression   1         0.2         0.2         0.5");
  EXPECT_EQ(lines[8], "Error    2         0.8         0.4   (0.552786)");
  EXPECT_EQ(lines[11], "N=4, Rp=0.447214, R=0.447214, R\xFD=0.2, R\xFD(adj)=0");
}

// A precision set by an earlier report carries over into every number, the matrix element of
// the correction line included, and stays set afterwards.
TEST(LinearRegression, InheritsTheStreamPrecision) {
  const auto result = run_in_child([] {
    report_stream() << std::setprecision(5);
    linear_regression(five_x, five_y, 5);
    report_stream() << 2.0 / 3 << std::endl;
  });
  EXPECT_EQ(result.out, crlf("correction = 80 20.00000 \n"
                             "\n" +
                             table_top +
                             "Regression   1         3.6         3.6         4.5\n"
                             "Error    3         2.4         0.8   ( 0.12403)\n"
                             "Total    4           6\n"
                             "____________________________________________________\n"
                             "N=5, Rp=0.7746, R=0.7746, R\xFD=0.6, R\xFD(adj)=0.46667\n"
                             "y = 2.2(0.93808) + 0.6(0.28284)x\n"
                             "\n"
                             "0.66667\n"));
}

// A design that the matrix library finds singular throws before anything is printed.
TEST(LinearRegression, SingularDesignThrowsBeforePrinting) {
  const double equal_x[] = {3, 3, 3, 3};
  const double y[] = {1, 2, 3, 4};
  for (int n : {4, 1, 0}) {
    stream_capture capture(report_stream());
    EXPECT_THROW(linear_regression(equal_x, y, n), NEWMAT::SingularException) << n;
    EXPECT_EQ(capture.text(), "") << n;
    EXPECT_THROW(linear_regression_vec({3, 3, 3, 3}, {1, 2, 3, 4}, n), NEWMAT::SingularException) << n;
    EXPECT_EQ(capture.text(), "") << n;
  }
}

// Two points leave no error degrees of freedom: the report stops after the model row when the
// tail finds x not a number.
TEST(LinearRegression, TwoPointsEndInTheTail) {
  const auto result = run_in_child([] {
    report_stream() << std::setprecision(6);
    const double x[] = {1, 2};
    const double y[] = {3, 5};
    linear_regression(x, y, 2);
  });
  EXPECT_EQ(result.status, 1);
  ASSERT_GT(result.out.size(), 0u);
  const std::string correction = crlf("correction = 32 8.000000 \n\n");
  EXPECT_EQ(result.out.substr(0, correction.size()), correction);
  // The last line written is the model row.
  const auto model_row = result.out.rfind("\r\nRegression   1 ");
  ASSERT_NE(model_row, std::string::npos);
  EXPECT_EQ(result.out.find("\r\n", model_row + 2), result.out.size() - 2);
  EXPECT_EQ(result.err, fatal_text("Bad x in routine betai function"));
}

// A constant y leaves nothing to explain: F is 0/0 and the tail ends the engine after the
// model row, as with two points.
TEST(LinearRegression, ConstantYEndsInTheTail) {
  for (double level : {5.0, 0.1}) {
    const auto result = run_in_child([level] {
      const double y[] = {level, level, level, level, level};
      linear_regression(five_x, y, 5);
    });
    EXPECT_EQ(result.status, 1) << level;
    EXPECT_EQ(result.out.find("Error"), std::string::npos) << level;
    EXPECT_EQ(result.err, fatal_text("Bad x in routine betai function")) << level;
  }
}

// The vector variant prints the same table with real cells, Rp as 0 and the intercept alone
// on its last line; its record is linear_regression's with pearson_r 0.
TEST(LinearRegressionVec, ReportBytes) {
  const auto result = run_in_child([] {
    report_stream() << std::setprecision(6);
    linear_regression_vec({1, 2, 3, 4, 5, 99}, {2, 4, 5, 4, 5, -99}, 5);
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, crlf(table_top + table_rows +
                             "N=5, Rp=0, R=0.774597, R\xFD=0.6, R\xFD(adj)=0.466667\n"
                             "y = 2.2\n"));
}

// Small inputs whose truncated sums of squares used to divide by zero give real cells.
TEST(LinearRegressionVec, SmallSumsOfSquares) {
  const auto lines = report_lines([] {
    report_stream() << std::setprecision(6);
    linear_regression_vec({1, 2, 3, 4}, {0.1, 0.2, 0.1, 0.2}, 4);
  });
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[5], "Regression   1       0.002       0.002         0.5");
  EXPECT_EQ(lines[6], "Error    2       0.008       0.004   (0.552786)");
}

TEST(LinearRegressionVec, RecordMatchesLinearRegression) {
  stream_capture capture(report_stream());
  const regression_result full = linear_regression(five_x, five_y, 5);
  const regression_result vec = linear_regression_vec({1, 2, 3, 4, 5}, {2, 4, 5, 4, 5}, 5);
  EXPECT_EQ(vec.pearson_r, 0.0);
  EXPECT_EQ(vec.r_squared, full.r_squared);
  EXPECT_EQ(vec.mse, full.mse);
  EXPECT_EQ(vec.df, full.df);
  EXPECT_EQ(vec.p, full.p);
  EXPECT_EQ(vec.a, full.a);
  EXPECT_EQ(vec.a_se, full.a_se);
  EXPECT_EQ(vec.b, full.b);
  EXPECT_EQ(vec.b_se, full.b_se);
  EXPECT_EQ(vec.n, full.n);
  EXPECT_EQ(vec.mse_over_sst, 0.0);
}

TEST(LinearRegressionVec, CountBeyondTheData) {
  for (int n : {6, -1}) {
    const auto result = run_in_child([n] { linear_regression_vec({1, 2, 3, 4, 5}, {2, 4, 5, 4, 5, 6}, n); });
    EXPECT_EQ(result.status, 1) << n;
    EXPECT_EQ(result.err, fatal_text("n must lie between 0 and the number of values in linear_regression_vec")) << n;
    EXPECT_EQ(result.out, "") << n;
  }
}

}  // namespace
}  // namespace heartwood
