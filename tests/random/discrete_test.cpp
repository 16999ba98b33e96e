// Alias tables, the choice of method of the Poisson and binomial fronts, and the parameters,
// means and variances of the discrete generators.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "random/random_library.h"
#include "random_test_support.h"

namespace heartwood {
namespace {

using testing::ThrowsWith;
using RBD_COMMON::Logic_error;
using RBD_COMMON::Runtime_error;

struct DiscreteProbe : DiscreteGen {
  using DiscreteGen::DiscreteGen;
  std::vector<double> alias_probability() const {
    return std::vector<double>(AliasProbability.get(), AliasProbability.get() + Count);
  }
  std::vector<int> alias() const { return std::vector<int>(Alias.get(), Alias.get() + Count); }
};

template <typename Front>
struct MethodProbe : Front {
  using Front::Front;
  Random* method() const { return this->Method.get(); }
};

struct NegativeBinomialProbe : NegativeBinomial {
  using NegativeBinomial::NegativeBinomial;
  double mode() const { return Mode; }
};

struct PoissonLargeProbe : PoissonLarge {
  using PoissonLarge::PoissonLarge;
  double mode() const { return Mode; }
};

double Value(const ExtendedReal& e) {
  EXPECT_EQ(e.kind, ExtendedReal::Number);
  return e.finite_value;
}

TEST(AliasTable, Examples) {
  struct Case {
    std::vector<double> probabilities;
    std::vector<double> alias_probability;
    std::vector<int> alias;
  };
  const Case cases[] = {
      // Ties go to the later cell: cell 1 is aliased to itself first, then cell 0.
      {{0.5, 0.5}, {0.0, 0.0}, {0, 1}},
      {{1.0}, {0.0}, {0}},
      // Each cell holds 1/3: cell 0 keeps 0.2 and answers 2 with probability 0.4; cell 1 keeps
      // 0.3 and answers 2 with probability 0.1; cell 2 keeps its own.
      {{0.2, 0.3, 0.5}, {0.4, 0.1, 0.0}, {2, 2, 2}},
  };
  for (const Case& c : cases) {
    DiscreteProbe table(static_cast<int>(c.probabilities.size()), c.probabilities.data());
    EXPECT_EQ(table.alias(), c.alias);
    const std::vector<double> ap = table.alias_probability();
    ASSERT_EQ(ap.size(), c.alias_probability.size());
    for (std::size_t i = 0; i < ap.size(); ++i) { EXPECT_NEAR(ap[i], c.alias_probability[i], 1e-12) << i; }
  }
}

TEST(AliasTable, MeansAndVariances) {
  const double half[] = {0.5, 0.5};
  DiscreteGen coin(2, half);
  EXPECT_EQ(Value(coin.PopulationMean()), 0.5);
  EXPECT_EQ(Value(coin.PopulationVariance()), 0.25);
  const double probabilities[] = {0.2, 0.5, 0.3};
  const double values[] = {10.0, 20.0, 30.0};
  DiscreteGen valued(3, probabilities, values);
  EXPECT_NEAR(Value(valued.PopulationMean()), 21.0, 1e-12);
  EXPECT_NEAR(Value(valued.PopulationVariance()), 49.0, 1e-12);
  Random::SetSeed(0.5);
  for (int i = 0; i < 100; ++i) {
    const double v = valued.Next();
    ASSERT_TRUE(v == 10.0 || v == 20.0 || v == 30.0) << v;
  }
}

TEST(AliasTable, EachDrawTakesCellThenAliasUniform) {
  // {0.2, 0.3, 0.5}: cells 0 and 1 answer 2 with probabilities 0.4 and 0.1; cell 2 keeps its own.
  const double probabilities[] = {0.2, 0.3, 0.5};
  const double values[] = {10.0, 20.0, 30.0};
  const double alias_probability[] = {0.4, 0.1, 0.0};
  const int draws = 1000;
  Random::SetSeed(0.5);
  Uniform source;
  std::vector<double> u(2 * draws);
  for (double& v : u) v = source.Next();
  DiscreteGen plain(3, probabilities), valued(3, probabilities, values);
  for (DiscreteGen* generator : {&plain, &valued}) {
    Random::SetSeed(0.5);
    for (int d = 0; d < draws; ++d) {
      int cell = static_cast<int>(u[2 * d] * 3);
      if (u[2 * d + 1] < alias_probability[cell]) cell = 2;
      ASSERT_EQ(generator->Next(), generator == &plain ? cell : values[cell]) << d;
    }
  }
}

// The alias table built step by step as the method is written, scanning every unfilled cell.
struct ScannedTable {
  std::vector<double> alias_probability;
  std::vector<int> alias;
  std::string failure;
};

ScannedTable ScanAliasTable(const std::vector<double>& p) {
  const int n = static_cast<int>(p.size());
  ScannedTable t{std::vector<double>(n, 0.0), std::vector<int>(n, -1), ""};
  const double r = 1.0 / n;
  double last = 0.0;
  for (int step = 0; step < n; ++step) {
    double low = 1.0, high = -1.0;
    int jlow = -1, jhigh = -1;
    for (int j = 0; j < n; ++j) {
      if (t.alias[j] >= 0) continue;
      const double d = p[j] - t.alias_probability[j];
      if (!(high > d)) high = d, jhigh = j;
      if (low >= d) low = d, jlow = j;
    }
    if (jhigh < 0 || jlow < 0) return t.failure = "Random: method fails", t;
    t.alias[jlow] = jhigh;
    last = r - low;
    t.alias_probability[jhigh] += last;
    last = n * last;
    t.alias_probability[jlow] = last;
    if (last > 1.00001 || last < -0.00001 || std::isnan(last)) return t.failure = "Random: probs don't add to 1 (a)", t;
  }
  if (last > 0.00001) t.failure = "Random: probs don't add to 1 (b)";
  return t;
}

TEST(AliasTable, SameCellsAsAScanOfEveryCell) {
  std::mt19937 engine(20261212);
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> levels = {0.0, 0.05, 0.1, 0.1, 0.25, 0.5, 1.0, 1.0 / 3};
  int built = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const int n = trial % 50 == 0 ? 300 : 1 + static_cast<int>(engine() % 12);
    std::vector<double> p(n);
    for (double& v : p) v = levels[engine() % levels.size()];  // many ties
    if (trial % 3 != 0) {
      double total = 0.0;
      for (double v : p) total += v;
      if (total > 0.0)
        for (double& v : p) v /= total;
    }
    if (trial % 7 == 1) p[engine() % n] = -0.00000001;
    if (trial % 11 == 2) p[engine() % n] *= 1.000001;
    if (trial % 97 == 3) p[engine() % n] = trial % 2 ? inf : -inf;
    if (trial % 5 == 4) std::fill(p.begin(), p.end(), 1.0 / n);
    const ScannedTable expected = ScanAliasTable(p);
    if (!expected.failure.empty()) {
      EXPECT_TRUE(ThrowsWith<Runtime_error>([&] { DiscreteGen g(n, p.data()); }, expected.failure)) << trial;
      continue;
    }
    DiscreteProbe table(n, p.data());
    ++built;
    ASSERT_EQ(table.alias(), expected.alias) << trial;
    const std::vector<double> ap = table.alias_probability();
    for (int j = 0; j < n; ++j) { ASSERT_EQ(ap[j], expected.alias_probability[j]) << trial << " cell " << j; }
  }
  EXPECT_GT(built, 1000);
}

// A probability that is not a number: the table fails in the step, and with the message, of a
// scan of every cell. The scan's most is then decided by the last such cell, so it is placed
// before, among and after the others, and the other probabilities are chosen so that both
// failures arise.
TEST(AliasTable, NotANumberFailsAsAScan) {
  std::mt19937 engine(20261213);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> levels = {0.0, 0.05, 0.1, 0.1, 0.25, 0.5, 1.0, 1.5, -0.2, 1.0 / 3};
  int method_fails = 0, not_adding_up = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const int n = trial % 50 == 0 ? 300 : 1 + static_cast<int>(engine() % 12);
    std::vector<double> p(n);
    for (double& v : p) v = levels[engine() % levels.size()];
    if (trial % 2 == 0) {
      double total = 0.0;
      for (double v : p) total += v;
      if (total > 0.0)
        for (double& v : p) v /= total;
    }
    const int nans = 1 + static_cast<int>(engine() % 3);
    for (int k = 0; k < nans; ++k) p[engine() % n] = nan;
    if (trial % 4 == 1) p[n - 1] = nan;
    const ScannedTable expected = ScanAliasTable(p);
    ASSERT_FALSE(expected.failure.empty()) << trial;
    method_fails += expected.failure == "Random: method fails";
    not_adding_up += expected.failure == "Random: probs don't add to 1 (a)";
    EXPECT_TRUE(ThrowsWith<Runtime_error>([&] { DiscreteGen g(n, p.data()); }, expected.failure)) << trial;
  }
  EXPECT_GT(method_fails, 300);
  EXPECT_GT(not_adding_up, 300);
}

