// Moments, mean and variance, the two-sample t test and the bias-corrected bootstrap interval.
#include "statistics/descriptive.h"
#include "statistics/distributions.h"

#include "engine/platform/console.h"
#include "console_text.h"
#include "stepwise_gamma_beta.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <iostream>
#include <limits>
#include <vector>

namespace heartwood {
namespace {

using testing::crlf;
using testing::fatal_text;
using testing::run_in_child;
using testing::stream_capture;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(Moment, PrintsOneLineOnStandardOutput) {
  const auto result = run_in_child([] { moment({1, 2, 3, 4, 10}); });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            crlf("mean = 4, SD = 3.53553, variance = 12.5, skewness = 0.814587, kurtosis = -1.21568, N = 5\n"));
  EXPECT_EQ(result.err, "");
}

TEST(Moment, Record) {
  stream_capture capture(std::cout);
  const moments m = moment({1, 2, 3, 4, 10});
  EXPECT_EQ(m.n, 5);
  EXPECT_DOUBLE_EQ(m.mean, 4);
  EXPECT_DOUBLE_EQ(m.variance, 12.5);
  EXPECT_DOUBLE_EQ(m.sd, std::sqrt(12.5));
  EXPECT_DOUBLE_EQ(m.average_deviation, 2.4);
  // Σd³ = 180 and Σd⁴ = 1394 for the deviations −3, −2, −1, 0, 6.
  EXPECT_DOUBLE_EQ(m.skewness, 180 / (5 * 12.5 * std::sqrt(12.5)));
  EXPECT_DOUBLE_EQ(m.kurtosis, 1394 / (5 * 12.5 * 12.5) - 3);
  EXPECT_EQ(capture.text().substr(0, 9), "mean = 4,");
}

// The variance subtracts the rounding residue of the mean (the sum of the deviations, squared,
// over n) from the sum of squared deviations; with a large offset that residue shows.
TEST(Moment, CorrectedTwoPassVariance) {
  const std::vector<double> values = {1e8 + 0.1, 1e8 + 0.2, 1e8 + 0.7};
  const double n = 3;
  const double mean = (values[0] + values[1] + values[2]) / n;
  double ep = 0;
  double squares = 0;
  double cubes = 0;
  double fourths = 0;
  for (double value : values) {
    const double d = value - mean;
    ep += d;
    squares += d * d;
    cubes += d * d * d;
    fourths += d * d * d * d;
  }
  ASSERT_NE(ep, 0.0);
  const double variance = (squares - ep * ep / n) / (n - 1);
  ASSERT_NE(variance, squares / (n - 1));
  const double sd = std::sqrt(variance);

  stream_capture capture(std::cout);
  const moments m = moment(values);
  EXPECT_EQ(m.mean, mean);
  EXPECT_EQ(m.variance, variance);
  EXPECT_EQ(m.sd, sd);
  EXPECT_EQ(m.skewness, cubes / (n * variance * sd));
  EXPECT_EQ(m.kurtosis, fourths / (n * variance * variance) - 3);
}

TEST(MeanAndVariance, Values) {
  EXPECT_DOUBLE_EQ(sample_mean({2, 4, 9}), 5);
  EXPECT_DOUBLE_EQ(sample_variance({2, 4, 9}), 13);
  EXPECT_DOUBLE_EQ(sample_mean({-1.5}), -1.5);
  // One value: the divisor is 0 and the variance is not a number, as the t test expects.
  EXPECT_TRUE(std::isnan(sample_variance({7})));
}

TEST(TTest, PrintsOnTheReportStream) {
  const auto result = run_in_child([] {
    report_stream() << std::setprecision(6);
    two_sample_t_test({1, 2, 3, 4, 5}, {3, 4, 5, 6, 7, 8});
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, crlf("t = -2.36189, d.f. = 9, p = 0.0424698\n"));
}

TEST(TTest, Records) {
  stream_capture capture(report_stream());
  struct case_row {
    std::vector<double> first;
    std::vector<double> second;
    double t;
    double p;
    int df;
  };
  const std::vector<case_row> cases = {
      {{1, 2, 3, 4, 5}, {3, 4, 5, 6, 7, 8}, -2.5 / std::sqrt(11.0 / 30 * 27.5 / 9), 0.04247, 9},
      {{1, 2, 3}, {0, 2, 4}, 0, 1, 4},       // equal means, positive variance
      {{1, 1, 1}, {2, 2}, -infinity, 0, 3},  // different means, no variance
  };
  for (const case_row& row : cases) {
    const t_test_result r = two_sample_t_test(row.first, row.second);
    EXPECT_DOUBLE_EQ(r.t, row.t);
    EXPECT_NEAR(r.p, row.p, 1e-5);
    EXPECT_EQ(r.df, row.df);
    // p is the single-precision tail widened to double.
    EXPECT_EQ(static_cast<double>(static_cast<float>(r.p)), r.p);
  }
}

// Large samples: 50,000 values each, where the single-precision continued fraction runs out of
// rounds (an end of the engine before), get the tail of Student's t with 99,998 d.f.
TEST(TTest, LargeSamples) {
  std::vector<double> first(50000), second(50000);
  for (int i = 0; i < 50000; ++i) {
    first[i] = (i % 100) * 0.01;
    second[i] = (i % 100) * 0.01 + 0.00365;
  }
  const auto child = run_in_child([&] { two_sample_t_test(first, second); });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.err, "");
  stream_capture capture(report_stream());
  const t_test_result r = two_sample_t_test(first, second);
  EXPECT_EQ(r.df, 99998);
  EXPECT_NEAR(r.t, -2.0, 0.01);
  // The single-precision steps run out of rounds here.
  EXPECT_TRUE(std::isnan(testing::stepwise_gamma_beta<float>::betai(
      static_cast<float>(0.5 * r.df), 0.5f, static_cast<float>(r.df / (r.df + r.t * r.t)))));
  const double expected = 2 * tprob(-std::fabs(r.t), r.df);  // the series, summed in full at this d.f.
  EXPECT_NEAR(r.p, expected, 1e-6 * expected);
  EXPECT_EQ(static_cast<double>(static_cast<float>(r.p)), r.p);
}

// 30,000 values each: the single-precision tail, whose float rounding of x = df/(df + t²) and
// of ln Γ adds up to a 1 per cent error at 59,998 d.f. (0.13211 for 0.13356), gives way to the
// double-precision one. The reference is R's two-sided tail of Student's t for the same samples.
TEST(TTest, ThirtyThousandEachGetsAnAccurateP) {
  std::vector<double> first(30000), second(30000);
  for (int i = 0; i < 30000; ++i) {
    first[i] = (i % 100) * 0.01;
    second[i] = (i % 100) * 0.01 + 0.003536;
  }
  stream_capture capture(report_stream());
  const t_test_result r = two_sample_t_test(first, second);
  EXPECT_EQ(r.df, 59998);
  EXPECT_NEAR(r.t, -1.500247757724515, 1e-9);
  EXPECT_NEAR(r.p, 0.13355549841977127, 1e-3 * 0.13355549841977127);
}

TEST(TTest, PrintTTestUsesTheStreamPrecision) {
  const auto result = run_in_child([] {
    report_stream() << std::setprecision(3);
    print_t_test({1.23456, 0.0424698, 12});
  });
  EXPECT_EQ(result.out, crlf("t = 1.23, d.f. = 12, p = 0.0425\n"));
}

TEST(BootstrapInterval, Examples) {
  struct case_row {
    std::vector<double> replicates;
    double alpha;
    double lower;
    double upper;
  };
  const std::vector<case_row> cases = {
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.2, 1, 10},
      {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 0.2, 1, 10},  // sorted by the routine
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 50}, 0.2, 9, 50},
      {{4, 4, 4, 4}, 0.05, 4, 4},  // k = 0: z0 is −∞ and both ends are the common value
      {{2.5}, 0.5, 2.5, 2.5},
  };
  for (const case_row& row : cases) {
    const bootstrap_interval interval = bias_corrected_interval(row.replicates, row.alpha);
    EXPECT_EQ(interval.lower, row.lower);
    EXPECT_EQ(interval.upper, row.upper);
  }
}

