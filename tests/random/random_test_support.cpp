// Sample moments, Pearson's statistic and the distribution functions the fits need.
#include "random_test_support.h"

#include <algorithm>

namespace heartwood::testing {

// Fills the slots in order from successive Next calls, so the sample follows whatever state the
// source is in.
std::vector<double> DrawSample(Random& generator, int n) {
  std::vector<double> sample(n);
  for (double& value : sample) value = generator.Next();
  return sample;
}

// Mean first, then squared deviations over n - 1: {1, 2, 3} gives mean 2 and variance 2 / 2 = 1.
// Needs at least two values.
Moments SampleMoments(const std::vector<double>& sample) {
  double sum = 0.0;
  for (double v : sample) sum += v;
  const double mean = sum / sample.size();
  double squares = 0.0;
  for (double v : sample) squares += (v - mean) * (v - mean);
  return {mean, squares / (sample.size() - 1)};
}

// For k = 9, h is about 0.0247 and the cubed factor about 3.118, giving about 28.06.
double ChiSquareCritical(int degrees_of_freedom) {
  const double k = degrees_of_freedom;
  const double z = 3.0902;  // upper 0.1% point of the standard normal
  const double h = 2.0 / (9.0 * k);
  return k * std::pow(1.0 - h + z * std::sqrt(h), 3.0);
}

double ContinuousFitStatistic(const std::vector<double>& sample, const std::vector<double>& edges,
                              const std::function<double(double)>& distribution_function) {
  // Edges must ascend, and upper_bound puts a value equal to an edge in the bin above it.
  const int bins = static_cast<int>(edges.size()) + 1;
  std::vector<double> counts(bins, 0.0);
  for (double v : sample) {
    const int bin = static_cast<int>(std::upper_bound(edges.begin(), edges.end(), v) - edges.begin());
    counts[bin] += 1.0;
  }
  double statistic = 0.0;
  double previous = 0.0;
  for (int bin = 0; bin < bins; ++bin) {
    // The bins beyond the outer edges take the tails. With edges {0.5}, a uniform function and 40
    // of 100 values below the edge, the statistic is 100/50 + 100/50 = 4.
    const double cumulative = bin + 1 < bins ? distribution_function(edges[bin]) : 1.0;
    const double expected = (cumulative - previous) * sample.size();
    previous = cumulative;
    statistic += (counts[bin] - expected) * (counts[bin] - expected) / expected;
  }
  return statistic;
}

double DiscreteFitStatistic(const std::vector<double>& sample, const std::vector<double>& probabilities,
                            int& degrees_of_freedom) {
  const int size = static_cast<int>(probabilities.size());
  std::vector<double> counts(size, 0.0);
  for (double v : sample) {
    const int k = static_cast<int>(v);
    counts[std::clamp(k, 0, size - 1)] += 1.0;
  }
  const double n = sample.size();
  std::vector<double> observed, expected;
  double o = 0.0, e = 0.0;
  for (int k = 0; k < size; ++k) {
    o += counts[k];
    e += probabilities[k] * n;
    // Probabilities {0.02, 0.03, 0.95} over 100 values give groups expecting 5 and 95, hence one
    // degree of freedom.
    if (e >= 5.0) {
      observed.push_back(o);
      expected.push_back(e);
      o = e = 0.0;
    }
  }
  if (o > 0.0 || e > 0.0) {  // a thin remainder joins the last group
    // If no group ever reached 5, all outcomes form one group and the degrees of freedom come out
    // 0.
    if (expected.empty()) {
      observed.push_back(o);
      expected.push_back(e);
    } else {
      observed.back() += o;
      expected.back() += e;
    }
  }
  double statistic = 0.0;
  for (std::size_t g = 0; g < observed.size(); ++g)
    statistic += (observed[g] - expected[g]) * (observed[g] - expected[g]) / expected[g];
  degrees_of_freedom = static_cast<int>(observed.size()) - 1;
  return statistic;
}

std::vector<double> Edges(double low, double high, int bins) {
  std::vector<double> edges;
  for (int i = 1; i < bins; ++i) edges.push_back(low + (high - low) * i / bins);
  return edges;
}

double GammaDistribution(double a, double x) {
  if (x <= 0.0) return 0.0;
  // The series converges quickly below a + 1 and the upper-tail fraction above it. The factor x^a
  // e^-x / Gamma(a) is formed in logarithms so it stays in range.
  if (x < a + 1.0) {
    // Series.
    double term = 1.0 / a, sum = term;
    for (int n = 1; n < 1000; ++n) {
      term *= x / (a + n);
      sum += term;
      if (term < sum * 1e-16) break;
    }
    return sum * std::exp(-x + a * std::log(x) - std::lgamma(a));
  }
  // Continued fraction for the upper tail (Lentz).
  double b = x + 1.0 - a, c = 1e300, d = 1.0 / b, h = d;
  for (int i = 1; i < 1000; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    // Tiny denominators are lifted to 1e-300 so Lentz's method never divides by zero.
    if (std::fabs(d) < 1e-300) d = 1e-300;
    c = b + an / c;
    if (std::fabs(c) < 1e-300) c = 1e-300;
    d = 1.0 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1.0) < 1e-16) break;
  }
  return 1.0 - std::exp(-x + a * std::log(x) - std::lgamma(a)) * h;
}

}  // namespace heartwood::testing