// Many outcomes and one probability that is not a number: the failure comes as quickly as a
// table of valid probabilities is built (a scan of every cell in every step takes minutes).
TEST(AliasTable, ManyOutcomesWithNotANumber) {
  const int n = 200000;
  std::vector<double> p(n, 1.0 / n);
  for (int at : {0, n / 2, n - 1}) {
    std::vector<double> q = p;
    q[at] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(ThrowsWith<Runtime_error>([&] { DiscreteGen g(n, q.data()); }, "Random: method fails")) << at;
  }
  p[n / 3] = -0.5;  // taken as the least in the first step
  p[n / 2] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(ThrowsWith<Runtime_error>([&] { DiscreteGen g(n, p.data()); }, "Random: probs don't add to 1 (a)"));
}

TEST(AliasTable, ManyOutcomes) {
  const int n = 200000;
  std::vector<double> p(n);
  double total = 0.0;
  for (int i = 0; i < n; ++i) total += p[i] = 1 + i % 10;
  for (double& v : p) v /= total;
  DiscreteGen table(n, p.data());
  double mean = 0.0;
  for (int i = 0; i < n; ++i) mean += i * p[i];
  EXPECT_EQ(Value(table.PopulationMean()), mean);
  Random::SetSeed(0.5);
  for (int d = 0; d < 1000; ++d) {
    const double v = table.Next();
    ASSERT_TRUE(v >= 0 && v < n && v == std::floor(v)) << v;
  }
}