// A replicate that is not a number sorts last instead of breaking the sort; the mean is then
// not a number, nothing lies below it, and both ends are the smallest replicate.
TEST(BootstrapInterval, NotANumberAmongTheReplicates) {
  std::vector<double> replicates;
  for (int i = 0; i < 200; ++i) replicates.push_back(i % 7 == 0 ? nan_value : 100.0 - i);
  const bootstrap_interval interval = bias_corrected_interval(replicates, 0.1);
  EXPECT_EQ(interval.lower, -99);
  EXPECT_EQ(interval.upper, -99);
}

TEST(DescriptiveFailures, FatalMessages) {
  struct case_row {
    const char* what;
    std::function<void()> call;
    const char* message;
  };
  const std::vector<case_row> cases = {
      {"moment of nothing", [] { moment({}); }, "n must be at least 2 in moment"},
      {"moment of one value", [] { moment({3}); }, "n must be at least 2 in moment"},
      {"moment of equal values", [] { moment({2, 2, 2}); }, "No skew/kurtosis when variance = 0 (in moment)"},
      {"moment of a NaN", [] { moment({1, nan_value}); }, "No skew/kurtosis when variance = 0 (in moment)"},
      {"mean of nothing", [] { sample_mean({}); }, "n must be at least 1 in sample_mean"},
      {"variance of nothing", [] { sample_variance({}); }, "n must be at least 1 in sample_variance"},
      {"t test of an empty sample", [] { two_sample_t_test({}, {1, 2}); }, "n must be at least 1 in sample_mean"},
      {"t test of one value", [] { two_sample_t_test({1}, {1, 2, 4}); }, "Bad x in routine betai function"},
      {"t test without variance, equal means", [] { two_sample_t_test({3, 3}, {3, 3, 3}); },
       "Bad x in routine betai function"},
      {"interval of nothing", [] { bias_corrected_interval({}, 0.05); },
       "n must be at least 1 in bias_corrected_interval"},
      {"alpha 0", [] { bias_corrected_interval({1, 2}, 0); },
       "alpha must lie between 0 and 1 in bias_corrected_interval"},
      {"alpha 1", [] { bias_corrected_interval({1, 2}, 1); },
       "alpha must lie between 0 and 1 in bias_corrected_interval"},
      {"alpha negative", [] { bias_corrected_interval({1, 2}, -0.05); },
       "alpha must lie between 0 and 1 in bias_corrected_interval"},
      {"alpha NaN", [] { bias_corrected_interval({1, 2}, nan_value); },
       "alpha must lie between 0 and 1 in bias_corrected_interval"},
  };
  for (const case_row& row : cases) {
    const auto result = run_in_child(row.call);
    EXPECT_EQ(result.status, 1) << row.what;
    EXPECT_EQ(result.err, fatal_text(row.message)) << row.what;
    EXPECT_EQ(result.out, "") << row.what;  // nothing is printed before the check
  }
}

}  // namespace
}  // namespace heartwood
