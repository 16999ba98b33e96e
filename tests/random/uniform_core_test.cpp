// The shuffled uniform source and its seeds, the base generator's defaults, kind names,
// ExtendedReal arithmetic and text, and LogGamma.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iomanip>
#include <limits>
#include <memory>
#include <sstream>

#include "process_runner.h"
#include "engine/platform/console.h"
#include "random/random_library.h"
#include "random_test_support.h"

namespace heartwood {
namespace {

using testing::ThrowsWith;
using RBD_COMMON::Bad_alloc;
using RBD_COMMON::Logic_error;

// NaN fails every comparison and -0.0 equals 0.0, so both probe the range checks of the seed and
// of DensityAt below.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Exact equality pins the source's step, shuffle and scaling. These three values recur across this
// file as the first draws after seeding 0.5.
TEST(UniformCore, SeedHalfGivesTheKnownSequence) {
  Random::SetSeed(0.5);
  // The state has already moved on by the 128 draws that filled the shuffle table.
  EXPECT_EQ(Random::GetSeed(), 0.11995540233328938);
  Uniform u;
  EXPECT_EQ(u.Next(), 0.7597081859938765);
  EXPECT_EQ(u.Next(), 0.24325869149327484);
  EXPECT_EQ(u.Next(), 0.967346447919353);
}

TEST(UniformCore, EveryGeneratorSharesTheOneSequence) {
  Random::SetSeed(0.5);
  Random base;
  Uniform u;
  // The base and the Uniform take turns from one process-wide sequence rather than each starting
  // its own.
  EXPECT_EQ(base.Next(), 0.7597081859938765);
  EXPECT_EQ(u.Next(), 0.24325869149327484);
  EXPECT_EQ(base.Next(), 0.967346447919353);
  // Seeding again restarts the sequence.
  Random::SetSeed(0.5);
  EXPECT_EQ(u.Next(), 0.7597081859938765);
}

TEST(UniformCore, SeedOutsideTheOpenUnitIntervalIsRefusedAndChangesNothing) {
  // Each round reseeds to 0.5 first, so after a refused seed both the reported state and the next
  // draw must still match that seeding.
  for (double seed : {0.0, 1.0, -0.25, 1.5, nan, inf, -inf, -0.0}) {
    Random::SetSeed(0.5);
    EXPECT_TRUE(ThrowsWith<Logic_error>([&] { Random::SetSeed(seed); }, "Random: seed out of range"))
        << "seed " << seed;
    EXPECT_EQ(Random::GetSeed(), 0.11995540233328938) << "seed " << seed;
    EXPECT_EQ(Uniform().Next(), 0.7597081859938765) << "seed " << seed;
  }
}

TEST(UniformCore, SeedBelowOneStateStepSticksAtTheTopValue) {
  // 1e-10 passes the range check but truncates to a state of 0, which the first step maps to
  // 2147483647, a fixed point of the step.
  Random::SetSeed(1e-10);
  // The reported seed is the state over 2^31, so the fixed point reads 2147483647 / 2147483648.
  EXPECT_EQ(Random::GetSeed(), 2147483647.0 / 2147483648.0);
  Uniform u;
  // With the state fixed, every value the source hands out repeats.
  for (int i = 0; i < 5; ++i) { EXPECT_EQ(u.Next(), 0.9999999999472156); }
}

TEST(UniformCore, DrawBeforeFirstSeedFails) {
  // The test takes a GetSeed of 0.0 to mean nothing in this process has seeded the source. The
  // child process sees that and runs the body itself.
  if (Random::GetSeed() != 0.0) {
    // Another test has seeded this process: repeat this test alone in a fresh one.
    const auto result = heartwood::testing::run_program(
        "/proc/self/exe", {"--gtest_filter=UniformCore.DrawBeforeFirstSeedFails"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    // A filter that matches no test still exits with 0, so the summary line confirms that the one
    // test ran and passed.
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
    return;
  }
  const char* message = "Random number generator not initialised";
  Uniform u;
  EXPECT_TRUE(ThrowsWith<Logic_error>([&] { u.Next(); }, message));
  Normal normal;  // building the table draws nothing
  EXPECT_TRUE(ThrowsWith<Logic_error>([&] { normal.Next(); }, message));
  const double one[] = {1.0};
  // Even a single certain outcome goes through the source, so it too fails unseeded.
  DiscreteGen discrete(1, one);
  EXPECT_TRUE(ThrowsWith<Logic_error>([&] { discrete.Next(); }, message));
}

// The density is 1 on the closed interval [0, 1], -0.0 included, and 0 just outside it and for
// NaN. The expected variance 0.08333333333333333 is 1/12.
TEST(UniformCore, UniformDensityAndMoments) {
  Uniform u;
  EXPECT_EQ(u.DensityAt(1.0), 1.0);
  EXPECT_EQ(u.DensityAt(1.0000001), 0.0);
  EXPECT_EQ(u.DensityAt(-0.0), 1.0);
  EXPECT_EQ(u.DensityAt(0.5), 1.0);
  EXPECT_EQ(u.DensityAt(-1e-300), 0.0);
  EXPECT_EQ(u.DensityAt(nan), 0.0);
  EXPECT_EQ(u.PopulationMean().finite_value, 0.5);
  EXPECT_EQ(u.PopulationVariance().finite_value, 0.08333333333333333);
}

// The base acts as the unit uniform for its moments but has no density. As a leaf of a combination
// tree it counts one term and refuses to fill terms, leaving index at 0.
TEST(UniformCore, BaseDefaults) {
  Random base;
  EXPECT_TRUE(ThrowsWith<Logic_error>([&] { base.DensityAt(0.5); }, "density function not defined"));
  EXPECT_EQ(base.PopulationMean().kind, ExtendedReal::Number);
  EXPECT_EQ(base.PopulationMean().finite_value, 0.5);
  EXPECT_EQ(base.PopulationVariance().finite_value, 1.0 / 12.0);
  EXPECT_EQ(base.CountTerms(), 1);
  base.DeleteTree();  // a leaf: nothing happens
  int index = 0;
  double probabilities[1];
  Random* generators[1];
  EXPECT_TRUE(ThrowsWith<Logic_error>([&] { base.FillTerms(index, probabilities, generators); },
                                      "Random: illegal combination"));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(ThrowsWith<Bad_alloc>([] { ThrowOutOfSpace(); }, "Random: out of space"));
}

// Constant returns its value without consuming the source, which the first seeded uniform drawn
// afterwards shows.
TEST(UniformCore, ConstantDrawsItsValue) {
  Random::SetSeed(0.5);
  Constant c(2.5);
  EXPECT_EQ(c.Next(), 2.5);
  EXPECT_EQ(c.PopulationMean().finite_value, 2.5);
  EXPECT_EQ(c.PopulationVariance().finite_value, 0.0);
  EXPECT_EQ(Uniform().Next(), 0.7597081859938765);  // drew nothing from the source
}

// Helper kinds report the class they are built on: ChiSqOneDf says Normal, GammaSmallShape says
// PosGen, the Large variants say AsymGen, and the Small Poisson and binomial say Random.
TEST(UniformCore, KindNames) {
  const double half[] = {0.5, 0.5};
  const auto flat = [](double x) { return x >= 0.0 && x <= 1.0 ? 1.0 : 0.0; };
  Uniform x;
  struct Case {
    const char* expected;
    std::function<std::unique_ptr<Random>()> make;
  };
  // Unary plus turns the capture-free lambda into a plain function pointer for the X generators.
  const Case cases[] = {
      {"Random", [] { return std::make_unique<Random>(); }},
      {"Uniform", [] { return std::make_unique<Uniform>(); }},
      {"PosGen", [] { return std::make_unique<PosGen>(); }},
      {"SymGen", [] { return std::make_unique<SymGen>(); }},
      {"AsymGen", [] { return std::make_unique<AsymGen>(0.0); }},
      {"PosGenX", [&] { return std::make_unique<PosGenX>(+flat); }},
      {"SymGenX", [&] { return std::make_unique<SymGenX>(+flat); }},
      {"AsymGenX", [&] { return std::make_unique<AsymGenX>(+flat, 0.5); }},
      {"Normal", [] { return std::make_unique<Normal>(); }},
      {"Normal", [] { return std::make_unique<ChiSqOneDf>(1.0); }},
      {"ChiSq", [] { return std::make_unique<ChiSq>(3, 0.0); }},
      {"Exponential", [] { return std::make_unique<Exponential>(); }},
      {"PosGen", [] { return std::make_unique<GammaSmallShape>(0.5); }},
      {"AsymGen", [] { return std::make_unique<GammaLargeShape>(2.0); }},
      {"Gamma", [] { return std::make_unique<Gamma>(2.0); }},
      {"Pareto", [] { return std::make_unique<Pareto>(2.0); }},
      {"Cauchy", [] { return std::make_unique<Cauchy>(); }},
      {"Poisson", [] { return std::make_unique<Poisson>(3.0); }},
      {"AsymGen", [] { return std::make_unique<PoissonLarge>(20.0); }},
      {"Random", [] { return std::make_unique<PoissonSmall>(3.0); }},
      {"Binomial", [] { return std::make_unique<Binomial>(10, 0.3); }},
      {"AsymGen", [] { return std::make_unique<BinomialLarge>(100, 0.5); }},
      {"Random", [] { return std::make_unique<BinomialSmall>(10, 0.3); }},
      {"NegativeBinomial", [] { return std::make_unique<NegativeBinomial>(2.0, 0.4); }},
      {"DiscreteGen", [&] { return std::make_unique<DiscreteGen>(2, half); }},
      {"Constant", [] { return std::make_unique<Constant>(1.0); }},
      {"SumRandom", [] { return std::make_unique<SumRandom>(); }},
  };
  // Each generator is destroyed by its unique_ptr as soon as its name is checked.
  for (const Case& c : cases) { EXPECT_STREQ(c.make()->ClassName(), c.expected); }

  // The mixture is given the same Uniform twice, with equal weights.
  Random* uniforms[] = {&x, &x};
  MixedRandom mixture(2, half, uniforms);
  EXPECT_STREQ(mixture.ClassName(), "MixedRandom");
  // Every combination node answers with the base's name.
  Random* nodes[] = {&-x, &(x * 2.0), &(x + 1.0), &(1.0 - x), &(1.0 / x), &x(3),  &(x * x),
                     &(x + x), &(x - x), &(x / x), &x(0.5), &(x(0.5) + x(0.5))};
  // Each operator result is taken by address and released with DeleteTree once its name is
  // checked.
  for (Random* node : nodes) {
    EXPECT_STREQ(node->ClassName(), "Random");
    node->DeleteTree();
  }
}

#if defined(__GXX_ABI_VERSION)
// The table position of a virtual operation, read from the Itanium C++ ABI's representation of
// a pointer to a virtual member function (one more than the entry's byte offset in the table).
template <typename Operation>
std::ptrdiff_t TablePosition(Operation operation) {
  // The two words mirror the ABI's pair of function value and this adjustment, and the
  // static_assert rejects a representation of any other size.
  struct {
    std::ptrdiff_t pointer, adjustment;
  } representation;
  static_assert(sizeof(representation) == sizeof(operation));
  std::memcpy(&representation, &operation, sizeof(representation));
  // With 8-byte pointers, a stored 17 gives (17 - 1) / 8 = 2, the position of DensityAt.
  return (representation.pointer - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

TEST(UniformCore, VirtualOperationsInTheirOrder) {
  // The destructor takes two entries of the table (complete and deleting) after DensityAt.
  EXPECT_EQ(TablePosition(&Random::Next), 0);
  EXPECT_EQ(TablePosition(&Random::ClassName), 1);
  EXPECT_EQ(TablePosition(&Random::DensityAt), 2);
  EXPECT_EQ(TablePosition(&Random::PopulationMean), 5);
  EXPECT_EQ(TablePosition(&Random::PopulationVariance), 6);
  EXPECT_EQ(TablePosition(&Random::DeleteTree), 7);
  EXPECT_EQ(TablePosition(&Random::CountTerms), 8);
  EXPECT_EQ(TablePosition(&Random::FillTerms), 9);
}
#endif

// ---- ExtendedReal ---------------------------------------------------------------------------

using ER = ExtendedReal;

bool Same(const ER& a, const ER& b) {
  // The value is compared only for Number, so infinities, Undefined and Absent match by kind
  // alone, whatever finite_value they carry.
  return a.kind == b.kind && (a.kind != ER::Number || a.finite_value == b.finite_value);
}

std::string Text(const ER& e) {
  // Goes through the stream operator, which both the failure messages and the text tests use.
  std::ostringstream out;
  out << e;
  return out.str();
}

// The rows fix precedence: Absent beats everything including Undefined, and Undefined beats
// numbers and infinities. Opposite infinities added give Undefined, and so does zero times an
// infinity.
TEST(ExtendedRealArithmetic, Table) {
  const ER pos(ER::PosInfinity), neg(ER::NegInfinity), undefined(ER::Undefined), absent;
  struct Case {
    char op;
    ER a, b, expected;
  };
  // Plain numbers in the rows convert to Number values through the double constructor.
  const Case cases[] = {
      {'+', 2.0, 3.0, 5.0},
      {'+', 2.0, pos, pos},
      {'+', 2.0, neg, neg},
      {'+', pos, 2.0, pos},
      {'+', neg, 2.0, neg},
      {'+', pos, pos, pos},
      {'+', neg, neg, neg},
      {'+', pos, neg, undefined},
      {'+', neg, pos, undefined},
      {'+', undefined, 1.0, undefined},
      {'+', pos, undefined, undefined},
      {'+', absent, undefined, absent},
      {'+', undefined, absent, absent},
      {'+', absent, 1.0, absent},
      {'-', 5.0, 3.0, 2.0},
      {'-', 2.0, pos, neg},
      {'-', 2.0, neg, pos},
      {'-', pos, pos, undefined},
      {'-', neg, neg, undefined},
      {'-', pos, neg, pos},
      {'-', neg, pos, neg},
      {'-', pos, 7.0, pos},
      {'-', neg, 7.0, neg},
      {'-', absent, undefined, absent},
      {'-', 1.0, undefined, undefined},
      {'*', 2.0, 3.0, 6.0},
      {'*', 0.0, neg, undefined},
      {'*', -3.0, pos, neg},
      {'*', 3.0, neg, neg},
      {'*', -3.0, neg, pos},
      {'*', pos, 0.0, undefined},
      {'*', pos, -2.0, neg},
      {'*', neg, 2.0, neg},
      {'*', neg, neg, pos},
      {'*', pos, neg, neg},
      {'*', neg, pos, neg},
      {'*', pos, pos, pos},
      {'*', undefined, 0.0, undefined},
      {'*', absent, pos, absent},
      {'*', undefined, absent, absent},
  };
  for (const Case& c : cases) {
    // The op character picks the operator; anything but + and - means *.
    const ER result = c.op == '+' ? c.a + c.b : c.op == '-' ? c.a - c.b : c.a * c.b;
    EXPECT_TRUE(Same(result, c.expected))
        << Text(c.a) << " " << c.op << " " << Text(c.b) << " gave " << Text(result) << ", not "
        << Text(c.expected);
  }
}

TEST(ExtendedRealArithmetic, NegationAndSquare) {
  // Negation flips the sign of infinities and leaves Undefined and Absent as they are. Squaring
  // negative infinity gives positive infinity.
  EXPECT_TRUE(Same(-ER(2.0), ER(-2.0)));
  EXPECT_TRUE(Same(-ER(ER::PosInfinity), ER(ER::NegInfinity)));
  EXPECT_TRUE(Same(-ER(ER::NegInfinity), ER(ER::PosInfinity)));
  EXPECT_TRUE(Same(-ER(ER::Undefined), ER(ER::Undefined)));
  EXPECT_TRUE(Same(-ER(), ER()));
  EXPECT_TRUE(Same(Squared(ER(-3.0)), ER(9.0)));
  EXPECT_TRUE(Same(Squared(ER(ER::NegInfinity)), ER(ER::PosInfinity)));
  // A default ExtendedReal is Absent, while one made from the Number kind has that kind.
  EXPECT_EQ(ER().kind, ER::Absent);
  EXPECT_EQ(ER(ER::Number).kind, ER::Number);
}

TEST(ExtendedRealText, SpecialValuesAndWidth) {
  // The special kinds print as words, and numbers print in the stream's usual format.
  EXPECT_EQ(Text(ER(ER::PosInfinity)), "plus-infinity");
  EXPECT_EQ(Text(ER(ER::NegInfinity)), "minus-infinity");
  EXPECT_EQ(Text(ER(ER::Undefined)), "indefinite");
  EXPECT_EQ(Text(ER()), "missing");
  EXPECT_EQ(Text(ER(0.25)), "0.25");
  std::ostringstream out;
  // Width right-aligns words and numbers alike, applies to the next item only and never truncates.
  // So plus-infinity overruns width 5 and indefinite gets no padding, while setprecision(3) counts
  // significant digits, giving 3.14.
  out << std::setw(9) << ER() << "|" << std::setw(9) << std::setprecision(3) << ER(3.14159) << "|"
      << std::setw(5) << ER(ER::PosInfinity) << "|" << ER(ER::Undefined);
  EXPECT_EQ(out.str(), "  missing|     3.14|plus-infinity|indefinite");
}

// ---- LogGamma -------------------------------------------------------------------------------

TEST(LogGammaValues, AgreeWithTheGammaFunction) {
  // Gamma(1) = Gamma(2) = 1, so both logarithms are 0, and 0.5723649430 is ln sqrt(pi).
  EXPECT_NEAR(LogGamma(1.0), 0.0, 1e-10);
  EXPECT_NEAR(LogGamma(2.0), 0.0, 1e-10);
  EXPECT_NEAR(LogGamma(0.5), 0.5723649430, 5e-11);
  // The tolerance is 2e-9 relative to |lgamma(x)|, but absolute where that is below 1, as near x =
  // 1 and 2, where the value nears 0.
  for (double x : {0.1, 0.3, 0.9, 1.5, 3.0, 4.5, 10.0, 41.0, 100.0, 1000.0})
    EXPECT_NEAR(LogGamma(x), std::lgamma(x), 2e-9 * std::max(1.0, std::fabs(std::lgamma(x)))) << x;
}

}  // namespace
}  // namespace heartwood