TEST(AliasTable, Failures) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> probabilities;
    const char* message;
  };
  const Case cases[] = {
      {{0.2, 0.3}, "Random: probs don't add to 1 (b)"},
      {{0.6, 0.6}, "Random: probs don't add to 1 (a)"},
      {{nan, nan}, "Random: method fails"},
      {{1.5, 1.5}, "Random: method fails"},  // no cell has 1 or less to place
      {{-0.5, 1.5}, "Random: probs don't add to 1 (a)"},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(ThrowsWith<Runtime_error>(
        [&] { DiscreteGen g(static_cast<int>(c.probabilities.size()), c.probabilities.data()); }, c.message))
        << c.probabilities[0] << ", " << c.probabilities[1];
  // A table of no outcomes would make every draw read outside it.
  const double one[] = {1.0};
  for (int n : {0, -3})
    EXPECT_TRUE(ThrowsWith<Logic_error>([&] { DiscreteGen g(n, one); }, "Random: illegal parameters")) << n;
}

TEST(PoissonFront, MethodByMean) {
  MethodProbe<Poisson> at_eight(8.0), above_eight(8.0001), small(0.5);
  EXPECT_NE(dynamic_cast<PoissonSmall*>(at_eight.method()), nullptr);
  EXPECT_NE(dynamic_cast<PoissonSmall*>(small.method()), nullptr);
  ASSERT_NE(dynamic_cast<PoissonLarge*>(above_eight.method()), nullptr);
  PoissonLargeProbe large(8.0001);
  EXPECT_EQ(large.mode(), 8.0001);  // the rejection table starts at the mean
  EXPECT_EQ(Value(above_eight.PopulationMean()), 8.0001);
  EXPECT_EQ(Value(above_eight.PopulationVariance()), 8.0001);
  // The 40-outcome table holds all but a negligible tail.
  EXPECT_NEAR(Value(at_eight.PopulationMean()), 8.0, 1e-9);
  EXPECT_NEAR(Value(at_eight.PopulationVariance()), 8.0, 1e-8);
}

TEST(PoissonFront, BadMeansFailInTheAliasTable) {
  EXPECT_TRUE(ThrowsWith<Runtime_error>([] { Poisson p(-1.0); }, "Random: probs don't add to 1 (a)"));
  EXPECT_TRUE(ThrowsWith<Runtime_error>([] { Poisson p(std::numeric_limits<double>::quiet_NaN()); },
                                        "Random: method fails"));
}

TEST(BinomialFront, MethodByParameters) {
  MethodProbe<Binomial> exactly_eight(64, 0.125), above_eight(64, 0.1875), high_p(39, 0.9);
  EXPECT_NE(dynamic_cast<BinomialSmall*>(exactly_eight.method()), nullptr);
  EXPECT_NE(dynamic_cast<BinomialLarge*>(above_eight.method()), nullptr);
  EXPECT_NE(dynamic_cast<BinomialSmall*>(high_p.method()), nullptr);
  // The table's probabilities carry LogGamma's relative error of about 1e-10.
  EXPECT_NEAR(Value(exactly_eight.PopulationMean()), 8.0, 1e-8);
  EXPECT_NEAR(Value(exactly_eight.PopulationVariance()), 7.0, 1e-8);
  EXPECT_EQ(Value(above_eight.PopulationMean()), 12.0);
  EXPECT_EQ(Value(above_eight.PopulationVariance()), 0.1875 * 0.8125 * 64);
  // From index 35 upwards and downwards, the recurrences give the whole distribution.
  EXPECT_NEAR(Value(high_p.PopulationMean()), 35.1, 1e-8);
  EXPECT_NEAR(Value(high_p.PopulationVariance()), 3.51, 1e-8);
  Random::SetSeed(0.5);
  for (int i = 0; i < 1000; ++i) {
    const double v = exactly_eight.Next();
    ASSERT_TRUE(v >= 0.0 && v <= 39.0 && v == std::floor(v)) << v;
  }
}

