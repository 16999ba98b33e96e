// Expressions over generators and mixtures: their draws, means and variances, and who frees
// their nodes. The sanitizer build turns any leak or double free here into a failure.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <vector>

#include "engine/platform/console.h"
#include "random/random_library.h"
#include "random_test_support.h"

namespace heartwood {
namespace {

using testing::ThrowsWith;
using RBD_COMMON::Logic_error;
using RBD_COMMON::Runtime_error;
using ER = ExtendedReal;

// Inherits the constructors so that a test can build the mixture exactly as MixedRandom would, and
// exposes the protected ComponentCount to check how many components remain once the expression has
// been flattened.
struct MixtureProbe : MixedRandom {
  using MixedRandom::MixedRandom;
  int components() const { return ComponentCount; }
};

::testing::AssertionResult Matches(const ER& actual, const ER& expected) {
  // Kinds are compared first, so infinities, Undefined and the default-constructed "absent" value
  // match on their kind alone; only a finite Number is also compared by value, to within 1e-12.
  if (actual.kind != expected.kind)
    return ::testing::AssertionFailure() << "kind " << actual.kind << ", not " << expected.kind;
  if (actual.kind == ER::Number && std::fabs(actual.finite_value - expected.finite_value) > 1e-12)
    return ::testing::AssertionFailure() << actual.finite_value << ", not " << expected.finite_value;
  return ::testing::AssertionSuccess();
}

TEST(Combinations, MeansAndVariances) {
  Uniform X, Y;
  Pareto pareto2(2.0), pareto_half(0.5);
  Cauchy cauchy;
  Normal normal;
  // absent is a default ExtendedReal; the end of this test shows it prints as "missing".
  const ER pos(ER::PosInfinity), neg(ER::NegInfinity), undefined(ER::Undefined), absent;
  struct Case {
    const char* expression;
    std::function<Random&()> build;
    ER mean, variance;
  };
  // X is uniform on [0,1], with mean 0.5 and variance 1/12. So X(3) is three independent draws
  // added: mean 1.5, variance 3/12 = 0.25. X * Y has variance E[X²]E[Y²] − 1/16 = 1/9 − 1/16 =
  // 7/144. Pareto(2) − X with mean 1.5 implies a Pareto(2) mean of 2. Pareto(2) * 0 has an
  // undefined variance (zero times infinity), while Normal * 0 has 0.
  const Case cases[] = {
      {"-X", [&]() -> Random& { return -X; }, -0.5, 1.0 / 12},
      {"X * 2", [&]() -> Random& { return X * 2.0; }, 1.0, 1.0 / 3},
      {"2 * X", [&]() -> Random& { return 2.0 * X; }, 1.0, 1.0 / 3},
      {"X + 3", [&]() -> Random& { return X + 3.0; }, 3.5, 1.0 / 12},
      {"3 + X", [&]() -> Random& { return 3.0 + X; }, 3.5, 1.0 / 12},
      {"X - 3", [&]() -> Random& { return X - 3.0; }, -2.5, 1.0 / 12},
      {"3 - X", [&]() -> Random& { return 3.0 - X; }, 2.5, 1.0 / 12},
      {"X / 4", [&]() -> Random& { return X / 4.0; }, 0.125, 1.0 / 12 / 16},
      {"1 / X", [&]() -> Random& { return 1.0 / X; }, absent, absent},
      {"X(3)", [&]() -> Random& { return X(3); }, 1.5, 0.25},
      {"X(0)", [&]() -> Random& { return X(0); }, 0.0, 0.0},
      {"X + Y", [&]() -> Random& { return X + Y; }, 1.0, 1.0 / 6},
      {"X * Y", [&]() -> Random& { return X * Y; }, 0.25, 7.0 / 144},
      {"X - Y", [&]() -> Random& { return X - Y; }, 0.0, 1.0 / 6},
      {"X / Y", [&]() -> Random& { return X / Y; }, absent, absent},
      {"2 * X + Y", [&]() -> Random& { return 2.0 * X + Y; }, 1.5, 5.0 / 12},
      {"(X + Y)(2) - 1", [&]() -> Random& { return (X + Y)(2) - 1.0; }, 1.0, 1.0 / 3},
      {"Pareto(2) - X", [&]() -> Random& { return pareto2 - X; }, 1.5, pos},
      {"Pareto(2) * X", [&]() -> Random& { return pareto2 * X; }, 1.0, pos},
      {"Pareto(2) * 0", [&]() -> Random& { return pareto2 * 0.0; }, 0.0, undefined},
      {"-Pareto(0.5)", [&]() -> Random& { return -pareto_half; }, neg, pos},
      {"Cauchy + X", [&]() -> Random& { return cauchy + X; }, undefined, pos},
      {"Normal * 0", [&]() -> Random& { return normal * 0.0; }, 0.0, 0.0},
      {"1 / X + X", [&]() -> Random& { return 1.0 / X + X; }, absent, absent},
  };
  // Each case builds a fresh tree of nodes over the generators on the stack. DeleteTree frees only
  // those nodes, so X, Y and the others remain usable by the next case.
  for (const Case& c : cases) {
    Random& expression = c.build();
    EXPECT_TRUE(Matches(expression.PopulationMean(), c.mean)) << c.expression;
    EXPECT_TRUE(Matches(expression.PopulationVariance(), c.variance)) << c.expression;
    expression.DeleteTree();
  }
  std::ostringstream text;
  Random& reciprocal = 1.0 / X;
  text << reciprocal.PopulationMean() << " " << reciprocal.PopulationVariance();
  reciprocal.DeleteTree();
  EXPECT_EQ(text.str(), "missing missing");
}

// u keeps the first eight uniforms after seeding with 0.5. Each case reseeds, so its expression
// consumes exactly the same uniforms.
TEST(Combinations, DrawsFollowTheExpression) {
  Uniform X;
  Normal N;
  Random::SetSeed(0.5);
  std::vector<double> u;
  for (int i = 0; i < 8; ++i) u.push_back(X.Next());

  struct Case {
    const char* expression;
    std::function<Random&()> build;
    // The function is given the uniforms and a cursor. It advances the cursor by as many uniforms
    // as one draw of the expression consumes.
    std::function<double(const std::vector<double>&, std::size_t&)> expected;  // from the uniforms
  };
  const Case cases[] = {
      {"X / 4", [&]() -> Random& { return X / 4.0; }, [](auto& v, auto& i) { return v[i++] * 0.25; }},
      {"3 - X", [&]() -> Random& { return 3.0 - X; }, [](auto& v, auto& i) { return 3.0 - v[i++]; }},
      {"-X", [&]() -> Random& { return -X; }, [](auto& v, auto& i) { return -v[i++]; }},
      {"2 / X", [&]() -> Random& { return 2.0 / X; }, [](auto& v, auto& i) { return 2.0 / v[i++]; }},
      {"X(3)", [&]() -> Random& { return X(3); },
       [](auto& v, auto& i) {
         // These are separate, sequenced reads: a + b written as v[i++] + v[i++] would leave the
         // order of the increments unspecified.
         const double a = v[i++], b = v[i++];
         return a + b + v[i++];
       }},
      {"X / X", [&]() -> Random& { return X / X; },
       [](auto& v, auto& i) {
         // The same generator used twice in X / X gives two independent draws, so the result is a
         // ratio of two uniforms and not 1.
         const double a = v[i++];
         return a / v[i++];
       }},
  };
  for (const Case& c : cases) {
    Random& expression = c.build();
    Random::SetSeed(0.5);
    std::size_t used = 0;
    // Two draws per case check that the cursor stays in step from one draw to the next.
    for (int draw = 0; draw < 2; ++draw) { EXPECT_EQ(expression.Next(), c.expected(u, used)) << c.expression; }
    expression.DeleteTree();
  }

  // The left operand is drawn first.
  for (int order = 0; order < 4; ++order) {
    // Orders 0 and 2 put X on the left, while orders 1 and 3 put N on the left. The draws below
    // follow that side first, using the one seed shared by both generators.
    Random& expression = order == 0 ? static_cast<Random&>(X - N)
                       : order == 1 ? static_cast<Random&>(N - X)
                       : order == 2 ? static_cast<Random&>(X * N)
                                    : static_cast<Random&>(N / X);
    Random::SetSeed(0.5);
    const double first = order % 2 == 0 ? X.Next() : N.Next();
    const double second = order % 2 == 0 ? N.Next() : X.Next();
    const double expected = order < 2 ? first - second : order == 2 ? first * second : first / second;
    Random::SetSeed(0.5);
    EXPECT_EQ(expression.Next(), expected) << order;
    expression.DeleteTree();
  }

  Random::SetSeed(0.5);
  // X(0) always yields 0 and consumes no uniform, which is why X's next draw is still u[0].
  Random& zero = X(0);
  for (int i = 0; i < 3; ++i) { EXPECT_EQ(zero.Next(), 0.0); }
  zero.DeleteTree();
  EXPECT_EQ(X.Next(), u[0]);  // X(0) drew nothing

  // Across 1000 draws, 3 − X must stay strictly inside (2, 3).
  Random& reflected = 3.0 - X;
  for (int i = 0; i < 1000; ++i) {
    const double v = reflected.Next();
    ASSERT_TRUE(v > 2.0 && v < 3.0) << v;
  }
  reflected.DeleteTree();
}

TEST(Combinations, NodeHeldInSeveralPlacesIsFreedOnce) {
  Uniform X, Y;
  Random::SetSeed(0.5);
  Random& sum = X + Y;
  Random& square = sum * sum;  // the sum hangs in two places
  // The mean is 1.0 = 1 × 1, so the two uses of sum count as independent operands, not as E[S²] =
  // 1 + 1/6.
  EXPECT_TRUE(Matches(square.PopulationMean(), 1.0));
  square.Next();
  square.DeleteTree();

  Random& shared = -X;
  Random& tree = (shared + shared) + shared(2);
  // The mean is −0.5 + −0.5 + 2 × (−0.5) = −2, with the shared node freed only once.
  EXPECT_TRUE(Matches(tree.PopulationMean(), -2.0));
  tree.DeleteTree();
}

TEST(Combinations, DeepExpressionsNeedNoDeepCallStack) {
  // Expressions built in a loop are as deep as the loop is long; drawing from them, their means
  // and variances, and freeing them must not take a call per level.
  const int depth = 300000;
  Uniform X;
  Random* left_deep = &X;
  for (int i = 0; i < depth; ++i) left_deep = &(*left_deep + 1.0);
  Random::SetSeed(0.5);
  // Adding 1.0 in a loop, rather than adding depth at once, reproduces the rounding of the tree's
  // own level-by-level additions.
  double expected = 0.7597081859938765;  // the first uniform, then one added per level
  for (int i = 0; i < depth; ++i) expected += 1.0;
  EXPECT_EQ(left_deep->Next(), expected);
  double expected_mean = 0.5;
  for (int i = 0; i < depth; ++i) expected_mean += 1.0;
  EXPECT_TRUE(Matches(left_deep->PopulationMean(), expected_mean));
  // The added constants contribute no variance, so the variance stays at 1/12.
  EXPECT_TRUE(Matches(left_deep->PopulationVariance(), 1.0 / 12));
  left_deep->DeleteTree();

  // X + (X + (... + X)): the left operand of each level is drawn before the levels below it.
  const int pairs = 200000;
  Random* right_deep = &X;
  // Each level puts X on the left of the deeper tree, so the outermost X takes u[0] and the
  // innermost X takes u[pairs].
  for (int i = 0; i < pairs; ++i) right_deep = &(X + *right_deep);
  Random::SetSeed(0.5);
  std::vector<double> u(pairs + 1);
  for (double& v : u) v = X.Next();
  double sum = u[pairs];
  // Summing from the innermost outward matches the order of the tree's additions, so the result is
  // bit-for-bit equal.
  for (int i = pairs - 1; i >= 0; --i) sum = u[i] + sum;
  Random::SetSeed(0.5);
  EXPECT_EQ(right_deep->Next(), sum);
  // 0.5 × 200001 = 100000.5.
  EXPECT_NEAR(right_deep->PopulationMean().finite_value, 0.5 * (pairs + 1), 1e-6);
  right_deep->DeleteTree();

  // A product's variance needs both operands' means and variances at every level.
  Constant two(2.0);
  Random* products = &X;
  for (int i = 0; i < 1000; ++i) products = &(*products * two);
  // ldexp gives 0.5 × 2^1000 exactly, which is the mean after 1000 doublings.
  EXPECT_TRUE(Matches(products->PopulationMean(), std::ldexp(0.5, 1000)));
  products->DeleteTree();
}

TEST(Mixtures, LongMixtureListsNeedNoDeepCallStack) {
  const int terms = 300000;
  Uniform X, Y;
  RandomMixList* list = &(X(0.5) + Y(0.25));
  // Odd indices get Y and even ones get X, which matches the first two terms, X(0.5) and Y(0.25).
  for (int i = 2; i < terms; ++i) list = &(*list + (i % 2 ? Y : X)(0.125));
  EXPECT_EQ(list->CountTerms(), terms);
  // Filling consumes the list's nodes, left to right.
  std::vector<double> weights(terms);
  std::vector<Random*> generators(terms);
  int index = 0;
  // FillTerms consumes the list's nodes, so nothing deletes list afterwards.
  list->FillTerms(index, weights.data(), generators.data());
  EXPECT_EQ(index, terms);
  EXPECT_EQ(weights[0], 0.5);
  EXPECT_EQ(weights[1], 0.25);
  EXPECT_EQ(weights[terms - 1], 0.125);
  for (int i = 0; i < terms; ++i) { ASSERT_EQ(generators[i], i % 2 ? &Y : &X) << i; }

  // This list is freed without being filled; its zero-weight terms are never checked against a sum
  // of 1.
  RandomMixList* doomed = &(X(0.5) + Y(0.5));
  for (int i = 2; i < terms; ++i) doomed = &(*doomed + X(0.0));
  doomed->DeleteTree();
}

TEST(Mixtures, NormalAndExponential) {
  Normal N;
  Exponential E;
  // Mean: 0.3·0 + 0.7·1 = 0.7. Variance: E[Z²] = 0.3·1 + 0.7·2 = 1.7, and 1.7 − 0.49 = 1.21.
  MixtureProbe mixture(N(0.3) + E(0.7));  // the expression's three nodes are freed here
  EXPECT_EQ(mixture.components(), 2);
  EXPECT_TRUE(Matches(mixture.PopulationMean(), 0.7));
  EXPECT_TRUE(Matches(mixture.PopulationVariance(), 1.21));
}

TEST(Mixtures, PicksComponentsByWeight) {
  Constant one(1.0), two(2.0), three(3.0);
  // The nested list flattens into three components, with mean 0.2 + 0.6 + 1.5 = 2.3.
  MixtureProbe mixture(one(0.2) + (two(0.3) + three(0.5)));
  EXPECT_EQ(mixture.components(), 3);
  EXPECT_TRUE(Matches(mixture.PopulationMean(), 2.3));
  Random::SetSeed(0.5);
  int counts[4] = {};
  const int n = 100000;
  // Constants draw exactly 1, 2 or 3, so the value indexes counts directly and counts[0] stays
  // unused.
  for (int i = 0; i < n; ++i) ++counts[static_cast<int>(mixture.Next())];
  // One standard deviation of a share near 0.5 is √(0.25/100000) ≈ 0.0016, so 0.005 allows about
  // three.
  EXPECT_NEAR(counts[1] / double(n), 0.2, 0.005);
  EXPECT_NEAR(counts[2] / double(n), 0.3, 0.005);
  EXPECT_NEAR(counts[3] / double(n), 0.5, 0.005);
}

TEST(Mixtures, OwnsTheNodesAmongItsComponents) {
  Uniform X, Y;
  {
    // A combination node as a component is freed with the mixture.
    MixtureProbe mixture((X + Y)(0.5) + (X * 2.0)(0.5));
    // The mean is 0.5·1 + 0.5·1 = 1.0, and the nodes go with the mixture at the end of this block.
    EXPECT_TRUE(Matches(mixture.PopulationMean(), 1.0));
    Random::SetSeed(0.5);
    mixture.Next();
  }
  {
    Random& sum = X + Y;
    // Nothing here frees sum, so the mixture must free it, and only once even though it is listed
    // twice. Mean: 0.25 + 0.25 + 0.25 = 0.75.
    Random* components[] = {&sum, &X, &sum};  // the same node twice
    const double weights[] = {0.25, 0.5, 0.25};
    MixtureProbe mixture(3, weights, components);
    EXPECT_TRUE(Matches(mixture.PopulationMean(), 0.75));
  }
  {
    // A term used twice, and a list used twice, in one expression.
    RandomMixTerm& term = X(0.25);
    RandomMixList& list = Y(0.125) + X(0.125);
    // Two terms plus the list's two terms twice gives six components. Together X weighs 0.75 and Y
    // 0.25, for a mean of 0.5.
    MixtureProbe mixture(term + term + (list + list));
    EXPECT_EQ(mixture.components(), 6);
    EXPECT_TRUE(Matches(mixture.PopulationMean(), 0.5));
  }
}

TEST(Mixtures, Failures) {
  Uniform X, Y, Z;
  Normal N;
  // A plain generator is not a mixture expression, so it is refused.
  EXPECT_TRUE(ThrowsWith<Logic_error>([&] { MixedRandom m(N); }, "Random: illegal combination"));
  Random& sum = X + Y;  // a combination that is not a mixture is refused and stays the caller's
  EXPECT_TRUE(ThrowsWith<Logic_error>([&] { MixedRandom m(sum); }, "Random: illegal combination"));
  sum.DeleteTree();

  Random& term = N(0.3);
  // Terms and lists exist only to be consumed by a mixture and have no Next of their own.
  EXPECT_TRUE(ThrowsWith<Logic_error>([&] { term.Next(); }, "Random: Next not defined"));
  Random& list = X(0.5) + Y(0.5);
  EXPECT_TRUE(ThrowsWith<Logic_error>([&] { list.Next(); }, "Random: Next not defined"));
  EXPECT_EQ(list.CountTerms(), 2);
  EXPECT_EQ(term.CountTerms(), 1);
  term.DeleteTree();
  list.DeleteTree();

  // Weights that do not add to 1, after the expression has been consumed: the node among the
  // components is freed before the failure leaves the constructor.
  EXPECT_TRUE(ThrowsWith<Runtime_error>([&] { MixedRandom m((X + Y)(0.3) + Z(0.3)); },
                                        "Random: probs don't add to 1 (b)"));
  // From an array: the node stays the caller's.
  Random& node = X * Y;
  Random* components[] = {&node, &Z};
  const double weights[] = {0.7, 0.7};
  // The weights add to 1.4.
  EXPECT_TRUE(ThrowsWith<Runtime_error>([&] { MixedRandom m(2, weights, components); },
                                        "Random: probs don't add to 1 (a)"));
  // After the failed construction the node is still whole and belongs to the caller, with mean 0.5
  // × 0.5.
  EXPECT_TRUE(Matches(node.PopulationMean(), 0.25));
  node.DeleteTree();
  // A component count of zero is refused, even with valid arrays.
  EXPECT_TRUE(ThrowsWith<Logic_error>([&] { MixedRandom m(0, weights, components); }, "Random: illegal parameters"));
}

}  // namespace
}  // namespace heartwood
