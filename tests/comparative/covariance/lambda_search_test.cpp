// Tests of the lambda and selection-strength grid searches and their tree drivers.
#include "comparative/lambda_search.h"

#include "engine/platform/console.h"
#include "process_runner.h"
#include "report_capture.h"

#include <gtest/gtest.h>
#include <newmat/newmatap.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace heartwood {
namespace {

using testing::capture_report;
using testing::column;
using testing::run_in_child;
using testing::square_matrix;
using testing::tree_from;
using testing::grid_line_numbers;
using testing::random_newick;
using testing::random_trait;

// Two sister pairs on very short tip edges: the lambda-transformed matrix stops being
// positive definite just above lambda = 1.02, well inside the grid's reach of 1.1.
const char* const near_singular_tree = "((a:0.02,b:0.02):1,(c:0.02,d:0.02):1,(e:0.5,f:0.5):0.52,g:1.02);";
NEWMAT::ColumnVector near_singular_data() { return column({0.2, -0.5, -0.2, -0.3, 0.2, 1.8, 0.4}); }

using testing::lines_of;

TEST(SearchLambda, ReportsTheMaximumInsideTheUnitInterval) {
  const auto result = run_in_child([] {
    const double best = tree_from(near_singular_tree).estimate_lambda(near_singular_data(), false);
    std::cout << best << std::flush;
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "lambda = 0.6007, \xE0 = 0.28278, \xE5\xFD(\xE0) = 0.628688, ln(L) = -7.40231\r\n"
            "  \xC0\xC4\xC4\xC2\xC4\xAA Equal to 1? Chi-square = 4.35651, d.f. = 1, p = 0.0368677, ln(L) = -9.58056\r\n"
            "     \xC0\xC4\xAA Equal to 0? Chi-square = 0.276113, d.f. = 1, p = 0.59926, ln(L) = -7.54036\r\n"
            "0.6007");
}

// The separately inverting estimators confirm the maximum, and show what the formula gives
// beyond the point where the matrix stops being a covariance matrix: a finite, larger
// "likelihood" at 1.0839 that the search must not take.
TEST(SearchLambda, PointsBeyondPositiveDefinitenessNeverWin) {
  const NEWMAT::Matrix v = tree_from(near_singular_tree).covariance_matrix();
  const NEWMAT::ColumnVector y = near_singular_data();
  const double at_best = lambda_log_likelihood(y, v, 0.6007);
  for (double lambda = 0.0; lambda <= 1.02; lambda += 0.01) EXPECT_LE(lambda_log_likelihood(y, v, lambda), at_best) << lambda;
  EXPECT_LT(lambda_log_likelihood(y, v, 0.6006), at_best);
  EXPECT_LT(lambda_log_likelihood(y, v, 0.6008), at_best);

  const double beyond = lambda_log_likelihood(y, v, 1.0839);
  EXPECT_TRUE(std::isfinite(beyond));
  EXPECT_GT(beyond, at_best + 20.0);
  const NEWMAT::Matrix w = lambda_transform(v, 1.0839);
  NEWMAT::SymmetricMatrix s(w.Nrows());
  s << w;
  EXPECT_THROW(NEWMAT::Cholesky(s), NEWMAT::NPDException);

  double best = 0.0;
  const std::string report = capture_report([&] { best = search_lambda(y, v, 1.1, 0.0, true); });
  double from_tree = 0.0;
  capture_report([&] { from_tree = tree_from(near_singular_tree).estimate_lambda(y, false); });
  EXPECT_EQ(best, from_tree);
  const std::vector<std::string> lines = lines_of(report);
  ASSERT_EQ(lines.size(), 11002u + 3u);
  EXPECT_EQ(lines[6007].substr(0, 16), "0.6007 | -7.4023");
  EXPECT_EQ(lines[10839], "1.0839 | nan (nan, nan) ->-7.40231");
  EXPECT_EQ(lines[11001], "1.1001 | nan (nan, nan) ->-7.40231");
  EXPECT_EQ(lines[11002].substr(0, 17), "lambda = 0.6007, ");
}

TEST(SearchLambda, BestAtZeroAndTheVerboseGrid) {
  // Sisters far apart and cousins alike: no phylogenetic signal, the likelihood falls with lambda.
  const phylogeny t = tree_from("((a:1,b:1):1,(c:1,d:1):1);");
  const NEWMAT::ColumnVector y = column({1, -1, 1, -1});
  double best = -1.0;
  const std::string report = capture_report([&] { best = t.estimate_lambda(y, true); });
  EXPECT_EQ(best, 0.0);
  const std::vector<std::string> lines = lines_of(report);
  ASSERT_EQ(lines.size(), 11005u);
  EXPECT_EQ(lines[0], "0 | -5.75112 (0, 1.09861) ->-5.75112");
  EXPECT_EQ(lines[1].substr(0, 9), "0.0001 | ");
  EXPECT_EQ(lines[11001].substr(0, 9), "1.1001 | ");
  EXPECT_EQ(lines[11001].substr(lines[11001].size() - 12), ") ->-5.75112");
  EXPECT_EQ(lines[11002], "lambda = 0, \xE0 = 0, \xE5\xFD(\xE0) = 0.666667, ln(L) = -5.75112");
  EXPECT_EQ(lines[11003], "  \xC0\xC4\xC4\xC2\xC4\xAA Equal to 1? Chi-square = 2.19722, d.f. = 1, p = 0.138259, ln(L) = -6.84973");
  EXPECT_EQ(lines[11004], "     \xC0\xC4\xAA Equal to 0? Chi-square = -0, d.f. = 1, p = 1, ln(L) = -5.75112");
}

// The grid points as the search makes them: accumulated in double from `start`.
std::vector<double> grid(double start, double upper) {
  std::vector<double> points;
  for (double lambda = start; lambda <= upper + 0.0001; lambda += 0.0001) points.push_back(lambda);
  return points;
}

TEST(SearchLambda, GridEndsAndTies) {
  EXPECT_EQ(grid(0.0, 1.1).size(), 11002u);
  EXPECT_EQ(grid(0.0, 1.1).back(), 1.1000999999998953);
  EXPECT_EQ(grid(0.0, 1.1)[10000], 0.9999999999999062);

  // A star tree's matrix is diagonal for every lambda: every point ties, the last one wins.
  const NEWMAT::ColumnVector y = column({1, 2, 4});
  double best = 0.0;
  capture_report([&] { best = tree_from("(a:1,b:1,c:1);").estimate_lambda(y, false); });
  EXPECT_EQ(best, 1.1000999999998953);

  // A trait in units so large that the likelihood itself underflows: its logarithm is summed
  // from logarithms, so the points do not tie at -inf and the estimate is that of the same
  // trait in small units.
  const NEWMAT::ColumnVector small = column({1, -2, 3, 5});
  const NEWMAT::ColumnVector huge = column({1e80, -2e80, 3e80, 5e80});
  const phylogeny t = tree_from("((a:1,b:1):1,(c:1,d:1):1);");
  const NEWMAT::Matrix v = t.covariance_matrix();
  double best_small = 0.0;
  capture_report([&] { best_small = search_lambda(small, v, 1.1, 0.0, false); });
  const std::string report = capture_report([&] { best = search_lambda(huge, v, 1.1, 0.0, false); });
  EXPECT_EQ(best, best_small);
  EXPECT_LT(best, 1.1);
  EXPECT_EQ(report.find("inf"), std::string::npos);
  capture_report([&] { best = t.estimate_lambda(huge, false); });
  EXPECT_EQ(best, best_small);
}

TEST(SearchLambda, AStartWithoutLikelihoodDoesNotStick) {
  // Below lambda = -1.02 the near-singular pairs make the matrix indefinite.
  const NEWMAT::Matrix v = tree_from(near_singular_tree).covariance_matrix();
  const NEWMAT::ColumnVector y = near_singular_data();
  double best = 0.0;
  const std::string report = capture_report([&] { best = search_lambda(y, v, 0.7, -1.1, true); });
  EXPECT_GT(best, -1.02);
  const std::vector<std::string> lines = lines_of(report);
  EXPECT_EQ(lines[0], "-1.1 | nan (nan, nan) ->nan");
  EXPECT_EQ(lines.back().find("nan"), std::string::npos);
  EXPECT_EQ(lines[lines.size() - 3].find("ln(L) = nan"), std::string::npos);

  // No point of the grid has a likelihood: the start stays, with no log-likelihood, and the
  // mean and variance are what the estimators give for its (invertible, indefinite) matrix.
  const std::string none = capture_report([&] { best = search_lambda(y, v, 1.1, 1.05, false); });
  EXPECT_EQ(best, 1.05);
  EXPECT_EQ(lines_of(none)[0], "lambda = 1.05, \xE0 = 0.30617, \xE5\xFD(\xE0) = -0.751591, ln(L) = nan");
  const double mean_at_start = gls_mean(y, lambda_transform(v, 1.05));
  EXPECT_NEAR(mean_at_start, 0.30617, 1e-5);
  EXPECT_NEAR(gls_variance(y, lambda_transform(v, 1.05), mean_at_start), -0.751591, 1e-6);

  // A trait of zeros has no positive variance anywhere.
  const std::string flat = capture_report([&] { best = search_lambda(column({0, 0, 0, 0, 0, 0, 0}), v, 0.0005, 0.0, false); });
  EXPECT_EQ(best, 0.0);
  EXPECT_EQ(lines_of(flat)[0], "lambda = 0, \xE0 = 0, \xE5\xFD(\xE0) = 0, ln(L) = nan");
}

TEST(SearchLambda, NoGridPointAndTheThreeLinesOnly) {
  const NEWMAT::Matrix v = tree_from("((a:1,b:1):1,(c:1,d:1):1);").covariance_matrix();
  const NEWMAT::ColumnVector y = column({1, -1, 1, -1});
  double best = 0.0;
  const std::string report = capture_report([&] { best = search_lambda(y, v, 0.5, 0.7, true); });
  EXPECT_EQ(best, 0.7);
  const std::vector<std::string> lines = lines_of(report);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(lines[0].size() - 11), ", ln(L) = 0");
  EXPECT_EQ(lines[1].substr(0, 41), "  \xC0\xC4\xC4\xC2\xC4\xAA Equal to 1? Chi-square = 13.6995");
}

// Shapes that do not fit raise the exception of the step that first meets them: the
// transforms' element access, the inversion, or a product.
TEST(SearchLambda, MatrixErrorsPropagate) {
  const NEWMAT::Matrix v = tree_from("((a:1,b:1):1,(c:1,d:1):1);").covariance_matrix();
  EXPECT_THROW(search_lambda(column({1, 2, 3}), v, 1.1, 0.0, false), NEWMAT::IncompatibleDimensionsException);
  NEWMAT::Matrix wide(3, 4);
  wide = 1.0;
  NEWMAT::Matrix tall(4, 3);
  tall = 1.0;
  EXPECT_THROW(search_lambda(column({1, 2, 3}), wide, 1.1, 0.0, false), NEWMAT::IndexException);
  EXPECT_THROW(search_lambda(column({1, 2, 3, 4}), tall, 1.1, 0.0, false), NEWMAT::NotSquareException);
  EXPECT_THROW(search_selection(column({1, 2, 3}), wide, 1.5, 0.1, false), NEWMAT::IndexException);
  EXPECT_THROW(search_selection(column({1, 2, 3, 4}), tall, 1.5, 0.1, false), NEWMAT::IndexException);
  EXPECT_THROW(search_selection(column({1, 2, 3}), v, 1.5, 0.1, false), NEWMAT::IncompatibleDimensionsException);
  EXPECT_THROW(tree_from("((a:1,b:1):1,c:2);").estimate_lambda(column({1, 2}), false), NEWMAT::IncompatibleDimensionsException);

  // No data at all: the matrix library cannot decompose a matrix without rows.
  const NEWMAT::Matrix empty(0, 0);
  const NEWMAT::ColumnVector none(0);
  const auto lambda = run_in_child([&] { search_lambda(none, empty, 1.1, 0.0, true); });
  EXPECT_EQ(lambda.status, 1);
  EXPECT_EQ(lambda.out, "");
  EXPECT_EQ(lambda.err, "Run-time error...\r\nsearch_lambda: the covariance matrix has no rows...\r\n...now exiting to system...\r\n");
  const auto selection = run_in_child([&] { search_selection(none, empty, 1.5, 0.1, true); });
  EXPECT_EQ(selection.status, 1);
  EXPECT_EQ(selection.err, "Run-time error...\r\nsearch_selection: the covariance matrix has no rows...\r\n...now exiting to system...\r\n");
}

// A singular matrix raises the matrix library's exception wherever the search meets it: at the
// log-likelihoods of lambda = 0 and 1 before anything is written, or at a grid point after the
// lines of the points before it. Rounding in the search's own factorization can leave a tiny
// pivot where the library's is exactly zero; the library still decides.
TEST(SearchLambda, SingularMatricesRaiseTheLibrarysException) {
  struct singular_case {
    const char* newick;
    const char* where;
  };
  const singular_case cases[] = {
      {"((a:1,b:1):1,c:0);", "a tip of length 0 on the root: singular at every lambda, first at lambda = 0"},
      {"((a:0,b:0):1,c:1);", "sisters on edges of length 0: singular at lambda = 1"},
      {"((a:0,b:0):0.0822,c:1);", "the same, where rounding leaves the factorization a tiny pivot"},
  };
  const NEWMAT::ColumnVector y = column({0.3, 1.2, -0.4});
  for (const singular_case& c : cases) {
    SCOPED_TRACE(c.where);
    const phylogeny t = tree_from(c.newick);
    const std::string report = capture_report([&] { EXPECT_THROW(t.estimate_lambda(y, true), NEWMAT::SingularException); });
    EXPECT_EQ(report.substr(0, 80), "");
  }
  EXPECT_THROW(lambda_log_likelihood(y, tree_from("((a:0,b:0):0.0822,c:1);").covariance_matrix(), 1.0), NEWMAT::SingularException);

  // Singular at lambda = 0.5 only, the third point of a grid from 0.4998.
  const NEWMAT::Matrix v = square_matrix({{1, 1}, {1, 0.25}});
  const std::string report = capture_report([&] {
    EXPECT_THROW(search_lambda(column({1, 2}), v, 1.1, 0.4998, true), NEWMAT::SingularException);
  });
  const std::vector<std::string> lines = lines_of(report);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 9), "0.4998 | ");
  EXPECT_EQ(lines[1].substr(0, 9), "0.4999 | ");
}

