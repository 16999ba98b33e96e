// The text histogram: twenty rows of stars, scaled so that the longest row has at most 69,
// then the kind name, the population mean and variance and the sample statistics.
#include "random/histogram.h"

#include <cmath>
#include <iomanip>
#include <memory>
#include <new>

#include "engine/platform/console.h"

namespace heartwood {
namespace {

constexpr int bin_count = 20;
constexpr long long widest_row = 70;

// The bin of a value at relative position t in [0, 1]; 19.999 rather than 20 puts the maximum
// in the last bin. A position that is not a number (an infinite or undefined draw) has none.
int bin_of(double t) {
  if (std::isnan(t)) return -1;
  if (t <= 0.0) return 0;
  if (t >= 1.0) return bin_count - 1;
  return static_cast<int>(19.999 * t);
}

}  // namespace

void Histogram(Random& generator, int n) {
  std::ostream& out = report_stream();
  const int slots = n > 0 ? n : 1;
  std::unique_ptr<double[]> draws(new (std::nothrow) double[slots]);
  if (!draws) {
    out << "\nNo memory for Histogram\n";
    return;
  }
  for (int i = 0; i < n; ++i) draws[i] = generator.Next();

  long long counts[bin_count] = {};
  ExtendedReal sample_mean, sample_variance, max, min;  // missing when nothing was drawn
  if (n > 0) {
    double high = draws[0], low = draws[0], sum = draws[0];
    for (int i = 1; i < n; ++i) {
      const double v = draws[i];
      if (low > v)
        low = v;
      else if (high < v)
        high = v;
      sum = sum + v;
    }
    const double mean = sum / n;
    double squares = 0.0;
    for (int i = 0; i < n; ++i) {
      const double v = draws[i];
      const double t = high == low ? 1.0 : (v - low) / (high - low);
      const int bin = bin_of(t);
      if (bin >= 0) ++counts[bin];
      squares = squares + (v - mean) * (v - mean);
    }
    // The sample variance of a single draw is shown as 0.
    const double sd = n > 1 ? std::sqrt(squares / (n - 1)) : 0.0;
    sample_mean = mean;
    sample_variance = sd * sd;
    max = high;
    min = low;
  }

  long long largest = 0;
  for (long long count : counts)
    if (count > largest) largest = count;
  if (largest > widest_row)
    for (long long& count : counts) count = count * widest_row / largest;

  out << "\n";
  for (long long count : counts) {
    out << "\n|";
    for (long long star = 1; star < count; ++star) out << '*';
  }
  out << "\n" << generator.ClassName() << "\n";
  out << "p. mean = " << std::setw(9) << std::setprecision(5) << generator.PopulationMean()
      << ", p. var = " << std::setw(9) << std::setprecision(5) << generator.PopulationVariance()
      << "\n";
  out << "s. mean = " << std::setw(9) << std::setprecision(5) << sample_mean
      << ", s. var = " << std::setw(9) << std::setprecision(5) << sample_variance
      << ", max = " << std::setw(9) << std::setprecision(5) << max
      << ", min = " << std::setw(9) << std::setprecision(5) << min << "\n";
  out.flush();
}

}  // namespace heartwood
