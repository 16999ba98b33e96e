// Helpers of the random library's tests: checking the exception a call throws, and measuring a
// sample against a distribution (moments and Pearson's goodness-of-fit statistic).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "random/random.h"

namespace heartwood::testing {

// Succeeds when `body` throws an `Exception` whose message ends with `message`.
template <typename Exception, typename Body>
::testing::AssertionResult ThrowsWith(Body&& body, const std::string& message) {
  try {
    body();
  } catch (const Exception&) {
    std::string what = RBD_COMMON::BaseException::what();
    while (!what.empty() && what.back() == '\n') what.pop_back();
    if (what.size() >= message.size() && what.compare(what.size() - message.size(), message.size(), message) == 0)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "message was \"" << what << "\"";
  } catch (const RBD_COMMON::BaseException&) {
    return ::testing::AssertionFailure() << "another exception class: " << RBD_COMMON::BaseException::what();
  } catch (...) {
    return ::testing::AssertionFailure() << "an exception not of the matrix library";
  }
  return ::testing::AssertionFailure() << "nothing was thrown";
}

std::vector<double> DrawSample(Random& generator, int n);

struct Moments {
  double mean;
  double variance;
};
Moments SampleMoments(const std::vector<double>& sample);

// Upper 0.1% point of the chi-square distribution (Wilson-Hilferty); the fits below are checked
// against it with fixed seeds, so each check has one fixed outcome.
double ChiSquareCritical(int degrees_of_freedom);

// Pearson's statistic of a sample binned at the given edges (values below the first edge join
// the first bin, values above the last the last bin) against a distribution function.
double ContinuousFitStatistic(const std::vector<double>& sample, const std::vector<double>& edges,
                              const std::function<double(double)>& distribution_function);

// Pearson's statistic of integer outcomes against probabilities of 0 .. size - 1 (outcomes
// beyond the last count as the last); neighbouring outcomes are pooled until each group expects
// at least 5. Gives the degrees of freedom used through `degrees_of_freedom`.
double DiscreteFitStatistic(const std::vector<double>& sample, const std::vector<double>& probabilities,
                            int& degrees_of_freedom);

// Equally spaced edges from low to high.
std::vector<double> Edges(double low, double high, int bins);

// Regularised lower incomplete gamma P(a, x).
double GammaDistribution(double a, double x);

}  // namespace heartwood::testing
