// Tests of the phylogenetic and ordinary regressions, the one-way analyses of variance and the
// phylogenetic transform.
#include "comparative/phylo_regression.h"

#include "engine/platform/console.h"
#include "console_text.h"
#include "process_runner.h"
#include "report_capture.h"
#include "statistics/distributions.h"

#include <gtest/gtest.h>
#include <newmat/newmatap.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace heartwood {
namespace {

using testing::capture_report;
using testing::run_in_child;
using testing::tree_from;

const std::vector<double> five_x{1, 2, 3, 4, 5};
// Against x = 1..5: Sxy = 8, Sxx = 10 and SST = 10, so b = 0.8, a = 3 − 2.4 = 0.6, SSR = 6.4 and
// SSE = 3.6.
const std::vector<double> five_y{1, 3, 2, 5, 4};
const std::vector<std::string> eight_groups{"u", "u", "v", "v", "w", "w", "z", "z"};
// Group means are 1.5, 3.5, 6 and 7.5 around a grand mean of 4.625. That gives SSM = 2·21.1875 =
// 42.375 and SSE = 0.5 + 0.5 + 2 + 4.5 = 7.5.
const std::vector<double> eight_y{1, 2, 3, 4, 5, 7, 6, 9};

using testing::crlf;

// These are the header rows that every ANOVA table shares, after its titled rule and blank line.
const std::string five_point_table_rows =
    "Source   df          SS          MS       F (P)\n"
    "____________________________________________________\n"
    "\n";

TEST(OlsRegression, FivePointExample) {
  regression_result r;
  // MSE = 3.6 / 3 = 1.2 and F = 6.4 / 1.2 = 5.333 on (1, 3) d.f.
  const std::string report = capture_report([&] { r = ols_regression(five_x, five_y, 5); });
  EXPECT_EQ(report,
            "_____________________________________________ANOVA__\n"
            "\n" +
                five_point_table_rows +
                "Regression   1         6.4         6.4     5.33333\n"
                "Error    3         3.6         1.2   (0.104088)\n"
                "Total    4          10\n"
                "____________________________________________________\n"
                "N = 5, R = 0.8, R\xFD = 0.64, R\xFD(adj) = 0.52\n"
                "y = 0.6(1.14891) + 0.8(0.34641)x\n"
                "AIC = 28.3575, log-likelihood = -6.27343\n"
                "\n");
  EXPECT_EQ(r.pearson_r, 0.0);
  EXPECT_NEAR(r.r_squared, 0.64, 1e-12);
  EXPECT_NEAR(r.mse, 1.2, 1e-12);
  EXPECT_EQ(r.df, 3);
  EXPECT_NEAR(r.p, 0.104088, 1e-6);
  // The p-value holds only float precision, so it round-trips through float unchanged.
  EXPECT_EQ(r.p, static_cast<double>(static_cast<float>(r.p)));
  EXPECT_NEAR(r.a, 0.6, 1e-12);
  // The intercept's se is √(1.2·(1/5 + 3²/10)) = √1.32, and the slope's is √(1.2/10).
  EXPECT_NEAR(r.a_se, 1.14891, 1e-5);
  EXPECT_NEAR(r.b, 0.8, 1e-12);
  EXPECT_NEAR(r.b_se, 0.346410, 1e-6);
  EXPECT_EQ(r.n, 5);
  // 1.2 / 10: MSE over the total sum of squares.
  EXPECT_NEAR(r.mse_over_sst, 0.12, 1e-12);
}

// On the real console: the matrices at the caller's precision, everything from the table on
// at 5 digits, the conservative test, and the precision left at 5 for the next report.
TEST(PhyloRegression, StarTreeOfUnitLengthsEqualsTheOrdinaryFit) {
  const auto result = run_in_child([] {
    const regression_result r = phylo_regression(five_x, five_y, 5, tree_from("(a:1,b:1,c:1,d:1,e:1);"));
    std::cout << r.df << " " << r.p << " " << r.a << " " << r.b << " " << r.mse << std::flush;
    ols_regression(five_x, five_y, 5);
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const std::string identity_rows =
      "1.000000 0.000000 0.000000 0.000000 0.000000 \n"
      "0.000000 1.000000 0.000000 0.000000 0.000000 \n"
      "0.000000 0.000000 1.000000 0.000000 0.000000 \n"
      "0.000000 0.000000 0.000000 1.000000 0.000000 \n"
      "0.000000 0.000000 0.000000 0.000000 1.000000 \n";
  const std::string five_digit_table =
      "\n" + five_point_table_rows +
      "Regression   1         6.4         6.4      5.3333\n"
      "Error    3         3.6         1.2   ( 0.10409)\n"
      "Total    4          10\n"
      "____________________________________________________\n"
      "N = 5, R = 0.8, R\xFD = 0.64, R\xFD(adj) = 0.52\n"
      "y = 0.6(1.1489) + 0.8(0.34641)x\n"
      "AIC = 28.357, log-likelihood = -6.2734\n"
      "\n";
  // Before the table, the child's stdout shows the design matrix, V (identity for this star tree),
  // y and the coefficients at six decimals. The tree's single polytomy cuts the conservative
  // test's d.f. from 3 to 2.
  EXPECT_EQ(result.out, crlf("1.000000 1.000000 \n1.000000 2.000000 \n1.000000 3.000000 \n1.000000 4.000000 \n"
                             "1.000000 5.000000 \n" +
                             identity_rows +
                             "1.000000 \n3.000000 \n2.000000 \n5.000000 \n4.000000 \n"
                             "\n"
                             "0.600000 \n0.800000 \n"
                             "\n"
                             "__________________________(phylo_corrected)__ANOVA__\n" +
                             five_digit_table +
                             "_____________(conservative phylo_corrected)__ANOVA__\n"
                             "\n"
                             "Number of polytomies in tree: 1\n"
                             "New d.f. adjusted for the # of polytomies: 2\n"
                             "F = 5.3333, d.f. = (1,2), P = 0.1472\n"
                             "____________________________________________________\n") +
                        "3 0.104088 0.6 0.8 1.2" + crlf("_____________________________________________ANOVA__\n" + five_digit_table));
}

TEST(PhyloRegression, NegativeModelSumOfSquaresStopsAfterTheModelRow) {
  // With every branch at 0.5, the model sum of squares comes out negative (−77.2). The p-value
  // routine then ends the process.
  const auto result = run_in_child([] { phylo_regression(five_x, five_y, 5, tree_from("(a:0.5,b:0.5,c:0.5,d:0.5,e:0.5);")); });
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Run-time error...\r\nBad x in routine betai function\r\n...now exiting to system...\r\n");
  const std::string tail = crlf("__________________________(phylo_corrected)__ANOVA__\n\n" + five_point_table_rows +
                                "Regression   1       -77.2       -77.2     -32.167\n");
  ASSERT_GE(result.out.size(), tail.size());
  // Output stops right after the model row, so no Error or Total rows are written.
  EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
  // The design matrix is still printed first, at six decimals.
  EXPECT_EQ(result.out.substr(0, 20), "1.000000 1.000000 \r\n");
}

// Polytomies below the root count too: the root and two inner nodes of three children each
// take three d.f. from the conservative test; its F is the table's and its P comes from the
// reduced d.f.
TEST(PhyloRegression, ConservativeTestCountsEveryPolytomy) {
  const phylogeny t = tree_from("((a:1,b:1,c:1):1,(d:1,e:1,f:1):1,g:2);");
  const std::vector<double> x{1, 2, 3, 4, 5, 6, 7};
  const std::vector<double> y{2, 1, 4, 3, 6, 8, 7};
  regression_result r;
  const std::string report = capture_report([&] { r = phylo_regression(x, y, 7, t); });
  // With one model d.f., this ratio is the table's F.
  const double f = r.r_squared / r.mse_over_sst;  // SSR / MSE
  std::ostringstream expected;
  imbue_engine_format(expected);
  expected.precision(5);
  expected << "_____________(conservative phylo_corrected)__ANOVA__\n\n"
           << "Number of polytomies in tree: 3\n"
           << "New d.f. adjusted for the # of polytomies: 2\n"
           << "F = " << f << ", d.f. = (1,2), P = " << f_upper_tail(1, 2, static_cast<float>(f)) << "\n"
           << "____________________________________________________\n";
  ASSERT_GE(report.size(), expected.str().size());
  EXPECT_EQ(report.substr(report.size() - expected.str().size()), expected.str());
  std::ostringstream model_row;
  imbue_engine_format(model_row);
  model_row.precision(5);
  // The model row's F is printed in a 12-wide field. The following Error row keeps the unreduced 7
  // − 2 = 5 d.f.
  model_row << std::setw(12) << f << "\nError    5";
  EXPECT_NE(report.find(model_row.str()), std::string::npos);
  EXPECT_EQ(r.df, 5);
  // The returned p uses the full 5 d.f., not the conservative test's 2, and is computed from F
  // cast to float.
  EXPECT_EQ(r.p, static_cast<double>(f_upper_tail(1, 5, static_cast<float>(f))));
}

// Generalised least squares is ordinary least squares on data whitened by the inverse
// Cholesky factor of V: an independent check of the fit on a tree with real structure.
TEST(PhyloRegression, AgreesWithOrdinaryLeastSquaresOnWhitenedData) {
  const phylogeny t = tree_from("(((a:1,b:1):0.5,c:1.5):1,(d:2,(e:0.5,f:0.5):1.5):0.5);");
  const std::vector<double> x{0.5, 1.5, 1, 3, 2.5, 4};
  const std::vector<double> y{1, 2.5, 1.5, 4, 3, 5.5};
  const int n = 6;
  regression_result r;
  capture_report([&] { r = phylo_regression(x, y, n, t); });

  NEWMAT::SymmetricMatrix v(n);
  v << t.covariance_matrix();
  // V = L·L', so multiplying by L⁻¹ turns the correlated residuals into independent ones of unit
  // scale.
  const NEWMAT::LowerTriangularMatrix l = NEWMAT::Cholesky(v);
  NEWMAT::Matrix design(n, 2);
  NEWMAT::ColumnVector column_y(n);
  for (int i = 1; i <= n; ++i) {
    design(i, 1) = 1.0;
    design(i, 2) = x[i - 1];
    column_y(i) = y[i - 1];
  }
  const NEWMAT::Matrix wx = l.i() * design;
  const NEWMAT::ColumnVector wy = l.i() * column_y;
  // These are the normal equations for the whitened data: β = (X'X)⁻¹X'y.
  const NEWMAT::ColumnVector beta = (wx.t() * wx).i() * (wx.t() * wy);
  const NEWMAT::ColumnVector residual = wy - wx * beta;
  const double sse = residual.SumSquare();
  EXPECT_NEAR(r.a, beta(1), 1e-10);
  EXPECT_NEAR(r.b, beta(2), 1e-10);
  EXPECT_NEAR(r.mse, sse / (n - 2), 1e-10);
  // The coefficients' covariance is the residual variance times (X'X)⁻¹. Its second diagonal entry
  // gives the slope's se.
  const NEWMAT::Matrix covariance = (wx.t() * wx).i() * (sse / (n - 2));
  EXPECT_NEAR(r.b_se, std::sqrt(covariance(2, 2)), 1e-10);
  EXPECT_EQ(r.df, 4);
}

TEST(OneWayAnova, EightPointExample) {
  regression_result r;
  // Only v, w and z get indicator columns, so u is the baseline: a = u's mean 1.5 and b = v's mean
  // minus u's = 2.
  const std::string report = capture_report([&] { r = one_way_anova(eight_groups, eight_y, 8, {"v", "w", "z"}); });
  EXPECT_EQ(report,
            "_______________________________________1-way_ANOVA__\n"
            "\n" +
                five_point_table_rows +
                "Model    2      42.375     21.1875      14.125\n"
                "Error    5         7.5         1.5   (0.00876892)\n"
                "Total    7      49.875\n"
                "____________________________________________________\n"
                "N = 8, R = 0.921751, R\xFD = 0.849624, R\xFD(adj) = 0.789474\n");
  EXPECT_EQ(r.pearson_r, 0.0);
  EXPECT_NEAR(r.r_squared, 0.849624, 1e-6);
  EXPECT_NEAR(r.mse, 14.125, 1e-12);
  EXPECT_EQ(r.df, 5);
  EXPECT_NEAR(r.p, 0.00876892, 1e-8);
  EXPECT_NEAR(r.a, 1.5, 1e-12);
  EXPECT_NEAR(r.b, 2.0, 1e-12);
  EXPECT_NEAR(r.a_se, 0.790569, 1e-6);
  EXPECT_NEAR(r.b_se, 1.11803, 1e-5);
  EXPECT_EQ(r.n, 8);
  // 1.5 / 49.875: the error mean square over the total sum of squares.
  EXPECT_NEAR(r.mse_over_sst, 0.0300752, 1e-7);
}

TEST(OneWayAnova, PhylogeneticVersionOnAStarTreeAndAfterAPrecisionChange) {
  // A star tree's matrix has a unit diagonal after scaling: the numbers of the ordinary
  // analysis under the phylogenetic header.
  regression_result r;
  const std::string report = capture_report([&] {
    // A precision set on the report stream before the call carries into the table, giving 21.188
    // and 0.0087689.
    report_stream().precision(5);
    r = phylo_one_way_anova(eight_groups, eight_y, 8, {"v", "w", "z"}, tree_from("(a:2,b:2,c:2,d:2,e:2,f:2,g:2,h:2);"));
  });
  EXPECT_EQ(report,
            "_________________________________phylo_1-way_ANOVA__\n"
            "\n" +
                five_point_table_rows +
                "Model    2      42.375      21.188      14.125\n"
                "Error    5         7.5         1.5   (0.0087689)\n"
                "Total    7      49.875\n"
                "____________________________________________________\n"
                "N = 8, R = 0.92175, R\xFD = 0.84962, R\xFD(adj) = 0.78947\n");
  EXPECT_NEAR(r.b, 2.0, 1e-12);
  EXPECT_EQ(r.df, 5);
}

TEST(OneWayAnova, LevelsCoveringEveryObservationAreSingular) {
  std::string report = capture_report([] {
    // Indicators for all four groups sum to the intercept column, so the design is singular. The
    // exception is thrown before anything is written.
    EXPECT_THROW(one_way_anova(eight_groups, eight_y, 8, {"u", "v", "w", "z"}), NEWMAT::SingularException);
  });
  EXPECT_EQ(report, "");
}

TEST(OneWayAnova, OneLevelStopsAfterTheModelRow) {
  // With only v as a level, the model row shows 0 d.f. and the run ends before the Error row.
  const auto result = run_in_child([] { one_way_anova(eight_groups, eight_y, 8, {"v"}); });
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Run-time error...\r\nBad x in routine betai function\r\n...now exiting to system...\r\n");
  const std::string model_row = "Model    0";
  const std::size_t at = result.out.find(model_row);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(result.out.find("Error"), std::string::npos);
}

TEST(PhyloAnalyses, ArgumentsTheyCannotUseEndTheEngine) {
  struct fatal_case {
    std::function<void()> call;
    const char* message;
  };
  const phylogeny five_tips = tree_from("(a:1,b:1,c:1,d:1,e:1);");
  const fatal_case cases[] = {
      {[] { ols_regression(five_x, five_y, 6); }, "ols_regression: n is 6 but fewer values are given..."},
      {[] { ols_regression(five_x, {1, 2, 3}, 5); }, "ols_regression: n is 5 but fewer values are given..."},
      {[] { ols_regression(five_x, five_y, 2); }, "ols_regression: n is 2 but must be at least 3..."},
      {[&] { phylo_regression(five_x, five_y, 4, five_tips); }, "phylo_regression: n is 4 but the tree has 5 tips..."},
      {[&] { phylo_regression(five_x, five_y, -1, five_tips); }, "phylo_regression: n is -1 but must be at least 3..."},
      {[] { phylo_regression(five_x, five_y, 3, tree_from("(a:1,b:1,c:1);")); },
       "phylo_regression: the tree's 1 polytomies leave 0 d.f. for the conservative test, fewer than 1..."},
      {[] { one_way_anova(eight_groups, eight_y, 8, {}); }, "one_way_anova: the level list is empty..."},
      {[] { one_way_anova(eight_groups, eight_y, 0, {"v"}); }, "one_way_anova: n is 0 but must be at least 1..."},
      {[] { one_way_anova({"u", "v"}, eight_y, 3, {"v"}); }, "one_way_anova: n is 3 but fewer values are given..."},
      {[&] { phylo_one_way_anova(eight_groups, eight_y, 8, {"v"}, five_tips); },
       "phylo_one_way_anova: n is 8 but the tree has 5 tips..."},
  };
  for (const fatal_case& c : cases) {
    SCOPED_TRACE(c.message);
    // Each call ends the engine, so each runs in a fresh child and must write nothing to stdout.
    const auto result = run_in_child(c.call);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("Run-time error...\r\n") + c.message + "\r\n...now exiting to system...\r\n");
  }
}

TEST(PhyloTransform, Cases) {
  struct transform_case {
    const char* newick;
    std::vector<double> y;
    std::vector<double> expected;
  };
  const transform_case cases[] = {
      {"(a:4,b:4);", {2, 6}, {1, 3}},
      {"(a:4,b:4);", {2}, {1}},
      {"(a:1,b:1,c:1);", {2, -1, 5}, {2, -1, 5}},
      {"(a:1,b:1,c:1);", {}, {}},
  };
  for (const transform_case& c : cases) {
    SCOPED_TRACE(c.newick);
    const NEWMAT::Matrix z = phylo_transform(c.y, tree_from(c.newick));
    ASSERT_EQ(z.Nrows(), static_cast<int>(c.expected.size()));
    ASSERT_EQ(z.Ncols(), 1);
    for (int i = 1; i <= z.Nrows(); ++i) EXPECT_NEAR(z(i, 1), c.expected[i - 1], 1e-12);
  }
  // The transform whitens: z' z equals y' V^-1 y.
  const phylogeny t = tree_from("((a:1,b:1):1,c:2);");
  const NEWMAT::Matrix z = phylo_transform({1, 2, 4}, t);
  NEWMAT::ColumnVector y(3);
  y << 1 << 2 << 4;
  // Whitening means z'z = y'V⁻¹y, which ties the transform to V's inverse independently of the tip
  // values.
  EXPECT_NEAR(z.SumSquare(), NEWMAT::Matrix(y.t() * t.covariance_matrix().i() * y)(1, 1), 1e-12);

  // More values than tips runs past V's rows.
  EXPECT_THROW(phylo_transform({1, 2, 3}, tree_from("(a:4,b:4);")), NEWMAT::IndexException);
  // The zero-length pair makes the rows for a and b identical, so V is not positive definite and
  // its factorisation throws.
  EXPECT_THROW(phylo_transform({1, 2, 3}, tree_from("((a:0,b:0):1,c:1);")), NEWMAT::NPDException);
}

}  // namespace
}  // namespace heartwood
