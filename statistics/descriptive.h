// Descriptive statistics of one sample, Student's two-sample t test with pooled variance and
// Efron's bias-corrected percentile interval from bootstrap replicates.
#pragma once

#include <cstdint>
#include <vector>

namespace heartwood {

struct moments {
  std::int32_t n = 0;
  double mean = 0;
  double sd = 0;                 // √variance
  double average_deviation = 0;  // mean absolute deviation from the mean
  double variance = 0;           // divisor n − 1, corrected two-pass formula
  double skewness = 0;
  double kurtosis = 0;           // excess kurtosis
};

struct t_test_result {
  double t = 0;
  double p = 0;  // two-sided (a single-precision value widened)
  std::int32_t df = 0;
};

struct bootstrap_interval {
  double lower = 0;
  double upper = 0;
};

// The moments of at least two values that are not all equal; prints "mean = ... N = n" on
// standard output.
moments moment(std::vector<double> values);

// The mean and the sample variance (divisor count − 1) of a non-empty vector.
double sample_mean(std::vector<double> values);
double sample_variance(std::vector<double> values);

// Student's t test of two samples with pooled variance; prints its result through
// print_t_test.
t_test_result two_sample_t_test(std::vector<double> first, std::vector<double> second);
// Writes "t = ..., d.f. = ..., p = ..." as one line on the report stream.
void print_t_test(t_test_result result);

// The bias-corrected percentile interval of the replicates, with total tail probability
// alpha (0.05 for a 95 per cent interval). Needs at least one replicate and 0 < alpha < 1.
bootstrap_interval bias_corrected_interval(std::vector<double> replicates, double alpha);

}  // namespace heartwood
