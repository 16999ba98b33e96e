// Benchmarks of the covariance-matrix methods: the lambda and selection-strength searches on
// coalescent trees of 64 to 5,000 tips (fitted on the tree), the selection search on deep
// caterpillars and random trees with tips at different depths beside it, the lambda search on
// coalescent, balanced and caterpillar trees with and without tips on edges of length 0, on a
// matrix (through its eigendecomposition, up to 3,000 tips, and the reference that factors
// every point's matrix), that eigendecomposition against the matrix library's, one
// matrix grid point against the three separately inverting estimators it replaces, and the
// covariance matrix of larger trees, random and caterpillars (the deepest tree of a size).
#include "comparative/covariance_matrix.h"
#include "comparative/gls_fit.h"
#include "comparative/lambda_search.h"
#include "comparative/symmetric_eigen.h"
#include "engine/platform/console.h"

#include "comparative/covariance/random_newick.h"

#include <benchmark/benchmark.h>
#include <newmat/newmatap.h>

#include <algorithm>
#include <cmath>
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

// The whole lambda search on a tree with about one tip in a hundred on an edge of length 0 (as
// for identical sequences), against the same tree without them: a coalescent tree (shape 0), a
// balanced tree with random lengths (1) and the caterpillar of lengths 0.125 and 1.5 (2). Such
// tips pin their clades at lambda = 1 and nearly pin them at the grid's point next to it; the
// caterpillar's tip edges also cross 0 at grid points above 1, with or without them.
void estimate_lambda_zero_tips(benchmark::State& state) {
  const int tips = static_cast<int>(state.range(1));
  const int zero_tips = static_cast<int>(state.range(2));
  heartwood::testing::tree_shape shape;
  shape.ultrametric = state.range(0) == 0;
  shape.joins = state.range(0) == 1 ? heartwood::testing::joining::balanced : heartwood::testing::joining::random_neighbours;
  shape.zero_tips = zero_tips;
  const phylogeny tree = phylogeny().parse_newick(state.range(0) == 2 ? heartwood::testing::caterpillar_newick(tips, "1.5", zero_tips)
                                                                      : heartwood::testing::random_newick(tips, 11, shape));
  const NEWMAT::ColumnVector y = random_trait(tips, 12);
  run_quietly(state, [&] { return tree.estimate_lambda(y, false); });
}
BENCHMARK(estimate_lambda_zero_tips)
    ->ArgNames({"shape", "tips", "zero_tips"})
    ->Args({0, 5000, 0})
    ->Args({0, 5000, 50})
    ->Args({1, 4096, 0})
    ->Args({1, 4096, 40})
    ->Args({2, 1000, 0})
    ->Args({2, 1000, 10})
    ->Args({2, 2000, 0})
    ->Args({2, 2000, 20})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// The whole selection search (150,000 grid points) on a coalescent tree, fitted on the tree.
void estimate_selection(benchmark::State& state) {
  const int tips = static_cast<int>(state.range(0));
  const phylogeny tree = coalescent_tree(tips, 21);
  const NEWMAT::ColumnVector y = random_trait(tips, 22);
  run_quietly(state, [&] { return tree.estimate_selection(y, false); });
}
BENCHMARK(estimate_selection)->Arg(64)->Arg(128)->Arg(500)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same search on a caterpillar with edges of 4: its tips stand 4 to 4 (n - 1) deep, so
// beyond alpha = 8 / (n - 2) its points take the walk of the process. Set beside
// estimate_selection of as many tips.
void estimate_selection_deep_caterpillar(benchmark::State& state) {
  const int tips = static_cast<int>(state.range(0));
  const phylogeny tree = phylogeny().parse_newick(heartwood::testing::even_caterpillar_newick(tips, 4.0));
  const NEWMAT::ColumnVector y = random_trait(tips, 22);
  run_quietly(state, [&] { return tree.estimate_selection(y, false); });
}
BENCHMARK(estimate_selection_deep_caterpillar)->Arg(128)->Arg(500)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same search on random trees whose tips stand at different depths: lengths of 0.05 to
// 2.05, and (second argument 50) the same shapes with lengths 50 times as long, whose points
// mostly take the walk of the process.
void estimate_selection_random_lengths(benchmark::State& state) {
  const int tips = static_cast<int>(state.range(0));
  heartwood::testing::tree_shape shape;
  shape.length_scale = static_cast<double>(state.range(1));
  const phylogeny tree = phylogeny().parse_newick(heartwood::testing::random_newick(tips, 21, shape));
  const NEWMAT::ColumnVector y = random_trait(tips, 22);
  run_quietly(state, [&] { return tree.estimate_selection(y, false); });
}
BENCHMARK(estimate_selection_random_lengths)
    ->Args({128, 1})
    ->Args({128, 50})
    ->Args({500, 1})
    ->Args({500, 50})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// The lambda search through the matrix, as for a tree whose names its matrix cannot take.