TEST(SearchSelection, EstimateSelectionSearchesTheTreeWithItsFlag) {
  const phylogeny t = tree_from("((a:1,b:1):1,(c:1,d:1):1);");
  const NEWMAT::ColumnVector y = column({1, 1.3, 3, 2.5});
  double from_tree = 0.0, direct = 0.0;
  const std::string verbose = capture_report([&] { from_tree = t.estimate_selection(y, true); });
  const std::string quiet = capture_report([&] { direct = search_selection(y, t.covariance_matrix(), 1.5, 0.00001, false); });
  EXPECT_EQ(from_tree, direct);
  EXPECT_GT(from_tree, 0.0);
  const std::vector<std::string> lines = lines_of(verbose);
  ASSERT_EQ(lines.size(), 150000u + 1u);
  EXPECT_EQ(lines.back(), lines_of(quiet)[0]);
  EXPECT_EQ(lines.back().substr(0, 12), "selection = ");
  // The last grid point; both reference differences equal the log-likelihood itself.
  std::string last_point = "1.5 | ";
  EXPECT_EQ(lines[149999].substr(0, last_point.size()), last_point);
  const std::string first = lines[0];
  const std::string value = first.substr(9, first.find(" (") - 9);
  EXPECT_EQ(first, "1e-005 | " + value + " (" + value + ", " + value + ") ->" + value);

  // With the identity in place of the tree the answer differs: the tree is what is searched.
  NEWMAT::Matrix identity(4, 4);
  identity = 0.0;
  for (int i = 1; i <= 4; ++i) identity(i, i) = 1.0;
  double on_identity = 0.0;
  capture_report([&] { on_identity = search_selection(y, identity, 1.5, 0.00001, false); });
  EXPECT_NE(on_identity, from_tree);
}

