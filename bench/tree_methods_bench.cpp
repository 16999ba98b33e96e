// The tree methods on large trees: the random maxima of the distance indices (5000 lists each)
// on 1,000-tip trees with lists of 20 names, the shape statistics and make_ultrametric on
// 100,000 tips, pairwise_path_stats over every pair of 1,000 tips, the resolution of wide
// polytomies and the simulation of trees. Random binary trees come from the tests' generator,
// read back from their Newick text; caterpillars are the deepest trees of a size.
#include "comparative/distance_indices.h"
#include "comparative/tree_shape.h"
#include "engine/platform/console.h"
#include "engine/platform/crt_rand.h"
#include "random_trees.h"

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <streambuf>
#include <string>

namespace {

using heartwood::name_list;
using heartwood::phylogeny;

// The kind of tree is both the choice of generator in tree_of and part of its cache key.
enum class shape { random_binary, caterpillar };

// Each tree is built once per process for each kind and tip count, then shared by every benchmark
// that asks for it.
const phylogeny& tree_of(shape kind, int tips) {
  static std::map<std::pair<shape, int>, phylogeny> cache;
  const auto key = std::make_pair(kind, tips);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  phylogeny t;
  if (kind == shape::random_binary) {
    heartwood::testing::random_tree_shape random_shape;
    random_shape.tips = tips;
    // Read back from its text, so that its nodes lie in memory as a parsed tree's do.
    t = phylogeny().parse_newick(
        heartwood::testing::random_phylogeny(static_cast<std::uint32_t>(tips), random_shape).to_newick(true));
  } else {
    // For 3 tips the text becomes ((t1:0.5,t2:0.25):0.125,t3:1.5); so each further tip wraps the
    // clade before it.
    std::string text(static_cast<std::size_t>(tips - 1), '(');
    text += "t1:0.5,t2:0.25)";
    for (int i = 3; i <= tips; ++i) text += ":0.125,t" + std::to_string(i) + ":1.5)";
    t = phylogeny().parse_newick(text + ";");
  }
  return cache.emplace(key, std::move(t)).first->second;
}

// Twenty names spread over the tree's tips.
name_list twenty_names(const phylogeny& t) {
  const name_list tips = t.tip_names();
  name_list names;
  // The indices are i * size / 20, which for 1,000 tips gives 0, 50, 100 up to 950; a tree of
  // fewer than 20 tips yields repeated names.
  for (std::size_t i = 0; i < 20; ++i) names.push_back(tips[i * tips.size() / 20]);
  return names;
}

// A measure of a list that takes no focal name, called as those that take one.
template <double (*Measure)(const heartwood::node_tree&, name_list)>
double without_focal(const phylogeny& t, const name_list& names, const std::string&) {
  // The focal name is ignored; the list is copied into Measure's by-value parameter on every call,
  // so that copy counts in the timing.
  return Measure(t, names);
}

template <class Measure>
void random_maximum(benchmark::State& state, shape kind, Measure measure) {
  const phylogeny& t = tree_of(kind, static_cast<int>(state.range(0)));
  const name_list names = twenty_names(t);
  // The focal name is the first of the twenty, so it is itself in the list.
  const std::string focal = names.front();
  for (auto _ : state) benchmark::DoNotOptimize(measure(t, names, focal));
}

void BM_max_random_mean_pairwise_distance(benchmark::State& state, shape kind) {
  random_maximum(state, kind, without_focal<heartwood::max_random_mean_pairwise_distance>);
}
void BM_max_random_mean_nearest_taxon_distance(benchmark::State& state, shape kind) {
  random_maximum(state, kind, without_focal<heartwood::max_random_mean_nearest_taxon_distance>);
}
void BM_max_random_mean_distance_to_focal(benchmark::State& state, shape kind) {
  random_maximum(state, kind, heartwood::max_random_mean_distance_to_focal);
}
void BM_max_random_nearest_distance_to_focal(benchmark::State& state, shape kind) {
  random_maximum(state, kind, heartwood::max_random_nearest_distance_to_focal);
}
void BM_mean_nearest_taxon_distance_index(benchmark::State& state, shape kind) {
  // The member function is wrapped in a lambda to fit the same three-argument call as the free
  // functions.
  random_maximum(state, kind, [](const phylogeny& t, const name_list& names, const std::string&) {
    return t.mean_nearest_taxon_distance_index(names);
  });
}

BENCHMARK_CAPTURE(BM_max_random_mean_pairwise_distance, random_binary, shape::random_binary)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_max_random_mean_pairwise_distance, caterpillar, shape::caterpillar)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_max_random_mean_nearest_taxon_distance, random_binary, shape::random_binary)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_max_random_mean_nearest_taxon_distance, caterpillar, shape::caterpillar)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_max_random_mean_distance_to_focal, random_binary, shape::random_binary)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_max_random_nearest_distance_to_focal, random_binary, shape::random_binary)->Arg(1000)->Unit(benchmark::kMillisecond);
// This index alone also runs on 100,000 tips.
BENCHMARK_CAPTURE(BM_mean_nearest_taxon_distance_index, random_binary, shape::random_binary)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