void search_lambda_on_matrix(benchmark::State& state) {
  const int tips = static_cast<int>(state.range(0));
  const NEWMAT::Matrix v = coalescent_tree(tips, 11).covariance_matrix();
  const NEWMAT::ColumnVector y = random_trait(tips, 12);
  run_quietly(state, [&] { return heartwood::search_lambda(y, v, 1.1, 0.0, false); });
}
BENCHMARK(search_lambda_on_matrix)->Arg(128)->Arg(500)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The 90th percentile of a benchmark's repetitions.
double p90(const std::vector<double>& times) {
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  return sorted[static_cast<std::size_t>(std::ceil(0.9 * static_cast<double>(sorted.size()))) - 1];
}

// The same at sizes where the eigendecomposition is the search's cost; one search per
// repetition.
BENCHMARK(search_lambda_on_matrix)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ComputeStatistics("p90", p90);

// The lambda-scaled matrix D^-1/2 V D^-1/2 of a coalescent tree, as the search decomposes it.
NEWMAT::SymmetricMatrix unit_diagonal_covariance(int tips) {
  const NEWMAT::Matrix v = coalescent_tree(tips, 11).covariance_matrix();
  NEWMAT::SymmetricMatrix m(tips);
  for (int i = 1; i <= tips; ++i)
    for (int j = 1; j <= i; ++j) m(i, j) = v(i, j) / std::sqrt(v(i, i) * v(j, j));
  return m;
}

// The search's decomposition: eigenvalues and two vectors rotated into the eigenvectors.
void eigenvalues_and_rotations(benchmark::State& state) {
  const int tips = static_cast<int>(state.range(0));
  const NEWMAT::SymmetricMatrix m = unit_diagonal_covariance(tips);
  const std::size_t n = static_cast<std::size_t>(tips);
  std::vector<double> lower(heartwood::packed_index(n, 0));
  std::vector<double> eigenvalues(n), ones(n), values(n);
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j <= i; ++j) lower[heartwood::packed_index(i, j)] = m(static_cast<int>(i) + 1, static_cast<int>(j) + 1);
    std::fill(ones.begin(), ones.end(), 1.0);
    std::fill(values.begin(), values.end(), 0.5);
    double* const carried[] = {ones.data(), values.data()};
    benchmark::DoNotOptimize(heartwood::eigenvalues_and_rotations(n, lower.data(), eigenvalues.data(), carried, 2));
  }
}
// The matrix library's eigendecomposition with its eigenvectors, which the search used before.
void library_eigendecomposition(benchmark::State& state) {
  const NEWMAT::SymmetricMatrix m = unit_diagonal_covariance(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    NEWMAT::DiagonalMatrix eigenvalues;
    NEWMAT::Matrix vectors;
    NEWMAT::EigenValues(m, eigenvalues, vectors);
    benchmark::DoNotOptimize(eigenvalues(1));
  }
}
BENCHMARK(eigenvalues_and_rotations)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ComputeStatistics("p90", p90);
BENCHMARK(library_eigendecomposition)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ComputeStatistics("p90", p90);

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
  const phylogeny tree = phylogeny().parse_newick(heartwood::testing::caterpillar_newick(static_cast<int>(state.range(0)), "1.5"));
  for (auto _ : state) benchmark::DoNotOptimize(tree.covariance_matrix());
}
BENCHMARK(covariance_matrix_caterpillar)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
