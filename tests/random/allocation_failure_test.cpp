// The random library when an allocation yields nothing: every table, sub-generator, node and
// work array ends in Bad_alloc "Random: out of space" with nothing leaked, and the histogram
// writes its one line instead. This program replaces the non-throwing allocation operators,
// which the library uses for all of its allocations, so that a test can make them fail.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "engine/platform/console.h"
#include "process_runner.h"
#include "random/random_library.h"
#include "random_test_support.h"

namespace {

bool allocations_fail = false;

// Makes every non-throwing allocation of the library yield nothing while it lives.
struct FailingAllocations {
  FailingAllocations() { allocations_fail = true; }
  ~FailingAllocations() { allocations_fail = false; }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace

// Otherwise they allocate through the ordinary operators, so that the ordinary delete frees.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (allocations_fail) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (allocations_fail) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace heartwood {
namespace {

using testing::ThrowsWith;
using RBD_COMMON::Bad_alloc;

double unit_flat(double x) { return x >= 0.0 && x <= 1.0 ? 1.0 : 0.0; }
double half_flat(double x) { return x >= -1.0 && x <= 1.0 ? 0.5 : 0.0; }

const char* const out_of_space = "Random: out of space";

TEST(OutOfSpace, TableBuildsFailAndCanBeRetried) {
  Random::SetSeed(0.5);
  PosGenX positive(unit_flat);
  SymGenX symmetric(half_flat);
  AsymGenX asymmetric(half_flat, 0.0);
  for (Random* generator : {static_cast<Random*>(&positive), static_cast<Random*>(&symmetric),
                            static_cast<Random*>(&asymmetric)}) {
    {
      FailingAllocations failing;
      EXPECT_TRUE(ThrowsWith<Bad_alloc>([&] { generator->Next(); }, out_of_space)) << generator->ClassName();
    }
    // Nothing was built, so the next draw builds the tables.
    const double x = generator->Next();
    EXPECT_TRUE(x >= -1.0 && x <= 1.0) << generator->ClassName();
  }
  FailingAllocations failing;
  EXPECT_TRUE(ThrowsWith<Bad_alloc>([] { Normal normal; }, out_of_space));
}

TEST(OutOfSpace, SubGeneratorsAndTables) {
  const double weights[] = {0.5, 0.5};
  const double values[] = {1.0, 2.0};
  FailingAllocations failing;
  EXPECT_TRUE(ThrowsWith<Bad_alloc>([&] { DiscreteGen g(2, weights); }, out_of_space));
  EXPECT_TRUE(ThrowsWith<Bad_alloc>([&] { DiscreteGen g(2, weights, values); }, out_of_space));
  EXPECT_TRUE(ThrowsWith<Bad_alloc>([] { Gamma g(2.5); }, out_of_space));
  EXPECT_TRUE(ThrowsWith<Bad_alloc>([] { ChiSq g(4, 2.0); }, out_of_space));
  EXPECT_TRUE(ThrowsWith<Bad_alloc>([] { Poisson g(3.0); }, out_of_space));
  EXPECT_TRUE(ThrowsWith<Bad_alloc>([] { Poisson g(30.0); }, out_of_space));
  EXPECT_TRUE(ThrowsWith<Bad_alloc>([] { Binomial g(10, 0.3); }, out_of_space));
  EXPECT_TRUE(ThrowsWith<Bad_alloc>([] { Binomial g(100, 0.3); }, out_of_space));
}

TEST(OutOfSpace, NodesAndMixtures) {
  Uniform X, Y;
  {
    FailingAllocations failing;
    EXPECT_TRUE(ThrowsWith<Bad_alloc>([&] { X + Y; }, out_of_space));
    EXPECT_TRUE(ThrowsWith<Bad_alloc>([&] { 2.0 * X; }, out_of_space));
    EXPECT_TRUE(ThrowsWith<Bad_alloc>([&] { X(3); }, out_of_space));
    EXPECT_TRUE(ThrowsWith<Bad_alloc>([&] { X(0.5); }, out_of_space));
  }
  // The expression is left whole and stays the caller's.
  Random& expression = (X + Y)(0.5) + Y(0.5);
  {
    FailingAllocations failing;
    EXPECT_TRUE(ThrowsWith<Bad_alloc>([&] { MixedRandom m(expression); }, out_of_space));
  }
  EXPECT_EQ(expression.CountTerms(), 2);
  expression.DeleteTree();

  Random& node = X * Y;
  Random* components[] = {&node, &Y};
  const double weights[] = {0.5, 0.5};
  {
    FailingAllocations failing;
    EXPECT_TRUE(ThrowsWith<Bad_alloc>([&] { MixedRandom m(2, weights, components); }, out_of_space));
  }
  node.DeleteTree();
}

TEST(OutOfSpace, ShallowExpressionsDrawAndFreeWithoutAllocating) {
  Random::SetSeed(0.5);
  Uniform X, Y;
  Random& expression = (X + Y)(3) * 2.0 - X;
  Random& mixture_expression = expression(0.5) + Y(0.5);
  auto* mixture = new MixedRandom(mixture_expression);
  FailingAllocations failing;
  EXPECT_NO_THROW(expression.Next());
  EXPECT_NO_THROW(mixture->Next());
  EXPECT_EQ(expression.PopulationMean().finite_value, 5.5);
  // Freeing never allocates: the mixture frees the expression among its components.
  delete mixture;
}

TEST(OutOfSpace, DeepExpressionsFailWholeAndFreeWithoutAllocating) {
  Random::SetSeed(0.5);
  Uniform X;
  Random* chain = &X;
  for (int i = 0; i < 1000; ++i) chain = &(*chain + 1.0);
  RandomMixList* list = &(X(0.5) + X(0.25));
  for (int i = 0; i < 1000; ++i) list = &(*list + X(0.25 / 1000));
  FailingAllocations failing;
  EXPECT_TRUE(ThrowsWith<Bad_alloc>([&] { chain->Next(); }, out_of_space));
  EXPECT_TRUE(ThrowsWith<Bad_alloc>([&] { chain->PopulationMean(); }, out_of_space));
  // Filling a mixture's terms takes its room before it consumes anything.
  double weights[1002];
  Random* generators[1002];
  int index = 0;
  EXPECT_TRUE(ThrowsWith<Bad_alloc>([&] { list->FillTerms(index, weights, generators); }, out_of_space));
  EXPECT_EQ(index, 0);
  chain->DeleteTree();
  list->DeleteTree();
}

TEST(OutOfSpace, PermutationWorkArray) {
  Random::SetSeed(0.5);
  RandomPermutation permutation;
  int chosen[3];
  FailingAllocations failing;
  EXPECT_TRUE(ThrowsWith<Bad_alloc>([&] { permutation.Choose(10, 3, chosen, 0); }, out_of_space));
}

TEST(OutOfSpace, HistogramWritesOneLineOnly) {
  const auto result = heartwood::testing::run_in_child([] {
    Random::SetSeed(0.5);
    Uniform u;
    FailingAllocations failing;
    Histogram(u, 100);
    report_stream().flush();
  });
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "\r\nNo memory for Histogram\r\n");
}

}  // namespace
}  // namespace heartwood