TEST(SearchSelection, SingularMatricesRaiseTheLibrarysException) {
  // Sisters on edges of length 0 give two equal rows at every alpha; at 0.77 rounding leaves
  // the search's factorization a tiny pivot.
  const NEWMAT::Matrix v = tree_from("((a:0,b:0):0.7,c:1);").covariance_matrix();
  const NEWMAT::ColumnVector y = column({0.3, 1.2, -0.4});
  for (double step : {0.1, 0.77}) {
    SCOPED_TRACE(step);
    const std::string report = capture_report([&] { EXPECT_THROW(search_selection(y, v, 1.5, step, true), NEWMAT::SingularException); });
    EXPECT_EQ(report, "");
  }
  // The tree's own search meets the same matrix at its first point.
  const phylogeny t = tree_from("((a:0,b:0):0.7,c:1);");
  const std::string report = capture_report([&] { EXPECT_THROW(t.estimate_selection(y, true), NEWMAT::SingularException); });
  EXPECT_EQ(report, "");
}

TEST(SearchSelection, ResultLineAndGrid) {
  const NEWMAT::Matrix v = tree_from("((a:1,b:1):1,c:2);").covariance_matrix();
  const NEWMAT::ColumnVector y = column({1, 2, 4});
  double best = 0.0;
  const std::string report = capture_report([&] { best = search_selection(y, v, 0.3, 0.1, true); });
  const std::vector<std::string> lines = lines_of(report);
  ASSERT_EQ(lines.size(), 5u);  // 0.1, 0.2, 0.30000000000000004, 0.4 (up to upper + step) and the result line
  EXPECT_EQ(lines[2].substr(0, 6), "0.3 | ");
  // The fit at the best alpha is what the separate estimators give.
  NEWMAT::Matrix x(3, 1);
  x = 1.0;
  const NEWMAT::Matrix w = ou_covariance(v, best);
  const double b = gls_mean_x(y, w, x);
  std::ostringstream expected;
  imbue_engine_format(expected);
  expected << "selection = " << best << ", \xE0 = " << b << ", \xE5\xFD(\xE0) = " << gls_variance_x(y, w, x, b)
           << ", ln(L) = " << gls_log_likelihood_x(y, w, x, b, gls_variance_x(y, w, x, b));
  EXPECT_EQ(lines[4], expected.str());

  // An upper below 0 leaves no grid point: the best alpha stays the step, its log-likelihood 0.
  const std::string none = capture_report([&] { best = search_selection(y, v, -0.5, 0.1, true); });
  EXPECT_EQ(best, 0.1);
  const NEWMAT::Matrix at_step = ou_covariance(v, 0.1);
  const double b_at_step = gls_mean_x(y, at_step, x);
  std::ostringstream only_line;
  imbue_engine_format(only_line);
  only_line << "selection = 0.1, \xE0 = " << b_at_step << ", \xE5\xFD(\xE0) = " << gls_variance_x(y, at_step, x, b_at_step)
            << ", ln(L) = 0\n";
  EXPECT_EQ(none, only_line.str());
}