template <class Statistic>
void shape_statistic(benchmark::State& state, shape kind, Statistic statistic) {
  const phylogeny& t = tree_of(kind, static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(statistic(t));
  // Items are counted per tip, so the rate reads as time per tip.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Nvar(benchmark::State& state, shape kind) { shape_statistic(state, kind, [](const phylogeny& t) { return t.Nvar(); }); }
void BM_C(benchmark::State& state, shape kind) { shape_statistic(state, kind, [](const phylogeny& t) { return t.C(); }); }
void BM_sum_inverse_subtree_height(benchmark::State& state, shape kind) {
  shape_statistic(state, kind, [](const phylogeny& t) { return t.sum_inverse_subtree_height(); });
}
void BM_mean_clade_imbalance(benchmark::State& state, shape kind) {
  shape_statistic(state, kind, [](const phylogeny& t) { return t.mean_clade_imbalance(); });
}
void BM_make_ultrametric(benchmark::State& state, shape kind) {
  // The new tree's tip count is taken only so that the result is used.
  shape_statistic(state, kind, [](const phylogeny& t) { return t.make_ultrametric().tip_count(); });
}

BENCHMARK_CAPTURE(BM_Nvar, random_binary, shape::random_binary)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_C, random_binary, shape::random_binary)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_C, caterpillar, shape::caterpillar)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_sum_inverse_subtree_height, random_binary, shape::random_binary)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_sum_inverse_subtree_height, caterpillar, shape::caterpillar)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_mean_clade_imbalance, caterpillar, shape::caterpillar)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_make_ultrametric, random_binary, shape::random_binary)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_make_ultrametric, caterpillar, shape::caterpillar)->Arg(100000)->Unit(benchmark::kMillisecond);
// The pairwise maximum on a 100,000 tip caterpillar is registered apart, with a case name that
// tells it from the 1,000 tip run.
BENCHMARK_CAPTURE(BM_max_random_mean_pairwise_distance, caterpillar_100000, shape::caterpillar)->Arg(100000)->Unit(benchmark::kMillisecond);

// The measures of one list of five names, spread over the tips, on a large tree.
template <class Measure>
void one_list(benchmark::State& state, shape kind, Measure measure) {
  const phylogeny& t = tree_of(kind, static_cast<int>(state.range(0)));
  const name_list tips = t.tip_names();
  name_list names;
  // With 1,000,000 tips the five names sit at indices 100,000, 300,000, 500,000, 700,000 and
  // 900,000.
  for (std::size_t i = 0; i < 5; ++i) names.push_back(tips[(2 * i + 1) * tips.size() / 10]);
  // The focal tip is at index size / 3 (333,333 for 1,000,000 tips), so it is not one of the five
  // names.
  const std::string focal = tips[tips.size() / 3];
  for (auto _ : state) benchmark::DoNotOptimize(measure(t, names, focal));
}

void BM_mean_pairwise_distance(benchmark::State& state, shape kind) {
  one_list(state, kind, without_focal<heartwood::mean_pairwise_distance>);
}
void BM_mean_nearest_taxon_distance(benchmark::State& state, shape kind) {
  one_list(state, kind, without_focal<heartwood::mean_nearest_taxon_distance>);
}
void BM_mean_distance_to_focal(benchmark::State& state, shape kind) {
  one_list(state, kind, heartwood::mean_distance_to_focal);
}
void BM_nearest_distance_to_focal(benchmark::State& state, shape kind) {
  one_list(state, kind, heartwood::nearest_distance_to_focal);
}

