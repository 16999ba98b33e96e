// Benchmarks of the random library: the uniform source, the table generators, the alias
// table (also when it fails on a probability that is not a number), the per-call draws and an
// expression tree.
#include <benchmark/benchmark.h>

#include "random/random_library.h"

#include <climits>
#include <limits>
#include <vector>

namespace {

using namespace heartwood;

// Every benchmark built on this template draws the same sequence from run to run, because the seed
// is set before the generator is made; the constructor arguments are passed through unchanged.
template <typename Generator, typename... Arguments>
void DrawFrom(benchmark::State& state, Arguments... arguments) {
  Random::SetSeed(0.5);
  // The generator is constructed once, outside the timed loop, so only Next is measured.
  Generator generator(arguments...);
  for (auto _ : state) benchmark::DoNotOptimize(generator.Next());
}

void BM_Uniform(benchmark::State& state) { DrawFrom<Uniform>(state); }
void BM_Normal(benchmark::State& state) { DrawFrom<Normal>(state); }
void BM_Exponential(benchmark::State& state) { DrawFrom<Exponential>(state); }
void BM_GammaSmall(benchmark::State& state) { DrawFrom<Gamma>(state, 0.5); }
void BM_GammaLarge(benchmark::State& state) { DrawFrom<Gamma>(state, 2.5); }
void BM_PoissonSmall(benchmark::State& state) { DrawFrom<Poisson>(state, 3.0); }
void BM_PoissonLarge(benchmark::State& state) { DrawFrom<Poisson>(state, 100.0); }
void BM_BinomialLarge(benchmark::State& state) { DrawFrom<Binomial>(state, 1000, 0.3); }
void BM_ChiSqNoncentral(benchmark::State& state) { DrawFrom<ChiSq>(state, 6, 2.0); }

// The mean is given on every call, not at construction; the argument runs from 3 to 1000.
void BM_PoissonPerCall(benchmark::State& state) {
  Random::SetSeed(0.5);
  PoissonPerCall poisson;
  const double mean = static_cast<double>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(poisson.Draw(mean));
}

// The trial count is passed on every call, with the success probability held at 0.3.
void BM_BinomialPerCall(benchmark::State& state) {
  Random::SetSeed(0.5);
  BinomialPerCall binomial;
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(binomial.Draw(n, 0.3));
}

void BM_Expression(benchmark::State& state) {
  Random::SetSeed(0.5);
  Normal N;
  Exponential E;
  // The operators combine N and E into one object reached through a reference; it is kept for the
  // whole loop, and DeleteTree is called on it only after timing ends.
  Random& expression = 2.0 * N(3) - E + 1.0;
  for (auto _ : state) benchmark::DoNotOptimize(expression.Next());
  expression.DeleteTree();
}

void BM_Mixture(benchmark::State& state) {
  Random::SetSeed(0.5);
  Normal N;
  Exponential E;
  // The mixture is built once from the two generators, outside the loop.
  MixedRandom mixture(N(0.3) + E(0.7));
  for (auto _ : state) benchmark::DoNotOptimize(mixture.Next());
}

void BM_Choose(benchmark::State& state) {
  Random::SetSeed(0.5);
  RandomPermutation permutation;
  int chosen[10];
  for (auto _ : state) {
    // Each iteration fills chosen with 10 values out of 1000; reading chosen[0] keeps the call
    // from being optimised away.
    permutation.Choose(1000, 10, chosen, 1);
    benchmark::DoNotOptimize(chosen[0]);
  }
}

// Building an alias table over n equal probabilities, and over the same with one that is not a
// number, which fails as quickly as the valid table is built.
void AliasTable(benchmark::State& state, bool with_not_a_number) {
  const int n = static_cast<int>(state.range(0));
  // Every probability is 1/n, so for n = 2000 each is 0.0005.
  std::vector<double> p(n, 1.0 / n);
  // The value that is not a number sits in the middle, at index 1000 when n = 2000.
  if (with_not_a_number) p[n / 2] = std::numeric_limits<double>::quiet_NaN();
  for (auto _ : state) {
    // A failing construction throws, and the empty handler lets the loop go on, so each iteration
    // times the work up to the throw; a table that does get built is destroyed at the end of each
    // iteration.
    try {
      DiscreteGen table(n, p.data());
      benchmark::DoNotOptimize(table);
    } catch (...) {
    }
  }
}
void BM_AliasTable(benchmark::State& state) { AliasTable(state, false); }
void BM_AliasTableNotANumber(benchmark::State& state) { AliasTable(state, true); }

// The largest number of trials.
void BM_BinomialLargest(benchmark::State& state) { DrawFrom<Binomial>(state, INT_MAX, 0.5); }

BENCHMARK(BM_Uniform);
BENCHMARK(BM_Normal);
BENCHMARK(BM_Exponential);
BENCHMARK(BM_GammaSmall);
BENCHMARK(BM_GammaLarge);
BENCHMARK(BM_PoissonSmall);
BENCHMARK(BM_PoissonLarge);
BENCHMARK(BM_BinomialLarge);
BENCHMARK(BM_ChiSqNoncentral);
BENCHMARK(BM_PoissonPerCall)->Arg(3)->Arg(50)->Arg(150)->Arg(1000);
BENCHMARK(BM_BinomialPerCall)->Arg(20)->Arg(500)->Arg(5000);
BENCHMARK(BM_Expression);
BENCHMARK(BM_Mixture);
BENCHMARK(BM_Choose);
// Milliseconds, since a table over 200,000 entries takes far longer than one draw.
BENCHMARK(BM_AliasTable)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AliasTableNotANumber)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinomialLargest);

}  // namespace

BENCHMARK_MAIN();