TEST(SearchSelection, ABadStepEndsTheEngine) {
  const NEWMAT::Matrix v = tree_from("((a:1,b:1):1,c:2);").covariance_matrix();
  for (double step : {0.0, -0.1, std::nan("")}) {
    SCOPED_TRACE(step);
    const auto result = run_in_child([&] { search_selection(column({1, 2, 4}), v, 1.5, step, true); });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Run-time error...\r\nsearch_selection: the step must be greater than 0...\r\n...now exiting to system...\r\n");
  }
  // A grid that cannot advance ends the engine instead of running for ever.
  const auto stuck = run_in_child([&] { search_lambda(column({1, 2, 4}), v, 1e300, 1e20, false); });
  EXPECT_EQ(stuck.status, 1);
  EXPECT_EQ(stuck.err, "Run-time error...\r\nsearch_lambda: lambda is too large for its grid to advance by 0.0001...\r\n...now exiting to system...\r\n");
  const auto endless = run_in_child([&] { search_selection(column({1, 2, 4}), v, INFINITY, INFINITY, false); });
  EXPECT_EQ(endless.status, 1);
}

// An infinite upper bound would keep a grid going for ever: both searches refuse it before
// they write anything.
TEST(SearchLambda, AnInfiniteUpperBoundEndsTheEngine) {
  const NEWMAT::Matrix v = tree_from("((a:1,b:1):1,c:2);").covariance_matrix();
  const auto lambda = run_in_child([&] { search_lambda(column({1, 2, 4}), v, INFINITY, 0.0, true); });
  EXPECT_EQ(lambda.status, 1);
  EXPECT_EQ(lambda.out, "");
  EXPECT_EQ(lambda.err,
            "Run-time error...\r\nsearch_lambda: the upper bound is infinite, so the grid would never end...\r\n"
            "...now exiting to system...\r\n");
  const auto selection = run_in_child([&] { search_selection(column({1, 2, 4}), v, INFINITY, 0.1, true); });
  EXPECT_EQ(selection.status, 1);
  EXPECT_EQ(selection.out, "");
  EXPECT_EQ(selection.err,
            "Run-time error...\r\nsearch_selection: the upper bound is infinite, so the grid would never end...\r\n"
            "...now exiting to system...\r\n");
  // A start above an infinite bound's reach still runs no grid point.
  double best = 0.0;
  capture_report([&] { best = search_lambda(column({1, 2, 4}), v, -INFINITY, 0.0, false); });
  EXPECT_EQ(best, 0.0);
}

