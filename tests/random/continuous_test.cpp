// Densities, parameters, compositions, means and variances of the continuous generators.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "engine/platform/console.h"
#include "random/random_library.h"
#include "random_test_support.h"

namespace heartwood {
namespace {

using testing::ThrowsWith;
using RBD_COMMON::Logic_error;

// ChiSqProbe exposes ChiSq's protected composition code and its two source generators so the tests
// can see which composition the constructor chose. It inherits ChiSq's constructors, so
// construction runs exactly as for ChiSq.
struct ChiSqProbe : ChiSq {
  using ChiSq::ChiSq;
  int composition() const { return Composition; }
  Random* first() const { return FirstSource.get(); }
  // In the cases below this is null whenever has_second is false.
  Random* second() const { return SecondSource.get(); }
};

// GammaProbe exposes the generator that Gamma delegates to, so the tests can check its dynamic
// type.
struct GammaProbe : Gamma {
  using Gamma::Gamma;
  Random* method() const { return Method.get(); }
};

// Unwraps an ExtendedReal. A kind other than Number records a failure but still returns
// finite_value, so the caller's own check runs on whatever that field holds.
double Value(const ExtendedReal& e) {
  EXPECT_EQ(e.kind, ExtendedReal::Number);
  return e.finite_value;
}

// EXPECT_EQ on doubles demands bit-exact results, so each literal here must match the constant the
// density uses to the last digit.
TEST(ContinuousDensities, CutOffsAndValues) {
  Normal normal;
  // The normal density is zero beyond |x| = 8 but still positive at exactly 8, so the cut-off is
  // strict.
  EXPECT_EQ(normal.DensityAt(8.000001), 0.0);
  EXPECT_EQ(normal.DensityAt(-8.000001), 0.0);
  EXPECT_GT(normal.DensityAt(8.0), 0.0);
  EXPECT_EQ(normal.DensityAt(0.0), 0.39894228);
  Exponential exponential;
  // The exponential density is zero for any negative x and beyond 40; at 40 itself it is still
  // exp(-40).
  EXPECT_EQ(exponential.DensityAt(40.000001), 0.0);
  EXPECT_EQ(exponential.DensityAt(-0.000001), 0.0);
  EXPECT_EQ(exponential.DensityAt(0.0), 1.0);
  EXPECT_EQ(exponential.DensityAt(40.0), std::exp(-40.0));
  ChiSqOneDf chi(2.0);  // the normal density, inherited
  EXPECT_EQ(chi.DensityAt(1.5), normal.DensityAt(1.5));
  Cauchy cauchy;
  EXPECT_EQ(cauchy.DensityAt(0.0), 0.31830988618);
  EXPECT_EQ(cauchy.DensityAt(1.0), 0.31830988618 / 2.0);
  // At 1e15 the denominator 1e30 + 1 rounds to 1e30 in doubles. At -1.1e15 the density is already
  // cut to zero.
  EXPECT_EQ(cauchy.DensityAt(1e15), 0.31830988618 / (1e30 + 1.0));
  EXPECT_EQ(cauchy.DensityAt(-1.1e15), 0.0);
  GammaLargeShape gamma(2.5);
  EXPECT_EQ(gamma.DensityAt(0.0), 0.0);
  // The log density is (a - 1) ln x - x - ln Γ(a); with a = 2.5 this is 1.5 ln 1.5 - 1.5 -
  // lgamma(2.5).
  EXPECT_NEAR(gamma.DensityAt(1.5), std::exp(1.5 * std::log(1.5) - 1.5 - std::lgamma(2.5)), 1e-9);
  EXPECT_EQ(gamma.DensityAt(100.0), 0.0);  // log density below -40
  GammaSmallShape small(0.5);  // density of y = x^0.5: exp(-y^2) / Γ(1.5)
  EXPECT_NEAR(small.DensityAt(1.0), std::exp(-1.0) / std::tgamma(1.5), 1e-9);
  // At y = 7 the log density is about -49, so the result is cut to zero.
  EXPECT_EQ(small.DensityAt(7.0), 0.0);
}

// ChiSq, Gamma and Pareto are called through the base pointer. Each must throw Logic_error with
// this message, and ClassName labels the failing one.
TEST(ContinuousDensities, NoDensityWhereNoneIsDefined) {
  ChiSq chi(3, 0.0);
  Gamma gamma(2.0);
  Pareto pareto(2.0);
  for (Random* generator : {static_cast<Random*>(&chi), static_cast<Random*>(&gamma), static_cast<Random*>(&pareto)})
    EXPECT_TRUE(ThrowsWith<Logic_error>([&] { generator->DensityAt(1.0); }, "density function not defined"))
        << generator->ClassName();
}

TEST(ChiSquare, CompositionsMeansAndVariances) {
  struct Case {
    int df;
    double noncentrality;
    int composition;
    const char* first;  // kind of the first source, told apart by its type
    bool has_second;
    double mean, variance;
  };
  // Mean is df + noncentrality and variance is 2 df + 4 noncentrality. For example, df 4 with
  // noncentrality 2 gives 6 and 8 + 8 = 16. Only compositions 4 and 5 carry a second source.
  const Case cases[] = {
      {1, 0.0, 0, "ChiSqOneDf", false, 1.0, 2.0},
      {1, 3.0, 0, "ChiSqOneDf", false, 4.0, 14.0},
      {2, 0.0, 1, "Exponential", false, 2.0, 4.0},
      {3, 0.0, 2, "GammaLargeShape", false, 3.0, 6.0},
      {7, 0.0, 2, "GammaLargeShape", false, 7.0, 14.0},
      {2, 1.0, 3, "ChiSqOneDf", false, 3.0, 8.0},
      {3, 1.0, 4, "Exponential", true, 4.0, 10.0},
      {4, 2.0, 5, "GammaLargeShape", true, 6.0, 16.0},
  };
  for (const Case& c : cases) {
    ChiSqProbe chi(c.df, c.noncentrality);
    EXPECT_EQ(chi.composition(), c.composition) << c.df << " " << c.noncentrality;
    const std::string first = c.first;
    // Exactly one of these casts is checked, picked by the case's string.
    if (first == "ChiSqOneDf") { EXPECT_NE(dynamic_cast<ChiSqOneDf*>(chi.first()), nullptr); }
    if (first == "Exponential") { EXPECT_NE(dynamic_cast<Exponential*>(chi.first()), nullptr); }
    if (first == "GammaLargeShape") { EXPECT_NE(dynamic_cast<GammaLargeShape*>(chi.first()), nullptr); }
    EXPECT_EQ(chi.second() != nullptr, c.has_second);
    if (c.has_second) { EXPECT_NE(dynamic_cast<ChiSqOneDf*>(chi.second()), nullptr); }
    EXPECT_EQ(Value(chi.PopulationMean()), c.mean);
    EXPECT_EQ(Value(chi.PopulationVariance()), c.variance);
  }
  // Four degrees of freedom, noncentrality 2: a gamma of shape 1.5 and a ChiSqOneDf with 2.
  ChiSqProbe chi(4, 2.0);
  EXPECT_EQ(Value(chi.first()->PopulationMean()), 1.5);
  EXPECT_EQ(Value(chi.second()->PopulationMean()), 3.0);
}

// Zero or negative df, a negative noncentrality and a NaN noncentrality are all refused at
// construction.
TEST(ChiSquare, IllegalParameters) {
  for (auto [df, d] : {std::pair{0, 0.0}, {-2, 1.0}, {3, -1.0}, {2, std::numeric_limits<double>::quiet_NaN()}})
    EXPECT_TRUE(ThrowsWith<Logic_error>([&] { ChiSq chi(df, d); }, "Random: illegal parameters"))
        << df << " " << d;
}

// Reseeding with 0.25 makes ChiSqOneDf(4.0) consume the same normal stream as the Normal above.
// Each draw must be (z + 2)², with mean 1 + 4 = 5 and variance 2 + 4 × 4 = 18.
TEST(ChiSquare, OneDegreeDrawsTheSquareOfAShiftedNormal) {
  Random::SetSeed(0.25);
  Normal normal;
  std::vector<double> z;
  for (int i = 0; i < 5; ++i) z.push_back(normal.Next());
  Random::SetSeed(0.25);
  ChiSqOneDf chi(4.0);
  for (double v : z) { EXPECT_EQ(chi.Next(), (v + 2.0) * (v + 2.0)); }
  EXPECT_EQ(Value(chi.PopulationMean()), 5.0);
  EXPECT_EQ(Value(chi.PopulationVariance()), 18.0);
}

// Shape 1 gives an Exponential, shape 0.5 a GammaSmallShape and shape 2.5 a GammaLargeShape. NaN
// also ends on GammaSmallShape. Mean and variance both equal the shape.
TEST(GammaFront, MethodByShape) {
  GammaProbe one(1.0), half(0.5), larger(2.5), not_a_number(std::numeric_limits<double>::quiet_NaN());
  EXPECT_NE(dynamic_cast<Exponential*>(one.method()), nullptr);
  EXPECT_NE(dynamic_cast<GammaSmallShape*>(half.method()), nullptr);
  EXPECT_NE(dynamic_cast<GammaLargeShape*>(larger.method()), nullptr);
  EXPECT_NE(dynamic_cast<GammaSmallShape*>(not_a_number.method()), nullptr);
  EXPECT_EQ(Value(one.PopulationMean()), 1.0);
  EXPECT_EQ(Value(half.PopulationVariance()), 0.5);
  EXPECT_EQ(Value(larger.PopulationMean()), 2.5);
  EXPECT_EQ(Value(larger.PopulationVariance()), 2.5);
}

// For shape a, the mean a/(a - 1) gives 2 for a = 2 and 1.5 for a = 3. The variance a/((a - 1)²(a
// - 2)) gives 3/(4 × 1) = 0.75 for a = 3. Where these do not exist, the result is plus infinity,
// which streams as "plus-infinity".
TEST(ParetoGenerator, MeansVariancesAndParameter) {
  Pareto two(2.0), three(3.0), half(0.5);
  EXPECT_EQ(Value(two.PopulationMean()), 2.0);
  EXPECT_EQ(two.PopulationVariance().kind, ExtendedReal::PosInfinity);
  std::ostringstream text;
  text << two.PopulationVariance();
  EXPECT_EQ(text.str(), "plus-infinity");
  EXPECT_EQ(Value(three.PopulationMean()), 1.5);
  EXPECT_EQ(Value(three.PopulationVariance()), 0.75);
  EXPECT_EQ(half.PopulationMean().kind, ExtendedReal::PosInfinity);
  for (double shape : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_TRUE(ThrowsWith<Logic_error>([&] { Pareto p(shape); }, "Random: illegal parameter")) << shape;
  Random::SetSeed(0.5);
  // Every draw must be at least 1.
  for (int i = 0; i < 1000; ++i) { ASSERT_GE(two.Next(), 1.0); }
}

// The Pareto generator takes one uniform per draw. With the same seed, its i-th draw equals the
// i-th uniform to the power -1/2.5, bit for bit.
TEST(ParetoGenerator, EachDrawIsOneUniformToTheNegativeInversePower) {
  Random::SetSeed(0.5);
  Uniform source;
  std::vector<double> u(100);
  for (double& v : u) v = source.Next();
  Pareto pareto(2.5);
  Random::SetSeed(0.5);
  for (double v : u) { ASSERT_EQ(pareto.Next(), std::pow(v, -1.0 / 2.5)); }
}

TEST(CauchyGenerator, MomentsDoNotExist) {
  Cauchy cauchy;
  EXPECT_EQ(cauchy.PopulationMean().kind, ExtendedReal::Undefined);
  EXPECT_EQ(cauchy.PopulationVariance().kind, ExtendedReal::PosInfinity);
}

}  // namespace
}  // namespace heartwood
