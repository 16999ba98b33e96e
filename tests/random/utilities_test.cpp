// Permutations and sorting, per-call draws, and the bytes of the text histogram.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iomanip>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "engine/platform/console.h"
#include "process_runner.h"
#include "random/random_library.h"
#include "random_test_support.h"

namespace heartwood {
namespace {

using testing::ThrowsWith;
using RBD_COMMON::Logic_error;

// ---- Permutations ---------------------------------------------------------------------------

TEST(Permutations, ChooseGivesDistinctIntegersOfTheRange) {
  // Each test reseeds the shared generator first, so its draws do not depend on which tests ran
  // before it.
  Random::SetSeed(0.5);
  RandomPermutation permutation;
  struct Case {
    int N, M, start;
  };
  // The cases are a whole permutation, three values from a range starting below zero (-4..5), a
  // one-value range at 7, and 40 values out of 100.
  for (const Case& c : {Case{10, 10, 1}, Case{10, 3, -4}, Case{1, 1, 7}, Case{100, 40, 0}}) {
    std::vector<int> chosen(c.M);
    permutation.Choose(c.N, c.M, chosen.data(), c.start);
    std::vector<int> sorted = chosen;
    std::sort(sorted.begin(), sorted.end());
    // After sorting, adjacent_find returns end only when no two neighbours are equal, so every
    // chosen value is distinct.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << c.N << " " << c.M;
    // The sorted front and back are the extremes, so these two checks bound every value to
    // start..start+N-1; for example, N 10 and start -4 give -4..5.
    EXPECT_GE(sorted.front(), c.start);
    EXPECT_LE(sorted.back(), c.start + c.N - 1);
    if (c.N == c.M) {  // a permutation of the whole range
      std::vector<int> range(c.N);
      // iota fills start, start+1, and so on, so equality means each integer of the range appears
      // exactly once.
      std::iota(range.begin(), range.end(), c.start);
      EXPECT_EQ(sorted, range);
    }
  }
}

TEST(Permutations, ChooseEdgeCases) {
  Random::SetSeed(0.5);
  RandomPermutation permutation;
  // Sentinels show whether a request for zero values writes anything into the buffer.
  int untouched[2] = {-99, -99};
  permutation.Choose(5, 0, untouched, 1);
  EXPECT_EQ(untouched[0], -99);
  int room[6];
  // The buffer has six slots, so only the count check can fail here, not the room to write.
  EXPECT_TRUE(ThrowsWith<Logic_error>([&] { permutation.Choose(5, 6, room, 1); },
                                      "Random: N < M in RandomPermutation"));
  // Counts below zero, and ranges past the int range, cannot be chosen from.
  EXPECT_TRUE(ThrowsWith<Logic_error>([&] { permutation.Choose(5, -1, room, 1); }, "Random: illegal parameters"));
  EXPECT_TRUE(ThrowsWith<Logic_error>([&] { permutation.Choose(-2, -3, room, 1); }, "Random: illegal parameters"));
  // From INT_MAX-2, a range of 5 would end at INT_MAX+2, which is past the int range.
  EXPECT_TRUE(ThrowsWith<Logic_error>([&] { permutation.Choose(5, 2, room, INT_MAX - 2); },
                                      "Random: illegal parameters"));
  // A range of 3 from INT_MAX-2 ends exactly at INT_MAX, so it is accepted.
  permutation.Choose(3, 3, room, INT_MAX - 2);  // the last three ints
  std::sort(room, room + 3);
  EXPECT_EQ(room[0], INT_MAX - 2);
  EXPECT_EQ(room[2], INT_MAX);
}

TEST(Permutations, EveryOrderedPairEquallyLikely) {
  Random::SetSeed(0.75);
  RandomPermutation permutation;
  std::vector<double> outcomes;
  // There are 20 possible ordered pairs, so 40000 draws expect about 2000 in each cell.
  const int n = 40000;
  for (int i = 0; i < n; ++i) {
    int pair[2];
    permutation.Choose(5, 2, pair, 0);
    // The value a*5+b gives each ordered pair its own cell from 0 to 24; for example, (3, 1) goes
    // to cell 16.
    outcomes.push_back(pair[0] * 5 + pair[1]);
  }
  std::vector<double> probabilities(25, 0.0);
  for (int a = 0; a < 5; ++a)
    for (int b = 0; b < 5; ++b)
      if (a != b) probabilities[a * 5 + b] = 1.0 / 20;
  int df = 0;
  // The statistic call sets df, which then picks the critical value.
  const double statistic = testing::DiscreteFitStatistic(outcomes, probabilities, df);
  EXPECT_LT(statistic, testing::ChiSquareCritical(df));
}

TEST(Sorting, ShellSortAgreesWithSort) {
  Random::SetSeed(0.5);
  Uniform u;
  // The sizes include empty and one-element inputs and several pairs of neighbouring sizes.
  for (int n : {0, 1, 2, 8, 9, 35, 36, 100, 1000}) {
    std::vector<int> values(n);
    // If Next lies in [0, 1), this gives integers -25..24; with up to 1000 values, repeats are
    // certain.
    for (int& v : values) v = static_cast<int>(u.Next() * 50) - 25;  // with repeats
    std::vector<int> expected = values;
    std::sort(expected.begin(), expected.end());
    ShellSortInts(values.data(), n);
    EXPECT_EQ(values, expected) << n;
  }
  RandomSubset subset;
  int chosen[5] = {9, 3, 7, 1, 5};
  subset.SortChosen(5, chosen);
  EXPECT_EQ(std::vector<int>(chosen, chosen + 5), (std::vector<int>{1, 3, 5, 7, 9}));
  int sorted_choice[6];
  // RandomSubset's Choose should return distinct values already in ascending order, here from
  // 100..119.
  subset.Choose(20, 6, sorted_choice, 100);
  EXPECT_TRUE(std::is_sorted(sorted_choice, sorted_choice + 6));
  EXPECT_EQ(std::adjacent_find(sorted_choice, sorted_choice + 6), sorted_choice + 6);
}

// ---- Per-call draws -------------------------------------------------------------------------

TEST(PerCallDraws, PoissonSpecialMeans) {
  Random::SetSeed(0.5);
  PoissonPerCall poisson;
  EXPECT_EQ(poisson.Draw(0.0), 0);
  // The constant is the uniform expected straight after seed 0.5, so a match shows Draw(0.0) used
  // no uniforms.
  EXPECT_EQ(Uniform().Next(), 0.7597081859938765);  // the mean 0 drew nothing

  // Mean 150: a draw of mean 100 from the table generator, then one of mean 50.
  Random::SetSeed(0.3);
  const int combined = PoissonPerCall().Draw(150.0);
  // The second reseed gives the step-by-step replay the same uniform stream as the combined draw.
  Random::SetSeed(0.3);
  Poisson hundred(100.0);
  const double first = hundred.Next();
  // A Poisson of mean 100 followed by a per-call draw of 50 on the continued stream must equal the
  // draw of 150.
  EXPECT_EQ(combined, static_cast<int>(first) + PoissonPerCall().Draw(50.0));

  // Mean 100: the draw of mean 100 and nothing more.
  Random::SetSeed(0.3);
  const int at_hundred = PoissonPerCall().Draw(100.0);
  Random::SetSeed(0.3);
  Poisson again(100.0);
  EXPECT_EQ(at_hundred, static_cast<int>(again.Next()));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The rejected means are negative values, even the tiniest, NaN, a value above the int range,
  // and infinity.
  for (double mean : {-1.0, -1e-300, nan, 3e9, std::numeric_limits<double>::infinity()})
    EXPECT_TRUE(ThrowsWith<Logic_error>([&] { poisson.Draw(mean); }, "Random: illegal parameters")) << mean;
}

TEST(PerCallDraws, BinomialSpecialParameters) {
  Random::SetSeed(0.5);
  BinomialPerCall binomial;
  // With p of 1 the result is n; with n of 0 or p of 0 it is 0.
  EXPECT_EQ(binomial.Draw(10, 1.0), 10);
  EXPECT_EQ(binomial.Draw(0, 0.3), 0);
  EXPECT_EQ(binomial.Draw(10, 0.0), 0);
  EXPECT_EQ(Uniform().Next(), 0.7597081859938765);  // none of these drew
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The rejected inputs are p outside [0, 1], negative n with p on either side of one half, and
  // NaN p.
  for (auto [n, p] : {std::pair{5, -0.1}, {5, 1.1}, {-1, 0.3}, {-1, 0.7}, {5, nan}})
    EXPECT_TRUE(ThrowsWith<Logic_error>([&] { binomial.Draw(n, p); }, "Random: illegal parameters"))
        << n << " " << p;
}

// ---- Histogram ------------------------------------------------------------------------------

std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    // The console writes CRLF line ends, so a carriage return goes before each newline to match
    // its bytes.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string HistogramText(const std::function<void()>& body) {
  // The body runs in a child process so its standard output is captured byte for byte; a nonzero
  // exit fails here and shows stderr.
  const auto result = heartwood::testing::run_in_child(body);
  EXPECT_EQ(result.status, 0) << result.err;
  return result.out;
}

std::string EmptyBins(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "\n|";
  return text;
}

TEST(HistogramReport, SingleOutcomeBytes) {
  const std::string out = HistogramText([] {
    Random::SetSeed(0.5);
    const double one[] = {1.0};
    DiscreteGen always_zero(1, one);
    Histogram(always_zero, 100);
  });
  // All 100 draws land in one bin, printed after 19 empty rows; scaled to 70, that full row shows
  // 69 stars.
  const std::string expected = "\n" + EmptyBins(19) + "\n|" + std::string(69, '*') + "\n" +
                               "DiscreteGen\n" +
                               "p. mean =         0, p. var =         0\n"
                               "s. mean =         0, s. var =         0, max =         0, min =         0\n";
  EXPECT_EQ(out, Crlf(expected));
}

TEST(HistogramReport, PrecisionFiveStaysSet) {
  const std::string out = HistogramText([] {
    Random::SetSeed(0.5);
    const double one[] = {1.0};
    DiscreteGen always_zero(1, one);
    Histogram(always_zero, 3);
    // Written after the histogram, pi comes out as 3.1416, five significant digits, so the
    // precision set inside Histogram is still in force.
    report_stream() << 3.14159265 << "\n";
    report_stream().flush();
  });
  EXPECT_NE(out.find("\r\n3.1416\r\n"), std::string::npos) << out;
  // rfind at size minus 8 pins this number as the very last bytes of the output.
  EXPECT_EQ(out.rfind("3.1416\r\n"), out.size() - 8);
}

TEST(HistogramReport, AbsentMeanAndSmallCounts) {
  const std::string out = HistogramText([] {
    Random::SetSeed(0.5);
    // This density has no known mean, so the population line prints missing.
    PosGenX flat([](double x) { return x >= 0.0 && x <= 1.0 ? 1.0 : 0.0; });
    Histogram(flat, 10);
  });
  EXPECT_NE(out.find("\r\nPosGenX\r\np. mean =   missing, p. var =   missing\r\n"), std::string::npos) << out;
  // Ten draws: no bin exceeds 70, so no scaling; a bin of one draw shows no star.
  EXPECT_EQ(std::count(out.begin(), out.end(), '|'), 20);
}

TEST(HistogramReport, OneDrawAndNoDraws) {
  // One draw: the sample variance is 0 instead of a division by zero.
  const std::string one = HistogramText([] {
    Random::SetSeed(0.5);
    Constant c(2.5);
    Histogram(c, 1);
  });
  EXPECT_EQ(one, Crlf("\n" + EmptyBins(20) + "\nConstant\n" +
                      "p. mean =       2.5, p. var =         0\n"
                      "s. mean =       2.5, s. var =         0, max =       2.5, min =       2.5\n"));
  // No draws: the sample statistics are missing.
  for (int n : {0, -5}) {
    const std::string none = HistogramText([n] {
      Random::SetSeed(0.5);
      Constant c(2.5);
      Histogram(c, n);
    });
    EXPECT_EQ(none, Crlf("\n" + EmptyBins(20) + "\nConstant\n" +
                         "p. mean =       2.5, p. var =         0\n"
                         "s. mean =   missing, s. var =   missing, max =   missing, min =   missing\n"))
        << n;
  }
}

TEST(HistogramReport, ScaledRowsOfAWideSample) {
  const std::string out = HistogramText([] {
    Random::SetSeed(0.5);
    Uniform u;
    Histogram(u, 20000);
  });
  // Each row: "\r\n|" and stars; the longest row has 69 stars after scaling to 70.
  std::vector<int> stars;
  // Reading starts after the first blank line's CRLF.
  std::size_t at = 2;  // after the first empty line
  for (int row = 0; row < 20; ++row) {
    ASSERT_EQ(out.compare(at, 3, "\r\n|"), 0) << row;
    at += 3;
    // A row runs up to its next carriage return, so the stars are the bytes between.
    const std::size_t end = out.find('\r', at);
    stars.push_back(static_cast<int>(end - at));
    at = end;
  }
  EXPECT_EQ(*std::max_element(stars.begin(), stars.end()), 69);
  // 20000 uniform draws put about 1000 in each bin, so after scaling every row stays near full.
  EXPECT_GT(*std::min_element(stars.begin(), stars.end()), 60);  // flat
  EXPECT_NE(out.find("\r\nUniform\r\np. mean =       0.5, p. var =  0.083333\r\ns. mean =   "), std::string::npos)
      << out;
}

TEST(HistogramReport, UnboundedDrawsStayInTheBins) {
  // Pareto draws with a tiny shape overflow to infinity; their relative position is not a
  // number, so they fall in no bin rather than outside the array.
  const std::string out = HistogramText([] {
    Random::SetSeed(0.5);
    Pareto wild(0.001);
    Histogram(wild, 1000);
  });
  // Besides the plus-infinity mean, HistogramText has already required the child to exit with
  // status 0.
  EXPECT_NE(out.find("\r\nPareto\r\np. mean = plus-infinity"), std::string::npos) << out;
}

}  // namespace
}  // namespace heartwood