// A trait with phylogenetic signal on a coalescent tree: y = C z with C C' = V(lambda).
NEWMAT::ColumnVector signal_trait(const NEWMAT::Matrix& v, double lambda, unsigned seed) {
  const NEWMAT::Matrix w = lambda_transform(v, lambda);
  NEWMAT::SymmetricMatrix s(w.Nrows());
  for (int i = 1; i <= w.Nrows(); ++i)
    for (int j = 1; j <= i; ++j) s(i, j) = w(i, j);
  const NEWMAT::LowerTriangularMatrix c = NEWMAT::Cholesky(s);
  NEWMAT::ColumnVector z = random_trait(w.Nrows(), seed);
  const NEWMAT::ColumnVector y = c * z;
  return y;
}

// The output of a search run in a child process (whose end, if the engine ends, is its own).
std::vector<std::string> search_output(const std::function<void()>& search) {
  const auto result = run_in_child(search);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  return lines_of(result.out);
}

// The report of a trait multiplied by c against the report of the trait itself: every grid
// point and every best parameter the same, every log-likelihood moved by -n ln c, and the
// differences between log-likelihoods (and so the tests) unchanged.
// Every `stride`-th grid line is compared, and the last one.
void expect_scaled_report(const std::vector<std::string>& base, const std::vector<std::string>& scaled, int n, double c,
                          std::size_t result_lines, std::size_t stride = 1) {
  ASSERT_EQ(base.size(), scaled.size());
  ASSERT_GT(base.size(), result_lines);
  const double shift = -n * std::log(c);
  auto near = [](double actual, double expected, double magnitude) {
    if (std::isnan(expected)) return std::isnan(actual);
    return std::fabs(actual - expected) <= 2e-5 * (std::fabs(expected) + 1e-3) + 1e-6 * magnitude;
  };
  const std::size_t grid_lines = base.size() - result_lines;
  std::vector<std::size_t> compared;
  for (std::size_t i = 0; i < grid_lines; i += stride) compared.push_back(i);
  if (compared.back() != grid_lines - 1) compared.push_back(grid_lines - 1);
  for (std::size_t i : compared) {
    const std::vector<double> x = grid_line_numbers(base[i]);
    const std::vector<double> z = grid_line_numbers(scaled[i]);
    ASSERT_EQ(x.size(), 5u) << base[i];
    ASSERT_EQ(z.size(), 5u) << scaled[i];
    EXPECT_EQ(base[i].substr(0, base[i].find(" | ")), scaled[i].substr(0, scaled[i].find(" | ")));
    const double magnitude = std::fabs(x[4]) + std::fabs(shift);
    EXPECT_TRUE(near(z[1], x[1] + shift, magnitude)) << base[i] << " / " << scaled[i];
    if (result_lines == 3) {  // the lambda grid's differences from ln L at 0 and 1
      EXPECT_TRUE(near(z[2], x[2], magnitude)) << base[i] << " / " << scaled[i];
      EXPECT_TRUE(near(z[3], x[3], magnitude)) << base[i] << " / " << scaled[i];
    }
    EXPECT_TRUE(near(z[4], x[4] + shift, magnitude)) << base[i] << " / " << scaled[i];
  }
  const std::string& base_result = base[base.size() - result_lines];
  const std::string& scaled_result = scaled[scaled.size() - result_lines];
  EXPECT_EQ(base_result.substr(0, base_result.find(", ")), scaled_result.substr(0, scaled_result.find(", ")));
  const double base_best = std::strtod(base_result.substr(base_result.rfind("= ") + 2).c_str(), nullptr);
  const double scaled_best = std::strtod(scaled_result.substr(scaled_result.rfind("= ") + 2).c_str(), nullptr);
  EXPECT_TRUE(near(scaled_best, base_best + shift, std::fabs(base_best) + std::fabs(shift))) << base_result << " / " << scaled_result;
  for (std::size_t i = base.size() - result_lines + 1; i < base.size(); ++i) {
    const std::string chi_square = base[i].substr(0, base[i].find(", d.f."));
    EXPECT_EQ(scaled[i].substr(0, chi_square.size()), chi_square) << scaled[i];
  }
}

