// Descriptive statistics, the two-sample t test and the bias-corrected bootstrap interval.
#include "statistics/descriptive.h"

#include "engine/error_reporting.h"
#include "engine/platform/console.h"
#include "statistics/distributions.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace heartwood {

// Works in two passes: the mean first, then sums of powers of the deviations. ep, the sum of the
// deviations, would be 0 in exact arithmetic, so subtracting ep²/n from the squared sum removes
// the rounding it carries. For {1, 2, 3, 6}: mean 3, deviations −2, −1, 0, 3, second 14, variance
// 14/3 ≈ 4.667.
moments moment(std::vector<double> values) {
  const auto n = static_cast<std::int32_t>(values.size());
  if (n <= 1) run_time_error("n must be at least 2 in moment");
  double sum = 0;
  for (double value : values) sum += value;
  moments result;
  result.n = n;
  result.mean = sum / n;
  double ep = 0;
  double absolute = 0;
  double second = 0;
  double third = 0;
  double fourth = 0;
  for (double value : values) {
    const double d = value - result.mean;
    ep += d;
    absolute += std::fabs(d);
    double power = d * d;
    second += power;
    power *= d;
    third += power;
    power *= d;
    fourth += power;
  }
  result.average_deviation = absolute / n;
  result.variance = (second - ep * ep / n) / (n - 1);
  result.sd = std::sqrt(result.variance);
  if (result.variance == 0 || std::isnan(result.variance))
    run_time_error("No skew/kurtosis when variance = 0 (in moment)");
  // Skewness divides the third-power sum by n·s³, with s taken from the n − 1 variance. For {1, 2,
  // 3, 6} that is 18/(4 · 4.667 · 2.160) ≈ 0.446, and kurtosis gives 98/(4 · 4.667²) − 3 ≈ −1.875.
  result.skewness = third / (n * result.variance * result.sd);
  result.kurtosis = fourth / (n * result.variance * result.variance) - 3;
  std::cout << "mean = " << result.mean << ", SD = " << result.sd << ", variance = " << result.variance
            << ", skewness = " << result.skewness << ", kurtosis = " << result.kurtosis << ", N = " << result.n
            << std::endl;
  return result;
}

double sample_mean(std::vector<double> values) {
  if (values.empty()) run_time_error("n must be at least 1 in sample_mean");
  double sum = 0;
  for (double value : values) sum += value;
  return sum / static_cast<double>(static_cast<std::uint32_t>(values.size()));
}

double sample_variance(std::vector<double> values) {
  if (values.empty()) run_time_error("n must be at least 1 in sample_variance");
  const double m = sample_mean(values);
  double sum = 0;
  for (double value : values) sum += (value - m) * (value - m);
  // With a single value the divisor is 0 and the result is 0/0, a NaN.
  return sum / static_cast<double>(static_cast<std::uint32_t>(values.size()) - 1u);
}

t_test_result two_sample_t_test(std::vector<double> first, std::vector<double> second) {
  const double mean_a = sample_mean(first);
  const double mean_b = sample_mean(second);
  const double variance_a = sample_variance(first);
  const double variance_b = sample_variance(second);
  const auto size_a = static_cast<std::uint32_t>(first.size());
  const auto size_b = static_cast<std::uint32_t>(second.size());
  // The pooled variance weights each sample variance by its size − 1. For {1, 2, 3} and {4, 5, 6}:
  // variances 1 and 1, df 4, pooled 1, so t = −3/√(2/3) ≈ −3.674.
  const auto df = static_cast<std::int32_t>(size_a + size_b - 2u);
  const double pooled =
      (static_cast<double>(size_a - 1u) * variance_a + static_cast<double>(size_b - 1u) * variance_b) / df;
  const double t = (mean_a - mean_b) / std::sqrt((1.0 / size_b + 1.0 / size_a) * pooled);
  const t_test_result result{t, t_two_sided_tail(t, df), df};
  print_t_test(result);
  return result;
}

void print_t_test(t_test_result result) {
  report_stream() << "t = " << result.t << ", d.f. = " << result.df << ", p = " << result.p << std::endl;
}

bootstrap_interval bias_corrected_interval(std::vector<double> replicates, double alpha) {
  if (replicates.empty()) run_time_error("n must be at least 1 in bias_corrected_interval");
  if (!(alpha > 0 && alpha < 1)) run_time_error("alpha must lie between 0 and 1 in bias_corrected_interval");
  const double z_lo = normal_quantile(alpha / 2);
  const double z_hi = normal_quantile(1 - alpha / 2);
  const double count = static_cast<double>(replicates.size());
  double sum = 0;
  for (double value : replicates) sum += value;
  const double mean = sum / count;
  // Values that are not numbers sort after all others, so the order stays a strict weak one.
  std::sort(replicates.begin(), replicates.end(),
            [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
  // Counts the replicates strictly under their mean; a NaN compares false and is not counted.
  // Exactly half below gives z0 = 0 and no correction, while more than half moves both percentiles
  // up.
  std::size_t below = 0;
  for (double value : replicates)
    if (value < mean) ++below;
  const double z0 = normal_quantile(static_cast<double>(below) / count);
  const double p_lo = normal_cdf(2 * z0 + z_lo);
  const double p_hi = normal_cdf(2 * z0 + z_hi);
  // Positions run from 0 to count − 1, with the lower one rounded down and the upper one rounded
  // up. With 101 replicates, alpha 0.05 and z0 = 0, p_lo 0.025 and p_hi 0.975 give floor(2.5) = 2
  // and ceil(97.5) = 98.
  const double last = static_cast<double>(static_cast<std::uint32_t>(replicates.size()) - 1u);
  const auto lower = static_cast<std::size_t>(std::floor(last * p_lo));
  const auto upper = static_cast<std::size_t>(std::ceil(last * p_hi));
  return {replicates[lower], replicates[upper]};
}

}  // namespace heartwood
