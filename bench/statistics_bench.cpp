// The statistics library's costs: the single-precision tails that the comparative methods call
// in their searches, the tails at large degrees of freedom, the double-precision distribution
// functions, the regression on many points (its report sent to a null buffer) and the symmetric
// square root of a covariance-sized matrix.
#include "engine/platform/console.h"
#include "statistics/linear_regression.h"
#include "statistics/matrix_predicates.h"
#include "statistics/distributions.h"

#include <benchmark/benchmark.h>
#include <newmat/newmat.h>

#include <cmath>
#include <random>
#include <streambuf>
#include <vector>

namespace {

// Swallows the regression's report.
class null_buffer final : public std::streambuf {
 protected:
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

void f_upper_tail_grid(benchmark::State& state) {
  const auto df2 = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state)
    for (int i = 1; i <= 64; ++i) benchmark::DoNotOptimize(heartwood::f_upper_tail(1, df2, 0.125f * i));
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(f_upper_tail_grid)->Arg(3)->Arg(30)->Arg(300)->Arg(3000);

void chi_square_tail_grid(benchmark::State& state) {
  const double df = static_cast<double>(state.range(0));
  for (auto _ : state)
    for (int i = 0; i < 64; ++i) benchmark::DoNotOptimize(heartwood::chi_square_upper_tail(0.25 * i, df));
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(chi_square_tail_grid)->Arg(1)->Arg(10)->Arg(100);

void normal_functions(benchmark::State& state) {
  for (auto _ : state)
    for (int i = 1; i < 64; ++i) {
      benchmark::DoNotOptimize(heartwood::normal_cdf(-8 + 0.25 * i));
      benchmark::DoNotOptimize(heartwood::normal_quantile(i / 64.0));
    }
  state.SetItemsProcessed(state.iterations() * 63 * 2);
}
BENCHMARK(normal_functions);

void student_t(benchmark::State& state) {
  const auto df = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(heartwood::tprob(1.5, df));
}
BENCHMARK(student_t)->Arg(5)->Arg(500)->Arg(50000)->Arg(131074)->Arg(1000000)->Arg(2147483647);

// The tails at large degrees of freedom, where the double-precision forms answer: the F tail
// with 1 numerator d.f. around its 5 per cent point, the F tail with both d.f. large, and the
// chi-square tail around its mean.
void f_upper_tail_large(benchmark::State& state) {
  const auto df2 = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state)
    for (int i = 1; i <= 16; ++i) benchmark::DoNotOptimize(heartwood::f_upper_tail(1, df2, 0.5f * i));
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(f_upper_tail_large)->Arg(100000)->Arg(10000000)->Arg(2147483647);

void f_upper_tail_both_large(benchmark::State& state) {
  const auto df = static_cast<std::int32_t>(state.range(0));
  const float f = static_cast<float>(1 + 2 / std::sqrt(static_cast<double>(df)));
  for (auto _ : state) benchmark::DoNotOptimize(heartwood::f_upper_tail(df, df, f));
}
BENCHMARK(f_upper_tail_both_large)->Arg(100000)->Arg(10000000)->Arg(2147483647);

void chi_square_tail_large(benchmark::State& state) {
  const double df = static_cast<double>(state.range(0));
  for (auto _ : state)
    for (int i = -8; i < 8; ++i)
      benchmark::DoNotOptimize(heartwood::chi_square_upper_tail(df + 0.5 * i * std::sqrt(2 * df), df));
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(chi_square_tail_large)->Arg(10000)->Arg(1000000)->Arg(2147483647);

void linear_regression_points(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  std::mt19937 engine(7);
  std::normal_distribution<double> noise;
  std::vector<double> x(static_cast<std::size_t>(n));
  std::vector<double> y(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    x[static_cast<std::size_t>(i)] = i;
    y[static_cast<std::size_t>(i)] = 2 + 0.5 * i + noise(engine);
  }
  null_buffer sink;
  std::streambuf* report = heartwood::report_stream().rdbuf(&sink);
  for (auto _ : state) benchmark::DoNotOptimize(heartwood::linear_regression(x.data(), y.data(), n));
  heartwood::report_stream().rdbuf(report);
}
BENCHMARK(linear_regression_points)->Arg(100)->Arg(10000)->Arg(1000000);

void symmetric_square_root_size(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // A covariance matrix of a caterpillar-like tree: shared path lengths min(i, j).
  NEWMAT::Matrix covariance(n, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) covariance(i, j) = i < j ? i : j;
  for (auto _ : state) benchmark::DoNotOptimize(heartwood::symmetric_square_root(covariance));
}
BENCHMARK(symmetric_square_root_size)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