// Multiplying the trait by c in [1e-3, 1e3] changes no estimate and moves every
// log-likelihood by -n ln c. Formed as a product, the likelihood overflowed or underflowed at
// these units: an infinite ln(L) and a "-nan" chi-square, the engine ended by the chi-square
// tail, or every point at -inf and the last grid point returned.
TEST(SearchLambda, TheTraitsUnitDoesNotMoveTheEstimate) {
  const phylogeny t = tree_from(random_newick(128, 3, {true}));
  const NEWMAT::Matrix v = t.covariance_matrix();
  const NEWMAT::ColumnVector y = signal_trait(v, 0.5, 4);
  const std::vector<std::string> base = search_output([&] { t.estimate_lambda(y, true); });
  for (double c : {1e-3, 60.0, 1e3}) {
    SCOPED_TRACE(c);
    const NEWMAT::ColumnVector scaled = y * c;
    expect_scaled_report(base, search_output([&] { t.estimate_lambda(scaled, true); }), 128, c, 3);
  }
  EXPECT_EQ(base[11002].substr(0, 16), "lambda = 0.951, ");

  // The same through the matrix, on a smaller tree.
  const phylogeny small = tree_from(random_newick(40, 5, {true}));
  const NEWMAT::Matrix w = small.covariance_matrix();
  const NEWMAT::ColumnVector z = signal_trait(w, 0.6, 6);
  const std::vector<std::string> matrix_base = search_output([&] { search_lambda(z, w, 1.1, 0.0, true); });
  for (double c : {1e-3, 1e3}) {
    SCOPED_TRACE(c);
    const NEWMAT::ColumnVector scaled = z * c;
    expect_scaled_report(matrix_base, search_output([&] { search_lambda(scaled, w, 1.1, 0.0, true); }), 40, c, 3);
  }
}

