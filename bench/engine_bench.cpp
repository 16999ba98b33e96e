// The engine's whole request through the library on large trees: read the Newick text, keep a
// random half of the tips (or remove ten) and write the result. The command line cannot carry
// such trees (one argument holds about 128 KB on Linux), so the library is timed directly.
// Peak memory is reported as the process's high-water mark: run one benchmark per process
// (--benchmark_filter) to read it for that benchmark alone. bench/prune_once.cpp times the
// same request as a whole process on tree files.
#include "random_trees.h"

#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <sys/resource.h>

namespace {

using heartwood::name_list;
using heartwood::phylogeny;

struct workload {
  std::string text;
  name_list half;
  name_list ten;
};

const workload& random_binary(int tips) {
  static std::map<int, workload> cache;
  auto found = cache.find(tips);
  if (found != cache.end()) return found->second;
  heartwood::testing::random_tree_shape shape;
  shape.tips = tips;
  const phylogeny t = heartwood::testing::random_phylogeny(static_cast<std::uint32_t>(tips), shape);
  workload load;
  load.text = t.to_newick(true);
  std::mt19937 engine(42);
  for (int i = 1; i <= tips; ++i)
    if (engine() % 2 == 0) load.half.push_back("t" + std::to_string(i));
  for (int i = 0; i < 10; ++i) load.ten.push_back("t" + std::to_string(1 + engine() % static_cast<unsigned>(tips)));
  return cache.emplace(tips, std::move(load)).first->second;
}

const workload& caterpillar(int depth) {
  static std::map<int, workload> cache;
  auto found = cache.find(depth);
  if (found != cache.end()) return found->second;
  workload load;
  for (int i = 1; i <= depth; ++i) load.text += "(t" + std::to_string(i) + ":1.25,";
  load.text += "last:1";
  for (int i = 1; i < depth; ++i) load.text += "):0.5";
  load.text += ");";
  for (int i = 1; i <= depth; i += 2) load.half.push_back("t" + std::to_string(i));
  for (int i = 1; i <= 10; ++i) load.ten.push_back("t" + std::to_string(i * depth / 11));
  return cache.emplace(depth, std::move(load)).first->second;
}

void report_peak_memory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void run_request(benchmark::State& state, const workload& load, bool keep_half) {
  std::size_t written = 0;
  for (auto _ : state) {
    phylogeny t = phylogeny().parse_newick(load.text);
    const phylogeny result = keep_half ? std::move(t).include_taxa(load.half) : std::move(t).exclude_taxa(load.ten);
    const std::string text = result.to_newick(true);
    written = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["out_bytes"] = static_cast<double>(written);
  report_peak_memory(state);
}

void keep_half_of_random_tree(benchmark::State& state) {
  run_request(state, random_binary(static_cast<int>(state.range(0))), true);
}
void remove_ten_from_random_tree(benchmark::State& state) {
  run_request(state, random_binary(static_cast<int>(state.range(0))), false);
}
void keep_half_of_caterpillar(benchmark::State& state) {
  run_request(state, caterpillar(static_cast<int>(state.range(0))), true);
}
void remove_ten_from_caterpillar(benchmark::State& state) {
  run_request(state, caterpillar(static_cast<int>(state.range(0))), false);
}

// The phases apart, and the same text read and written back unpruned: the floor a prune is
// measured against.
void parse_random_tree(benchmark::State& state) {
  const workload& load = random_binary(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    phylogeny t = phylogeny().parse_newick(load.text);
    benchmark::DoNotOptimize(t.first_in_preorder());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(load.text.size()));
  report_peak_memory(state);
}
// The prune phase alone: keep half, or remove ten (whose cost should follow the ten names
// rather than the tree).
void prune_parsed_tree(benchmark::State& state, bool keep_half) {
  const workload& load = random_binary(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    phylogeny t = phylogeny().parse_newick(load.text);
    state.ResumeTiming();
    phylogeny result = keep_half ? std::move(t).include_taxa(load.half) : std::move(t).exclude_taxa(load.ten);
    benchmark::DoNotOptimize(result.first_in_preorder());
    state.PauseTiming();
    result = phylogeny();
    state.ResumeTiming();
  }
}
void prune_half_of_parsed_tree(benchmark::State& state) { prune_parsed_tree(state, true); }
void prune_ten_of_parsed_tree(benchmark::State& state) { prune_parsed_tree(state, false); }
void write_random_tree(benchmark::State& state) {
  const workload& load = random_binary(static_cast<int>(state.range(0)));
  const phylogeny t = phylogeny().parse_newick(load.text);
  for (auto _ : state) {
    const std::string text = t.to_newick(true);
    benchmark::DoNotOptimize(text.data());
  }
}
void read_and_write_unpruned(benchmark::State& state) {
  const workload& load = random_binary(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const phylogeny t = phylogeny().parse_newick(load.text);
    const std::string text = t.to_newick(true);
    benchmark::DoNotOptimize(text.data());
  }
  report_peak_memory(state);
}

BENCHMARK(parse_random_tree)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(prune_half_of_parsed_tree)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(prune_ten_of_parsed_tree)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(write_random_tree)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(read_and_write_unpruned)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(keep_half_of_random_tree)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(remove_ten_from_random_tree)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(keep_half_of_caterpillar)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(remove_ten_from_caterpillar)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
