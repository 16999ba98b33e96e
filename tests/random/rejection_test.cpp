// Strip tables of the rejection generators: their sizes, their failures, and the sharing of the
// normal table.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "random/random_library.h"
#include "random_test_support.h"

namespace heartwood {
namespace {

using testing::ThrowsWith;
using RBD_COMMON::Logic_error;
using RBD_COMMON::Runtime_error;

// Expose the protected tables of each kind of generator.
template <typename Base>
struct Probe : Base {
  using Base::Base;
  double strip_count() const { return this->StripCount; }
  const double* strip_edges() const { return this->StripEdges; }
  bool pending() const { return this->TablesPending; }
};

struct NormalProbe : Probe<Normal> {
  static int users() { return NormalUseCount; }
};

template <typename Base>
struct AsymProbe : Probe<Base> {
  using Probe<Base>::Probe;
  int right_last() const { return this->RightLast; }
  double mode() const { return this->Mode; }
};

double flat_to(double x, double top) { return x >= 0.0 && x <= top ? 1.0 : 0.0; }
double unit_flat(double x) { return flat_to(x, 1.0); }
double flat_to_half(double x) { return flat_to(x, 0.5); }
double flat_to_1_1(double x) { return flat_to(x, 1.1); }
double flat_everywhere(double) { return 1.0; }
double flat_around_zero(double x) { return x >= -0.2 && x <= 0.2 ? 1.0 : 0.0; }
double laplace_density(double x) { return std::fabs(x) > 40.0 ? 0.0 : 0.5 * std::exp(-std::fabs(x)); }
double long_left_side(double x) { return x >= -5.0 && x <= 0.555 ? 1.0 : 0.0; }

TEST(RejectionTables, StripCounts) {
  Random::SetSeed(0.5);
  Probe<Exponential> exponential;
  exponential.Next();
  EXPECT_EQ(exponential.strip_count(), 54);
  NormalProbe normal;  // built by the constructor: 53 strips on each side
  EXPECT_FALSE(normal.pending());
  EXPECT_EQ(normal.strip_count(), 106);
  // Fifty steps of 0.02 come to slightly more than 1, so edge 50 is the first outside [0, 1].
  Probe<PosGenX> uniform(unit_flat);
  uniform.Next();
  EXPECT_EQ(uniform.strip_count(), 50);
  // A density that first gives out at an edge between 50 and 59 still builds (edge 55 lands
  // just past 1.1).
  Probe<PosGenX> longer(flat_to_1_1);
  longer.Next();
  EXPECT_EQ(longer.strip_count(), 55);
  // Half the exponential density on each side, strips of half the area: 54 strips a side.
  Probe<SymGenX> laplace(laplace_density);
  laplace.Next();
  EXPECT_EQ(laplace.strip_count(), 108);
}

TEST(RejectionTables, TablesAreBuiltOnceOnTheFirstDraw) {
  Random::SetSeed(0.5);
  Probe<PosGenX> generator(unit_flat);
  EXPECT_TRUE(generator.pending());
  EXPECT_EQ(generator.strip_edges(), nullptr);
  generator.Next();
  const double* edges = generator.strip_edges();
  ASSERT_NE(edges, nullptr);
  for (int i = 0; i < 100; ++i) generator.Next();
  EXPECT_EQ(generator.strip_edges(), edges);
}

TEST(RejectionTables, AsymmetricTableLayout) {
  Random::SetSeed(0.5);
  AsymProbe<GammaLargeShape> gamma(2.5);
  EXPECT_EQ(gamma.mode(), 1.5);
  gamma.Next();
  EXPECT_EQ(gamma.strip_edges()[0], 1.5);                       // the right side starts at the mode
  EXPECT_EQ(gamma.strip_edges()[gamma.right_last() + 1], 1.5);  // and so does the left side
  EXPECT_GT(gamma.strip_edges()[120], gamma.strip_edges()[gamma.right_last()]);
  EXPECT_GE(gamma.strip_count(), 100);
  EXPECT_LT(gamma.strip_count(), 120);
}

TEST(RejectionTables, BuildFailures) {
  Random::SetSeed(0.5);
  struct Case {
    const char* name;
    std::function<std::unique_ptr<Random>()> make;
    bool logic;  // Logic_error rather than Runtime_error
    const char* message;
  };
  const Case cases[] = {
      {"PosGenX giving out before edge 50", [] { return std::make_unique<PosGenX>(flat_to_half); }, false,
       "Random: area too small"},
      {"PosGenX positive at all 60 edges", [] { return std::make_unique<PosGenX>(flat_everywhere); }, false,
       "Random: area too large"},
      {"SymGenX positive at all 60 edges", [] { return std::make_unique<SymGenX>(flat_everywhere); }, false,
       "Random: area too large"},
      {"AsymGenX positive at 120 edges on the right",
       [] { return std::make_unique<AsymGenX>(flat_everywhere, 0.0); }, false, "Random: area too large (a)"},
      {"AsymGenX needing entries beyond 119 on the left",
       [] { return std::make_unique<AsymGenX>(long_left_side, 0.0); }, false, "Random: area too large (b)"},
      {"AsymGenX with fewer than 100 entries",
       [] { return std::make_unique<AsymGenX>(flat_around_zero, 0.0); }, false, "Random: area too small"},
      {"AsymGenX whose density at the mode is 0",
       [] { return std::make_unique<AsymGenX>(flat_around_zero, 3.0); }, false, "Random: area too small"},
      {"GammaLargeShape with shape at most 1", [] { return std::make_unique<GammaLargeShape>(1.0); }, false,
       "Random: area too small"},
      {"Gamma with a negative shape", [] { return std::make_unique<Gamma>(-0.5); }, false,
       "Random: area too small"},
      {"PosGenX without a function", [] { return std::make_unique<PosGenX>(nullptr); }, true,
       "density function not defined"},
      {"plain PosGen", [] { return std::make_unique<PosGen>(); }, true, "density function not defined"},
      {"plain SymGen", [] { return std::make_unique<SymGen>(); }, true, "density function not defined"},
      {"plain AsymGen", [] { return std::make_unique<AsymGen>(1.0); }, true, "density function not defined"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Random> generator = c.make();
    // A further draw fails the same way: it never reads a table that was not built.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (c.logic) {
        EXPECT_TRUE(ThrowsWith<Logic_error>([&] { generator->Next(); }, c.message)) << c.name;
      } else {
        EXPECT_TRUE(ThrowsWith<Runtime_error>([&] { generator->Next(); }, c.message)) << c.name;
      }
    }
  }
}

// The uniforms of the source from a seed of 0.5, in order.
std::vector<double> UniformsFromHalf(int count) {
  Random::SetSeed(0.5);
  Uniform source;
  std::vector<double> u(count);
  for (double& v : u) v = source.Next();
  return u;
}

double half_on_unit_interval(double x) { return x >= -1.0 && x <= 1.0 ? 0.5 : 0.0; }

TEST(RejectionDraws, EachAttemptTakesStripPositionAndHeightInThatOrder) {
  // Flat densities: every point lies under the density (the last strip ends only a rounding
  // step past the support), so each draw is one attempt of three uniforms.
  const int draws = 1000;
  const std::vector<double> u = UniformsFromHalf(3 * draws);

  Probe<PosGenX> positive(unit_flat);
  Random::SetSeed(0.5);
  for (int d = 0; d < draws; ++d) {
    const double x = positive.Next();
    const double* e = positive.strip_edges();
    const int i = static_cast<int>(u[3 * d] * positive.strip_count());
    ASSERT_EQ(x, e[i] + u[3 * d + 1] * (e[i + 1] - e[i])) << d;
  }

  // The first uniform gives both the side and the strip.
  Probe<SymGenX> symmetric(half_on_unit_interval);
  Random::SetSeed(0.5);
  for (int d = 0; d < draws; ++d) {
    const double x = symmetric.Next();
    const double* e = symmetric.strip_edges();
    ASSERT_EQ(symmetric.strip_count(), 100);
    const double side = u[3 * d] > 0.5 ? -1.0 : 1.0;
    const double w = u[3 * d] > 0.5 ? 1.0 - u[3 * d] : u[3 * d];
    const int i = static_cast<int>(w * 100);
    ASSERT_EQ(x, side * (e[i] + u[3 * d + 1] * (e[i + 1] - e[i]))) << d;
  }

  // Right strips 0 .. 49 from the mode 0, left strips 50 .. 99; the outermost right strip
  // (49) ends at entry 120.
  AsymProbe<AsymGenX> asymmetric(half_on_unit_interval, 0.0);
  Random::SetSeed(0.5);
  int outermost_right = 0;
  for (int d = 0; d < draws; ++d) {
    const double x = asymmetric.Next();
    const double* e = asymmetric.strip_edges();
    ASSERT_EQ(asymmetric.strip_count(), 100);
    ASSERT_EQ(asymmetric.right_last(), 49);
    const int i = static_cast<int>(u[3 * d] * 100);
    const int j = i == 49 ? 120 : i + 1;
    if (i == 49) ++outermost_right;
    ASSERT_EQ(x, e[i] + u[3 * d + 1] * (e[j] - e[i])) << d;
    if (i == 49) { ASSERT_GT(x, 0.98); }
    if (i >= 50) { ASSERT_LE(x, 0.0); }
  }
  EXPECT_GT(outermost_right, 0);
}

TEST(RejectionTables, GammaOfShapeZeroDrawsZero) {
  // The table over the density of y = x^0 gives out just past y = 1 (at edge 51) and every
  // accepted y lies below 1, so y^(1/0) is 0: the degenerate limit of the gamma family, which
  // matches the reported mean and variance of 0.
  Random::SetSeed(0.5);
  Gamma gamma(0.0);
  for (int i = 0; i < 1000; ++i) { ASSERT_EQ(gamma.Next(), 0.0); }
  EXPECT_EQ(gamma.PopulationMean().finite_value, 0.0);
}

TEST(NormalTable, SharedByEveryLiveNormal) {
  Random::SetSeed(0.5);
  ASSERT_EQ(NormalProbe::users(), 0);
  auto first = std::make_unique<NormalProbe>();
  const double* edges = first->strip_edges();
  auto second = std::make_unique<NormalProbe>();
  EXPECT_EQ(second->strip_edges(), edges);
  {
    Probe<ChiSqOneDf> chi(1.0);
    EXPECT_EQ(chi.strip_edges(), edges);
    EXPECT_EQ(NormalProbe::users(), 3);
  }
  EXPECT_EQ(NormalProbe::users(), 2);
  first.reset();
  EXPECT_EQ(NormalProbe::users(), 1);
  // The second still draws from the same arrays (the sanitizer build would see a freed table).
  double sum = 0.0;
  for (int i = 0; i < 1000; ++i) sum += second->Next();
  EXPECT_LT(std::fabs(sum / 1000), 0.2);
  second.reset();
  EXPECT_EQ(NormalProbe::users(), 0);
  // The next Normal builds a new table of the same size.
  NormalProbe third;
  EXPECT_EQ(NormalProbe::users(), 1);
  EXPECT_EQ(third.strip_count(), 106);
  EXPECT_GT(std::fabs(third.Next()), 0.0);
}

}  // namespace
}  // namespace heartwood