// The largest number of trials: the mode (n + 1) p is formed in floating point, where n + 1
// does not overflow, and the draws gather around n p.
TEST(BinomialFront, LargestTrialCount) {
  const int n = std::numeric_limits<int>::max();
  for (double p : {0.5, 0.001}) {
    MethodProbe<Binomial> binomial(n, p);
    ASSERT_NE(dynamic_cast<BinomialLarge*>(binomial.method()), nullptr);
    EXPECT_EQ(Value(binomial.PopulationMean()), n * p);
    Random::SetSeed(0.5);
    const int draws = 2000;
    const double sd = std::sqrt(n * p * (1 - p));
    double sum = 0.0;
    for (int i = 0; i < draws; ++i) {
      const double v = binomial.Next();
      ASSERT_TRUE(v == std::floor(v) && std::fabs(v - n * p) < 6 * sd) << p << " " << v;
      sum += v;
    }
    EXPECT_NEAR(sum / draws, n * p, 5 * sd / std::sqrt(draws)) << p;
  }
}

// The largest trial counts with n p from 1 to 8, where the small table's start comes from
// ln Γ(n + 1), near 10^10: its rounding alone made the table miss a sum of 1. Mended: these
// threw "Random: probs don't add to 1 (a)"; now the table is built, with the binomial's moments.
TEST(BinomialFront, LargestTrialCountsWithFewSuccesses) {
  for (int n : {1 << 30, std::numeric_limits<int>::max()}) {
    for (double np : {1.0, 2.0, 5.0, 7.9}) {
      const double p = np / n;
      MethodProbe<Binomial> binomial(n, p);
      ASSERT_NE(dynamic_cast<BinomialSmall*>(binomial.method()), nullptr);
      EXPECT_NEAR(Value(binomial.PopulationMean()), np, 1e-9 * np) << n << " " << np;
      EXPECT_NEAR(Value(binomial.PopulationVariance()), np * (1 - p), 1e-9 * np) << n << " " << np;
      Random::SetSeed(0.5);
      for (int i = 0; i < 1000; ++i) {
        const double v = binomial.Next();
        ASSERT_TRUE(v >= 0.0 && v <= 39.0 && v == std::floor(v)) << v;
      }
    }
  }
}

TEST(BinomialFront, Failures) {
  // p = 0 makes 0 × ln 0, not a number, in the table.
  EXPECT_TRUE(ThrowsWith<Runtime_error>([] { Binomial b(10, 0.0); }, "Random: method fails"));
  EXPECT_TRUE(ThrowsWith<Runtime_error>([] { Binomial b(10, 1.0); }, "Random: method fails"));
  // Parameters whose start index n p falls outside the table are refused before it is filled.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto [n, p] : {std::pair{10, 5.0}, {10, -0.5}, {-5, 0.5}, {-5, 0.0}, {45, -0.1}, {10, nan}})
    EXPECT_TRUE(ThrowsWith<Logic_error>([&] { Binomial b(n, p); }, "Random: illegal parameters"))
        << n << " " << p;
}

TEST(NegativeBinomialGenerator, ModeMeanAndVariance) {
  NegativeBinomialProbe low(2.0, 0.4), high(5.0, 2.0);
  EXPECT_EQ(low.mode(), 0.0);  // (2 - 1) × 0.4 is below 1
  EXPECT_EQ(high.mode(), 8.0);
  EXPECT_NEAR(Value(low.PopulationMean()), 0.8, 1e-15);
  EXPECT_NEAR(Value(low.PopulationVariance()), 1.12, 1e-15);
  // The step density: probability of k spread over [k, k + 1).
  const double p2 = std::exp(std::lgamma(4.0) - std::lgamma(2.0) - std::lgamma(3.0)) *
                    std::pow(1 / 1.4, 2.0) * std::pow(0.4 / 1.4, 2.0);
  EXPECT_NEAR(low.DensityAt(2.5), p2, 1e-9);
  EXPECT_EQ(low.DensityAt(-0.1), 0.0);
}

}  // namespace
}  // namespace heartwood