// Five hundred tips and a trait of unit variance: the determinant of V underflows to 0 and the
// power of the variance overflows, so the product form ended the engine.
TEST(SearchLambda, FiveHundredTipsWithUnitVariance) {
  const phylogeny t = tree_from(random_newick(500, 8, {true}));
  NEWMAT::ColumnVector y = random_trait(500, 9);
  y = (y - 3.0) / 2.0;
  const std::vector<std::string> lines = search_output([&] { t.estimate_lambda(y, false); });
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("inf"), std::string::npos) << line;
    EXPECT_EQ(line.find("nan"), std::string::npos) << line;
  }
  // The single estimators agree at a point of the grid.
  const NEWMAT::Matrix v = t.covariance_matrix();
  const double at_half = lambda_log_likelihood(y, v, 0.5);
  EXPECT_TRUE(std::isfinite(at_half));
  EXPECT_NEAR(lambda_log_likelihood(y * 1e3, v, 0.5), at_half - 500 * std::log(1e3), 1e-9 * std::fabs(at_half) + 1e-6);
}

TEST(SearchSelection, TheTraitsUnitDoesNotMoveTheEstimate) {
  const phylogeny t = tree_from(random_newick(128, 10, {true}));
  const NEWMAT::ColumnVector y = signal_trait(t.covariance_matrix(), 1.0, 11);
  const std::vector<std::string> base = search_output([&] { t.estimate_selection(y, true); });
  const NEWMAT::ColumnVector large = y * 1e3;
  expect_scaled_report(base, search_output([&] { t.estimate_selection(large, true); }), 128, 1e3, 1, 97);
  const NEWMAT::ColumnVector small = y * 1e-3;
  const std::vector<std::string> result = search_output([&] { t.estimate_selection(small, false); });
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].substr(0, result[0].find(", ")), base.back().substr(0, base.back().find(", ")));
  // Through the matrix, on a tree that is not ultrametric, with a coarser grid.
  const NEWMAT::Matrix v = tree_from(random_newick(12, 12, {})).covariance_matrix();
  const NEWMAT::ColumnVector z = signal_trait(v, 1.0, 13);
  const std::vector<std::string> matrix_base = search_output([&] { search_selection(z, v, 1.5, 0.001, true); });
  for (double c : {1e-3, 1e3}) {
    SCOPED_TRACE(c);
    const NEWMAT::ColumnVector scaled = z * c;
    expect_scaled_report(matrix_base, search_output([&] { search_selection(scaled, v, 1.5, 0.001, true); }), 12, c, 1);
  }
}

// Every way a search can fit its points: on the tree (a tree whose matrix is the covariance of
// its shape), through the eigendecomposition of a bare matrix, and through each point's
// matrix; for the selection strength on the tree and through the matrix. The tree routes
// search the tree, the others its covariance matrix or the matrix given.
struct search_route {
  const char* name;
  const char* routine;  // the routine a message names
  bool takes_matrix;
  std::function<void(const phylogeny&, const NEWMAT::ColumnVector&, const NEWMAT::Matrix&, bool verbose)> search;
};

const search_route search_routes[] = {
    {"lambda on the tree", "estimate_lambda", false,
     [](const phylogeny& t, const NEWMAT::ColumnVector& y, const NEWMAT::Matrix&, bool verbose) {
       t.estimate_lambda(y, verbose);
     }},
    {"lambda through the eigendecomposition", "search_lambda", true,
     [](const phylogeny&, const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, bool verbose) {
       search_lambda(y, v, 1.1, 0.0, verbose);
     }},
    {"lambda through each point's matrix", "search_lambda", true,
     [](const phylogeny&, const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, bool verbose) {
       search_lambda_through_matrix(y, v, 1.1, 0.0, verbose);
     }},
    {"selection on the tree", "estimate_selection", false,
     [](const phylogeny& t, const NEWMAT::ColumnVector& y, const NEWMAT::Matrix&, bool verbose) {
       t.estimate_selection(y, verbose);
     }},
    {"selection through each point's matrix", "search_selection", true,
     [](const phylogeny&, const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, bool verbose) {
       search_selection(y, v, 0.01, 0.00001, verbose);  // a short grid of the tree route's steps
     }},
};

bool is_selection(const search_route& route) { return std::string(route.name).find("selection") == 0; }

// A value that is not finite, in the matrix or in the trait, ends the engine on every route
// before anything is written; before, the eigendecomposition route reported a finite ln(L) at
// every point for an infinite covariance and the matrix route reported no likelihood.
TEST(SearchInputs, ValuesThatAreNotFiniteEndTheEngine) {
  const phylogeny t = tree_from("((a:1,b:1):1,(c:1,d:2):0.5,e:1.5);");
  const NEWMAT::Matrix v = t.covariance_matrix();
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct bad_input {
    const char* what;
    NEWMAT::ColumnVector y;
    NEWMAT::Matrix v;  // empty: the tree's own matrix
    const char* problem;
  };
  const bad_input inputs[] = {
      {"an infinite covariance", column({1, 2, 3}), square_matrix({{2, inf, 0}, {inf, 2, 0}, {0, 0, 2}}),
       "the covariance matrix holds a value that is not finite"},
      {"trait values that are not finite", column({1, nan, 3, 0.5, -inf}), v, "a trait value is not finite"},
  };
  for (const bad_input& input : inputs)
    for (const search_route& route : search_routes) {
      if (!route.takes_matrix && input.v.Nrows() != t.covariance_matrix().Nrows()) continue;
      SCOPED_TRACE(std::string(input.what) + ", " + route.name);
      const auto result = run_in_child([&] { route.search(t, input.y, input.v, true); });
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, std::string("Run-time error...\r\n") + route.routine + ": " + input.problem +
                                "...\r\n...now exiting to system...\r\n");
    }
}

