// Tests of the meta-analysis and its weighting matrices.
#include "comparative/meta_analysis.h"

#include "process_runner.h"
#include "report_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace heartwood {
namespace {

using testing::capture_report;
using testing::run_in_child;
using testing::tree_from;

effect_size study(double effect, int group1, int group2) {
  effect_size s;
  s.effect = effect;
  s.group1_size = group1;
  s.group2_size = group2;
  return s;
}

// The child prints the first summary between the two calls, so stdout shows the report at four
// significant digits (p = 0.1573) and the summary at std::cout's default six (0.157299). Worked
// numbers with unit weights: effects 1 and 3 give mean 2, Q = 1 + 1 = 2 and mean variance 1/2, so
// the interval is 2 ± 1.96·√0.5 = (0.6141, 3.386).
TEST(MetaAnalysis, TwoStudiesAndThePrecisionCarriedToTheNextCall) {
  // A child process is used so the exact console bytes, including the report's \r\n line ends, can
  // be compared with what std::cout writes between the calls.
  const auto result = run_in_child([] {
    const effect_size summary = meta_analysis({study(1, 5, 5), study(3, 5, 5)}, 2, phylogeny(), false, false);
    std::cout << summary.effect << " " << summary.mean_variance << " " << summary.k << " " << summary.df << " "
              << summary.q << " " << summary.p << std::flush;
    // Effects 1, 2 and 4.5 give mean 2.5, Q = 2.25 + 0.25 + 4 = 6.5 on 2 d.f., and half-width
    // 1.96·√(1/3) = 1.132. The report starts straight after the flushed summary with no separator.
    meta_analysis({study(1, 5, 5), study(2, 5, 5), study(4.5, 5, 5)}, 3, phylogeny(), false, false);
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "0->2->2 2 0\r\n"
            "\xE6 = 2, 95%CI(0.6141, 3.386), Q = 2, d.f. = 1, p = 0.1573\r\n"
            "2 0.5 2 1 2 0.157299"
            "0->6.5->6.5 3 0\r\n"
            "\xE6 = 2.5, 95%CI(1.368, 3.632), Q = 6.5, d.f. = 2, p = 0.03877\r\n");
}

// The same weighted call twice: line 1 of the first at the stream's six digits, of the second
// at the four that line 2 of the first left set. The sums of squares by hand: W = diag(0.45,
// 0.85), 1'W^-1 1 = 3.39869, 1'W^-1 y = 5.75163, y'W^-1 y = 12.8105, CF = 5.75163^2 / 2.
TEST(MetaAnalysis, LineOneOfTheNextCallKeepsFourDigits) {
  const auto result = run_in_child([] {
    for (int call = 0; call < 2; ++call) meta_analysis({study(1, 5, 5), study(3, 5, 5)}, 2, phylogeny(), true, false);
  });
  EXPECT_EQ(result.status, 0);
  // Effect = 5.75163 / 3.39869 = 1.692, Q = 12.8105 − 5.75163² / 3.39869 = 3.077, and the
  // half-width is 1.96·√(1/3.39869) = 1.063. Both report lines of the second call show four
  // digits.
  EXPECT_EQ(result.out,
            "-6.80711->-3.73019->3.07692 2 1.82487\r\n"
            "\xE6 = 1.692, 95%CI(0.6291, 2.755), Q = 3.077, d.f. = 1, p = 0.07941\r\n"
            "-6.807->-3.73->3.077 2 1.825\r\n"
            "\xE6 = 1.692, 95%CI(0.6291, 2.755), Q = 3.077, d.f. = 1, p = 0.07941\r\n");
}

TEST(MetaAnalysis, InverseVarianceWeights) {
  const std::vector<effect_size> studies{study(0.2, 10, 12), study(0.8, 20, 20), study(-0.1, 6, 9), study(0.5, 15, 11)};
  effect_size summary;
  // capture_report keeps the report off the console; only the returned summary is checked here.
  capture_report([&] { summary = meta_analysis(studies, 4, phylogeny(), true, false); });
  double weights = 0.0, weighted_sum = 0.0;
  for (const effect_size& s : studies) {
    const double variance = effect_variance(s);
    weights += 1.0 / variance;
    weighted_sum += s.effect / variance;
  }
  EXPECT_NEAR(summary.effect, weighted_sum / weights, 1e-12);
  EXPECT_NEAR(summary.mean_variance, 1.0 / weights, 1e-12);
  // The interval's width pins the normal quantile 1.96 against the standard error √(1/Σw).
  EXPECT_NEAR(summary.ci_upper - summary.ci_lower, 2 * 1.96 * std::sqrt(1.0 / weights), 1e-12);
  double q = 0.0;
  for (const effect_size& s : studies) q += (s.effect - summary.effect) * (s.effect - summary.effect) / effect_variance(s);
  EXPECT_NEAR(summary.q, q, 1e-10);
  EXPECT_EQ(summary.k, 4);
  EXPECT_EQ(summary.df, 3);
  // Without a tree, the stored covariance is diagonal: each diagonal entry is that study's own
  // variance, and each other entry is exactly zero.
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(summary.covariance(i, j), i == j ? effect_variance(studies[i - 1]) : 0.0);
}

TEST(MetaAnalysis, EqualWeightsGiveNoModelSumOfSquares) {
  effect_size summary;
  const std::string report = capture_report([&] {
    // With weighting off, every study counts equally. Mean = 4.5 / 4 = 1.125, and the squared
    // deviations 0.765625 + 0.140625 + 0.140625 + 0.765625 give Q = 1.8125.
    summary = meta_analysis({study(0.25, 4, 4), study(1.5, 4, 4), study(0.75, 4, 4), study(2, 4, 4)}, 4, phylogeny(), false, false);
  });
  EXPECT_NEAR(summary.ssm_over_sst, 0.0, 1e-15);
  EXPECT_NEAR(summary.effect, 1.125, 1e-15);
  EXPECT_NEAR(summary.mean_variance, 0.25, 1e-15);
  EXPECT_NEAR(summary.q, 1.8125, 1e-12);
  // Captured reports end lines with \n, where the console in the child tests ends them with \r\n.
  EXPECT_EQ(report.substr(0, 22), "0->1.8125->1.8125 4 0\n");
}

TEST(MetaAnalysis, PhylogeneticWeights) {
  // Ratios of ((a:1,b:1):1,c:2): a-b 1/2, a-c and b-c 0.
  const phylogeny t = tree_from("((a:1,b:1):1,c:2);");
  const std::vector<effect_size> studies{study(0.5, 10, 10), study(1.0, 8, 12), study(-0.5, 5, 7)};
  const double ab = effect_covariance(studies[0], studies[1], 0.5);
  // Exact equality, so the expected covariance for a shared-path ratio of 0.5 is spelled out term
  // by term from the two studies' sizes and effects.
  EXPECT_EQ(ab, 20.0 / 100.0 * 0.5 + 0.5 * 1.0 * 0.5 * 0.5 / 40.0);
  for (bool with_variances : {false, true}) {
    SCOPED_TRACE(with_variances);
    const NEWMAT::Matrix m = phylo_variance_matrix(studies, t, with_variances);
    // Without variances the diagonal is 1; with them, it is each study's variance.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(m(i, i), with_variances ? effect_variance(studies[i - 1]) : 1.0);
    EXPECT_EQ(m(1, 2), ab);
    EXPECT_EQ(m(2, 1), ab);
    EXPECT_EQ(m(1, 3), effect_covariance(studies[0], studies[2], 0.0));
    EXPECT_EQ(m(3, 2), 0.0);
    effect_size summary;
    // With the tree flag set, meta_analysis stores exactly the matrix that phylo_variance_matrix
    // builds.
    capture_report([&] { summary = meta_analysis(studies, 3, t, with_variances, true); });
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_EQ(summary.covariance(i, j), m(i, j));
  }
  // A shorter list uses the first tips; a longer one runs past the tree's matrix.
  EXPECT_EQ(phylo_variance_matrix({studies[0], studies[1]}, t, false)(1, 2), ab);
  std::vector<effect_size> four = studies;
  four.push_back(study(0.1, 3, 3));
  // A fourth study has no tip to pair with, and NEWMAT's bounds check throws.
  EXPECT_THROW(phylo_variance_matrix(four, t, true), NEWMAT::IndexException);
}

TEST(MetaAnalysis, StudyVariances) {
  // Variance is (n1 + n2)/(n1·n2) + d²/(2(n1 + n2)): 22/120 + 0.25/44 here, and 2/1 + 0 = 2 for
  // two groups of one.
  EXPECT_EQ(effect_variance(study(0.5, 10, 12)), 22.0 / 120.0 + 0.25 / 44.0);
  EXPECT_EQ(effect_variance(study(0, 1, 1)), 2.0);
  const NEWMAT::Matrix m = variance_matrix({study(0.5, 10, 12), study(0, 1, 1)});
  EXPECT_EQ(m(1, 1), 22.0 / 120.0 + 0.25 / 44.0);
  EXPECT_EQ(m(2, 2), 2.0);
  EXPECT_EQ(m(1, 2), 0.0);
}

TEST(MetaAnalysis, AStudyCountThatDoesNotMatchEndsTheEngine) {
  struct fatal_case {
    std::vector<effect_size> studies;
    int k;
    const char* message;
  };
  const fatal_case cases[] = {
      {{study(1, 5, 5), study(3, 5, 5)}, 3, "meta_analysis: k is 3 but the study list holds 2 studies..."},
      {{study(1, 5, 5), study(3, 5, 5)}, 1, "meta_analysis: k is 1 but the study list holds 2 studies..."},
      {{}, 0, "meta_analysis: the study list is empty..."},
  };
  for (const fatal_case& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case runs in its own child, because the engine ends the process: status 1, nothing on
    // stdout, and the message framed by the engine's lines on stderr.
    const auto result = run_in_child([&] { meta_analysis(c.studies, c.k, phylogeny(), false, false); });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("Run-time error...\r\n") + c.message + "\r\n...now exiting to system...\r\n");
  }
}

}  // namespace
}  // namespace heartwood
