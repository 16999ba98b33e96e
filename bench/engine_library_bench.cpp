// The tree queries on large trees: the root-to-tip lengths and the ultrametric test on random
// binary trees read from Newick text (single-precision lengths) and with full double lengths
// (each tip's sum then walked from the tip), a deep caterpillar, and find_tips.
#include "engine/phylogeny/tree_queries.h"

#include "random_trees.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

using heartwood::phylogeny;

// Random binary trees; with `as_read` the lengths pass through single precision, as the
// Newick reader stores them.
const phylogeny& random_binary(int tips, bool as_read) {
  // Each tree is built once per process, keyed by tip count and by whether it was read back, and
  // shared by every benchmark that asks for it; a std::map keeps references to its elements valid
  // as later keys are inserted, so the returned reference outlives further calls.
  static std::map<std::pair<int, bool>, phylogeny> cache;
  const auto key = std::make_pair(tips, as_read);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  heartwood::testing::random_tree_shape shape;
  shape.tips = tips;
  phylogeny t = heartwood::testing::random_phylogeny(static_cast<std::uint32_t>(tips), shape);
  // The generated tree is replaced by the one parsed from its own Newick text, so its lengths are
  // the ones the writer prints and the reader stores.
  if (as_read) t = heartwood::read_newick(t.to_newick(true));
  return cache.emplace(key, std::move(t)).first->second;
}

// For depth 3 the text is (t1:1.25,(t2:1.25,(t3:1.25,last:1):0.5):0.5); which gives depth + 1
// tips, each nested one level deeper than the last.
const phylogeny& caterpillar(int depth) {
  static std::map<int, phylogeny> cache;
  auto found = cache.find(depth);
  if (found != cache.end()) return found->second;
  std::string text;
  for (int i = 1; i <= depth; ++i) text += "(t" + std::to_string(i) + ":1.25,";
  text += "last:1";
  for (int i = 1; i < depth; ++i) text += "):0.5";
  text += ");";
  return cache.emplace(depth, heartwood::read_newick(text)).first->second;
}

void max_root_to_tip_length_as_read(benchmark::State& state) {
  const phylogeny& t = random_binary(static_cast<int>(state.range(0)), true);
  for (auto _ : state) benchmark::DoNotOptimize(t.max_root_to_tip_length());
  // Items are counted per tip, so the reported rate stays comparable between the 10,000 and
  // 1,000,000 tip trees.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(max_root_to_tip_length_as_read)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void max_root_to_tip_length_double_lengths(benchmark::State& state) {
  // The generator's tree is used as built, never passed through Newick text.
  const phylogeny& t = random_binary(static_cast<int>(state.range(0)), false);
  for (auto _ : state) benchmark::DoNotOptimize(t.max_root_to_tip_length());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(max_root_to_tip_length_double_lengths)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void is_ultrametric_as_read(benchmark::State& state) {
  const phylogeny& t = random_binary(static_cast<int>(state.range(0)), true);
  for (auto _ : state) benchmark::DoNotOptimize(t.is_ultrametric());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(is_ultrametric_as_read)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The three queries run in each iteration, and the items are counted as depth, one fewer than the
// caterpillar's tips.
void caterpillar_queries(benchmark::State& state) {
  const phylogeny& t = caterpillar(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.max_root_to_tip_length());
    benchmark::DoNotOptimize(t.min_tip_depth());
    benchmark::DoNotOptimize(t.is_ultrametric());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(caterpillar_queries)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void find_tips_of_all_names(benchmark::State& state) {
  const phylogeny& t = random_binary(static_cast<int>(state.range(0)), true);
  // The tip iterators and the names are gathered once, outside the loop, so each iteration times
  // only find_tips looking up every tip name of the tree.
  const auto tips = heartwood::tip_iterators(t);
  const auto names = t.tip_names();
  for (auto _ : state) benchmark::DoNotOptimize(heartwood::find_tips(tips, names));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(find_tips_of_all_names)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