// A trait whose values differ by no more than rounding has no variance to estimate: every
// route reports variance 0 and no likelihood at its best point, as the tree route did for an
// exactly constant trait; before, the other routes found ln(L) near +150 in rounding noise.
// The best point's lines show that no grid point had a likelihood.
TEST(SearchInputs, AConstantTraitHasNoLikelihoodOnAnyRoute) {
  const phylogeny t = tree_from("((a:1,b:1):1,(c:1,d:2):0.5,e:1.5);");
  const NEWMAT::Matrix v = t.covariance_matrix();
  struct flat_trait {
    const char* what;
    NEWMAT::ColumnVector y;
    const char* mean;
  };
  const double above = std::nextafter(0.1, 1.0);
  const flat_trait traits[] = {
      {"a constant", column({0.1, 0.1, 0.1, 0.1, 0.1}), "0.1"},
      {"a constant and its neighbours", column({0.1, above, 0.1, std::nextafter(0.1, 0.0), above}), "0.1"},
      {"a huge constant", column({3e200, 3e200, 3e200, 3e200, 3e200}), "3e+200"},
  };
  for (const flat_trait& trait : traits)
    for (const search_route& route : search_routes) {
      SCOPED_TRACE(std::string(trait.what) + ", " + route.name);
      const std::vector<std::string> lines = search_output([&] { route.search(t, trait.y, v, false); });
      const std::string rest = std::string(", \xE0 = ") + trait.mean + ", \xE5\xFD(\xE0) = 0, ln(L) = nan";
      if (is_selection(route)) {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "selection = 1e-005" + rest);
        continue;
      }
      ASSERT_EQ(lines.size(), 3u);
      EXPECT_EQ(lines[0], "lambda = 0" + rest);
      EXPECT_EQ(lines[1], "  \xC0\xC4\xC4\xC2\xC4\xAA Equal to 1? Chi-square = nan, d.f. = 1, p = 1, ln(L) = nan");
      EXPECT_EQ(lines[2], "     \xC0\xC4\xAA Equal to 0? Chi-square = nan, d.f. = 1, p = 1, ln(L) = nan");
    }
}

// A trait in units so small or so large that its squares leave the range of doubles gives the
// estimate of the trait in ordinary units on every route, with every log-likelihood moved by
// -n ln c; before, 1e-155 moved lambda to the end of the grid with ln(L) = -inf, and 1e154 to
// lambda = 0 with ln(L) = nan. The selection searches are compared by their result lines.
TEST(SearchInputs, ExtremeTraitUnitsGiveTheSameEstimate) {
  const phylogeny t = tree_from(random_newick(8, 14, {}));
  const NEWMAT::Matrix v = t.covariance_matrix();
  const NEWMAT::ColumnVector y = signal_trait(v, 0.7, 15);
  for (const search_route& route : search_routes) {
    SCOPED_TRACE(route.name);
    const bool verbose = !is_selection(route);
    const std::vector<std::string> base = search_output([&] { route.search(t, y, v, verbose); });
    for (double c : {1e-155, 1e154}) {
      SCOPED_TRACE(c);
      const NEWMAT::ColumnVector scaled = y * c;
      const std::vector<std::string> lines = search_output([&] { route.search(t, scaled, v, verbose); });
      if (verbose) {
        expect_scaled_report(base, lines, 8, c, 3);
        continue;
      }
      ASSERT_EQ(lines.size(), 1u);
      ASSERT_EQ(base.size(), 1u);
      EXPECT_EQ(lines[0].substr(0, lines[0].find(", ")), base[0].substr(0, base[0].find(", ")));
      const double base_best = std::strtod(base[0].substr(base[0].rfind("= ") + 2).c_str(), nullptr);
      const double best = std::strtod(lines[0].substr(lines[0].rfind("= ") + 2).c_str(), nullptr);
      EXPECT_NEAR(best, base_best - 8 * std::log(c), 1e-5 * std::fabs(best));
    }
  }
}

}  // namespace
}  // namespace heartwood
