// Benchmarks of the covariance-matrix methods: the lambda and selection-strength searches on
// coalescent trees of 64 to 5,000 tips (fitted on the tree), the lambda search on a matrix
// (through its eigendecomposition, and the reference that factors every point's matrix), one
// matrix grid point against the three separately inverting estimators it replaces, and the
// covariance matrix of larger trees, random and caterpillars (the deepest tree of a size).
#include "comparative/covariance_matrix.h"
#include "comparative/gls_fit.h"
#include "comparative/lambda_search.h"
#include "engine/platform/console.h"

#include "comparative/covariance/random_newick.h"

#include <benchmark/benchmark.h>

#include <random>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using heartwood::phylogeny;

// A random binary tree: clades are formed by joining two random neighbours of the list.
phylogeny random_tree(int tips, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> hundredths(10, 100);
  std::vector<std::string> subtrees;
  for (int i = 0; i < tips; ++i) subtrees.push_back(std::string("t").append(std::to_string(i)).append(":").append(std::to_string(hundredths(random) / 100.0)));
  while (subtrees.size() > 1) {
    const std::size_t at = random() % (subtrees.size() - 1);
    subtrees[at] = "(" + subtrees[at] + "," + subtrees[at + 1] + "):" + std::to_string(hundredths(random) / 100.0);
    subtrees.erase(subtrees.begin() + static_cast<long>(at) + 1);
  }
  return phylogeny().parse_newick("(" + subtrees.front() + ");");
}

// A coalescent tree: lineages merge two at a time after exponential waits with rate k(k - 1)/2,
// so every tip stands at height 0.
phylogeny coalescent_tree(int tips, unsigned seed) {
  return phylogeny().parse_newick(heartwood::testing::random_newick(tips, seed, {true}));
}

NEWMAT::ColumnVector random_trait(int tips, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> normal;
  NEWMAT::ColumnVector y(tips);
  for (int i = 1; i <= tips; ++i) y(i) = normal(random);
  return y;
}

// Swallows the report lines while a benchmark runs.
class null_buffer : public std::streambuf {
 protected:
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// Runs `search` with the report lines swallowed.
template <class search_type>
void run_quietly(benchmark::State& state, search_type search) {
  null_buffer sink;
  std::streambuf* const previous = heartwood::report_stream().rdbuf(&sink);
  for (auto _ : state) benchmark::DoNotOptimize(search());
  heartwood::report_stream().rdbuf(previous);
}

// The whole lambda search (11,002 grid points) on a coalescent tree, fitted on the tree.
void estimate_lambda(benchmark::State& state) {
  const int tips = static_cast<int>(state.range(0));
  const phylogeny tree = coalescent_tree(tips, 11);
  const NEWMAT::ColumnVector y = random_trait(tips, 12);
  run_quietly(state, [&] { return tree.estimate_lambda(y, false); });
}
BENCHMARK(estimate_lambda)->Arg(128)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The whole selection search (150,000 grid points) on a coalescent tree, fitted on the tree.
void estimate_selection(benchmark::State& state) {
  const int tips = static_cast<int>(state.range(0));
  const phylogeny tree = coalescent_tree(tips, 21);
  const NEWMAT::ColumnVector y = random_trait(tips, 22);
  run_quietly(state, [&] { return tree.estimate_selection(y, false); });
}
BENCHMARK(estimate_selection)->Arg(64)->Arg(500)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The lambda search through the matrix, as for a tree whose names its matrix cannot take.
void search_lambda_on_matrix(benchmark::State& state) {
  const int tips = static_cast<int>(state.range(0));
  const NEWMAT::Matrix v = coalescent_tree(tips, 11).covariance_matrix();
  const NEWMAT::ColumnVector y = random_trait(tips, 12);
  run_quietly(state, [&] { return heartwood::search_lambda(y, v, 1.1, 0.0, false); });
}
BENCHMARK(search_lambda_on_matrix)->Arg(128)->Arg(500)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The reference: every grid point's matrix built and factored on its own.
void search_lambda_through_matrix(benchmark::State& state) {
  const int tips = static_cast<int>(state.range(0));
  const NEWMAT::Matrix v = coalescent_tree(tips, 11).covariance_matrix();
  const NEWMAT::ColumnVector y = random_trait(tips, 12);
  run_quietly(state, [&] { return heartwood::search_lambda_through_matrix(y, v, 1.1, 0.0, false); });
}
BENCHMARK(search_lambda_through_matrix)->Arg(128)->Unit(benchmark::kMillisecond);

// One grid point: the transformed matrix factored once for everything.
void lambda_point_factored(benchmark::State& state) {
  const int tips = static_cast<int>(state.range(0));
  const NEWMAT::Matrix v = random_tree(tips, 11).covariance_matrix();
  const NEWMAT::ColumnVector y = random_trait(tips, 12);
  heartwood::gls_fitter fitter(y);
  for (auto _ : state) {
    double* const w = fitter.matrix();
    for (int i = 0; i < tips; ++i)
      for (int j = 0; j < tips; ++j) w[i * tips + j] = i == j ? v(i + 1, j + 1) : v(i + 1, j + 1) * 0.5;
    benchmark::DoNotOptimize(fitter.fit(1.0 / (tips - 1.0)).log_likelihood);
  }
}
BENCHMARK(lambda_point_factored)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);

// The same point through the estimators, each inverting the matrix itself.
void lambda_point_separate(benchmark::State& state) {
  const int tips = static_cast<int>(state.range(0));
  const NEWMAT::Matrix v = random_tree(tips, 11).covariance_matrix();
  const NEWMAT::ColumnVector y = random_trait(tips, 12);
  for (auto _ : state) benchmark::DoNotOptimize(heartwood::lambda_log_likelihood(y, v, 0.5));
}
BENCHMARK(lambda_point_separate)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);

void covariance_matrix(benchmark::State& state) {
  const phylogeny tree = random_tree(static_cast<int>(state.range(0)), 13);
  for (auto _ : state) benchmark::DoNotOptimize(tree.covariance_matrix());
}
BENCHMARK(covariance_matrix)->Arg(128)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void covariance_matrix_caterpillar(benchmark::State& state) {
  const phylogeny tree = phylogeny().parse_newick(heartwood::testing::caterpillar_newick(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(tree.covariance_matrix());
}
BENCHMARK(covariance_matrix_caterpillar)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