BENCHMARK_CAPTURE(BM_mean_pairwise_distance, random_binary, shape::random_binary)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_mean_pairwise_distance, caterpillar, shape::caterpillar)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_mean_nearest_taxon_distance, random_binary, shape::random_binary)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_mean_nearest_taxon_distance, caterpillar, shape::caterpillar)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_mean_distance_to_focal, random_binary, shape::random_binary)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_nearest_distance_to_focal, random_binary, shape::random_binary)->Arg(1000000)->Unit(benchmark::kMillisecond);

// pairwise_path_stats writes one line per call on the report stream; here it goes nowhere.
class discard_buffer final : public std::streambuf {
 protected:
  // Returning a value other than end-of-file tells the stream that the write succeeded, so it
  // never enters a failed state.
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
  // Every character is reported as written, and none is kept.
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

void BM_pairwise_path_stats(benchmark::State& state, shape kind) {
  const phylogeny& t = tree_of(kind, static_cast<int>(state.range(0)));
  discard_buffer discard;
  // The stream's own buffer is saved and then restored after the loop, so later output reaches it
  // again.
  std::streambuf* const report = heartwood::report_stream().rdbuf(&discard);
  // The call is given an empty name list.
  for (auto _ : state) benchmark::DoNotOptimize(t.pairwise_path_stats(true, {}).mean);
  heartwood::report_stream().rdbuf(report);
  // Items are ordered pairs, n(n - 1), which is 999,000 for 1,000 tips.
  state.SetItemsProcessed(state.iterations() * state.range(0) * (state.range(0) - 1));
}
BENCHMARK_CAPTURE(BM_pairwise_path_stats, random_binary, shape::random_binary)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same over a list of five names spread over a large tree.
void BM_pairwise_path_stats_of_a_list(benchmark::State& state, shape kind) {
  // The redirection spans all of one_list, including building the tree the first time it is used.
  discard_buffer discard;
  std::streambuf* const report = heartwood::report_stream().rdbuf(&discard);
  one_list(state, kind, [](const phylogeny& t, const name_list& names, const std::string&) {
    // The same call as above, but with false and the five names.
    return t.pairwise_path_stats(false, names).mean;
  });
  heartwood::report_stream().rdbuf(report);
}
BENCHMARK_CAPTURE(BM_pairwise_path_stats_of_a_list, random_binary, shape::random_binary)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pairwise_path_stats_of_a_list, caterpillar, shape::caterpillar)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pairwise_path_stats, caterpillar, shape::caterpillar)->Arg(1000)->Unit(benchmark::kMillisecond);

// The star is a root with one child per tip, each edge of length 1; for 3 tips the text is
// (t0:1,t1:1,t2:1);
void BM_resolve_star(benchmark::State& state) {
  std::string text = "(";
  for (int i = 0; i < state.range(0); ++i) text += (i > 0 ? ",t" : "t") + std::to_string(i) + ":1";
  const phylogeny star = phylogeny().parse_newick(text + ");");
  // The star is parsed once, outside the loop, and each iteration resolves that same tree again;
  // the tip count is read only to consume the result.
  for (auto _ : state) benchmark::DoNotOptimize(star.resolve_polytomies_randomly(0.5).tip_count());
}
BENCHMARK(BM_resolve_star)->Arg(100)->Arg(1000)->Arg(20000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_resolve_random_polytomies(benchmark::State& state) {
  heartwood::testing::random_tree_shape random_shape;
  random_shape.tips = static_cast<int>(state.range(0));
  // The generator is allowed up to eight children per node, so the tree holds polytomies of
  // several widths, not one single star.
  random_shape.max_children = 8;
  const phylogeny t = heartwood::testing::random_phylogeny(7, random_shape);
  for (auto _ : state) benchmark::DoNotOptimize(t.resolve_polytomies_randomly(0.5).tip_count());
}
BENCHMARK(BM_resolve_random_polytomies)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_simulate_tree(benchmark::State& state) {
  // The random state is reset once before the loop, so every run of this benchmark begins from the
  // same state.
  heartwood::crt_rand_reset();
  // Each iteration simulates a fresh tree, with the tip count taken from the benchmark argument,
  // and reads only its tip count.
  for (auto _ : state) benchmark::DoNotOptimize(phylogeny().simulate_tree(static_cast<int>(state.range(0)), 0.3).tip_count());
}
BENCHMARK(BM_simulate_tree)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

// The macro supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
