// Phylogenetic and ordinary regression and one-way analysis of variance: one generalised-
// least-squares fit, the shared analysis-of-variance table, and each routine's report.
#include "comparative/phylo_regression.h"

#include "comparative/covariance_matrix.h"
#include "engine/error_reporting.h"
#include "engine/phylogeny/number_text.h"
#include "engine/platform/console.h"
#include "statistics/anova_table.h"
#include "statistics/matrix_predicates.h"
#include "statistics/distributions.h"

#include <newmat/newmatio.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <string>

namespace heartwood {
namespace {

constexpr const char* underscores = "____________________________________________________";

// Joins the routine's name and the message as "routine: what..." and hands it to run_time_error;
// being [[noreturn]], it can end a branch without a value having to be returned.
[[noreturn]] void fail(const std::string& routine, const std::string& what) {
  run_time_error((routine + ": " + what + "...").c_str());
}

// Positions 0 ... n - 1 of every data vector must exist, and n must reach `least`.
void require_observations(const char* routine, int n, int least, std::size_t first_size, std::size_t second_size) {
  // The count is checked before the sizes, so the cast to size_t only ever sees an n of at least
  // `least`, which every caller sets to 1 or more.
  if (n < least) fail(routine, "n is " + int_to_text(n) + " but must be at least " + int_to_text(least));
  if (static_cast<std::size_t>(n) > first_size || static_cast<std::size_t>(n) > second_size)
    fail(routine, "n is " + int_to_text(n) + " but fewer values are given");
}

// The covariance matrix has one row per tip, and observation i is paired with row i, so a row
// count other than n stops the routine before any fit or output.
void require_tips(const char* routine, int n, const NEWMAT::Matrix& v) {
  if (v.Nrows() != n) fail(routine, "n is " + int_to_text(n) + " but the tree has " + int_to_text(v.Nrows()) + " tips");
}

// The quantities of one generalised-least-squares fit with covariance V (the identity when
// none is given).
struct design_fit {
  // Intercept first, then the slope or one coefficient per level, in the design's column order.
  NEWMAT::ColumnVector beta;
  NEWMAT::Matrix beta_covariance;  // (X' V^-1 X)^-1 SSE / (n - 2)
  double ssr = 0;
  // ssr and sst are both taken after subtracting the same correction, and sse = total - explained,
  // so ssr + sse equals sst exactly.
  double sst = 0;
  double sse = 0;
  double r_squared = 0;
};

// V^-1 a, or a itself for the identity.
NEWMAT::Matrix weighted(const NEWMAT::Matrix* v_inverse, const NEWMAT::Matrix& a) {
  // A null pointer stands for V = I, which lets the ordinary fits share this code without building
  // an identity matrix.
  if (v_inverse == nullptr) return a;
  NEWMAT::Matrix product = *v_inverse * a;
  return product;
}

// `stepwise` forms beta as (((X' V^-1 X)^-1 X') V^-1) Y, the others solve for it in one step.
design_fit fit_design(const NEWMAT::Matrix& x, const NEWMAT::ColumnVector& y, const NEWMAT::Matrix* v_inverse, int n,
                      bool stepwise) {
  design_fit fit;
  const NEWMAT::Matrix x_t = x.t();
  const NEWMAT::Matrix weighted_y = weighted(v_inverse, y);
  const NEWMAT::Matrix cross = x_t * weighted(v_inverse, x);
  const NEWMAT::Matrix x_t_weighted_y = x_t * weighted_y;
  // The stepwise order is taken only when a covariance is given; without one, both branches form
  // the same product, so the one-step form serves.
  if (stepwise && v_inverse != nullptr) {
    const NEWMAT::Matrix left = cross.i() * x_t;
    fit.beta = (left * *v_inverse) * y;
  } else {
    fit.beta = cross.i() * x_t_weighted_y;
  }
  NEWMAT::ColumnVector ones(n);
  ones = 1.0;
  const double y_weighted_ones = NEWMAT::Matrix(y.t() * weighted(v_inverse, ones))(1, 1);
  const double correction = y_weighted_ones * y_weighted_ones / static_cast<double>(n);
  // beta' X' V^-1 y, the explained sum before the correction is removed.
  const double explained = NEWMAT::Matrix(fit.beta.t() * x_t_weighted_y)(1, 1);
  const double total = NEWMAT::Matrix(y.t() * weighted_y)(1, 1);
  fit.ssr = explained - correction;
  fit.sst = total - correction;
  fit.sse = total - explained;
  // The divisor n - 2 is applied for every design passed in, regression or one-way.
  fit.beta_covariance = cross.i() * (fit.sse / (n - 2));
  // When every y is equal under the identity, sst is 0 and the ratio is not finite.
  fit.r_squared = fit.ssr / fit.sst;
  return fit;
}

// Copies positions 0 ... n - 1 into a column indexed from 1; the callers have already checked that
// the vector holds at least n values.
NEWMAT::ColumnVector column_of(const std::vector<double>& values, int n) {
  NEWMAT::ColumnVector column(n);
  for (int i = 1; i <= n; ++i) column(i) = values[static_cast<std::size_t>(i - 1)];
  return column;
}

// Column 1 is all ones and column 2 holds x, so beta(1) is the intercept a and beta(2) the slope
// b.
NEWMAT::Matrix regression_design(const std::vector<double>& x, int n) {
  NEWMAT::Matrix design(n, 2);
  for (int i = 1; i <= n; ++i) {
    design(i, 1) = 1.0;
    design(i, 2) = x[static_cast<std::size_t>(i - 1)];
  }
  return design;
}

// R with the sign of R squared.
double signed_root(double r_squared) { return r_squared > 0 ? std::sqrt(r_squared) : -std::sqrt(-r_squared); }

void write_correlation_line(std::ostream& report, int n, double r_squared, double adjusted) {
  report << "N = " << n << ", R = " << signed_root(r_squared) << ", R\xFD = " << r_squared << ", R\xFD(adj) = " << adjusted
         << std::endl;
}

// The square root of the i-th diagonal entry of the coefficients' covariance, indexed from 1.
double standard_error(const design_fit& fit, int i) { return std::sqrt(fit.beta_covariance(i, i)); }

// The table, the correlation line, the fitted line and AIC with the log-likelihood.
float write_regression_report(std::ostream& report, std::string_view header, const design_fit& fit, int n) {
  // With one model d.f., the model mean square equals ssr, which is why model_ms and model_ss
  // below are the same value.
  const double mse = fit.sse / (n - 2);
  const float p = print_anova_table(header, "Regression",
                                    {.model_df = 1,
                                     .model_ss = fit.ssr,
                                     .model_ms = fit.ssr,
                                     .f = fit.ssr / mse,
                                     .error_df = n - 2,
                                     .error_ss = fit.sse,
                                     .error_ms = mse,
                                     .total_df = n - 1,
                                     .total_ss = fit.sst});
  // Adjusted R squared is 1 - MSE / (SST / (n - 1)): SST 2, n 3 and MSE 0.5 give 1 - 0.5 / 1 =
  // 0.5.
  write_correlation_line(report, n, fit.r_squared, 1.0 - mse / (fit.sst / (n - 1)));
  report << "y = " << fit.beta(1) << "(" << standard_error(fit, 1) << ") + " << fit.beta(2) << "(" << standard_error(fit, 2)
         << ")x" << std::endl;
  // AIC counts K = n - 2 parameters, so its small-sample term divides by n - K - 1 = 1; the
  // two penalty terms are whole numbers.
  const std::int64_t k = n - 2;
  const std::int64_t penalty = 2 * k;
  // The 64-bit type keeps 2k(k + 1) from overflowing for large n. For n = 5: k = 3, the penalty is
  // 6 and the correction is 2 * 3 * 4 / 1 = 24.
  const std::int64_t correction = 2 * k * (k + 1) / (n - k - 1);
  const double log_term = std::log(fit.sse / n);
  const double aic = n * log_term + static_cast<double>(penalty) + static_cast<double>(correction);
  // Reuses log(SSE / n) from the AIC, so both values rest on the same error sum.
  const double log_likelihood = -(n / 2.0) * (log_term + std::log(6.2831853) + 1.0);
  report << "AIC = " << aic << ", log-likelihood = " << log_likelihood << std::endl << std::endl;
  return p;
}

// The record of a fit: `mse_field` goes into the record's mse slot (the error mean square for a
// regression, F for a one-way analysis), `mse` is the error mean square behind mse_over_sst.
regression_result fit_record(const design_fit& fit, int n, float p, double mse_field, std::int32_t df, double mse) {
  regression_result result;
  // pearson_r is left at 0; the report prints R from R squared instead.
  result.pearson_r = 0.0;
  result.r_squared = fit.r_squared;
  result.mse = mse_field;
  result.df = df;
  result.p = static_cast<double>(p);
  result.a = fit.beta(1);
  result.a_se = standard_error(fit, 1);
  result.b = fit.beta(2);
  result.b_se = standard_error(fit, 2);
  result.n = n;
  // The error mean square over the total sum of squares, taken from the `mse` argument, not from
  // mse_field.
  result.mse_over_sst = mse / fit.sst;
  return result;
}

regression_result regression_record(const design_fit& fit, int n, float p) {
  // Both the record's mse slot and the mse_over_sst ratio use SSE / (n - 2), and the df is n - 2.
  const double mse = fit.sse / (n - 2);
  return fit_record(fit, n, p, mse, n - 2, mse);
}

// The one-way analyses: an intercept and one indicator column per level, the table with
// unsigned d.f. and the correlation line.
regression_result one_way(std::string_view header, const std::vector<std::string>& groups,
                          const std::vector<double>& y, int n, const std::vector<std::string>& levels,
                          const NEWMAT::Matrix* v) {
  const NEWMAT::ColumnVector column_y = column_of(y, n);
  // The design begins as a column of ones and gains one indicator column per listed level, joined
  // on the right by column concatenation. A label that matches no level scores 0 in every
  // indicator.
  NEWMAT::Matrix design(n, 1);
  design = 1.0;
  for (const std::string& level : levels) {
    NEWMAT::ColumnVector indicator(n);
    for (int i = 1; i <= n; ++i) indicator(i) = groups[static_cast<std::size_t>(i - 1)] == level ? 1.0 : 0.0;
    design = design | indicator;
  }
  NEWMAT::Matrix v_inverse;
  // V is inverted only when given; otherwise v_inverse stays empty and a null pointer is passed
  // on.
  if (v != nullptr) v_inverse = v->i();
  const design_fit fit = fit_design(design, column_y, v != nullptr ? &v_inverse : nullptr, n, false);

  const std::uint32_t level_count = static_cast<std::uint32_t>(levels.size());
  const std::uint32_t model_df = level_count - 1u;
  // Both d.f. are unsigned. With 3 levels and n = 10, model_df is 2 and error_df is 7.
  const std::uint32_t error_df = static_cast<std::uint32_t>(n) - level_count;
  const double model_ms = fit.ssr / static_cast<double>(model_df);
  const double mse = fit.sse / static_cast<double>(error_df);
  const double f = model_ms / mse;
  // The correlation line is written here, while the table itself goes out through
  // print_anova_table.
  std::ostream& report = report_stream();
  const float p = print_anova_table(header, "Model ",
                                    {.model_df = model_df,
                                     .model_ss = fit.ssr,
                                     .model_ms = model_ms,
                                     .f = f,
                                     .error_df = error_df,
                                     .error_ss = fit.sse,
                                     .error_ms = mse,
                                     .total_df = n - 1,
                                     .total_ss = fit.sst});
  write_correlation_line(report, n, fit.r_squared, 1.0 - mse / (fit.sst / (n - 1)));

  // F fills the record's mse slot, and the true error mean square feeds mse_over_sst.
  return fit_record(fit, n, p, f, static_cast<std::int32_t>(error_df), mse);
}

void require_one_way_arguments(const char* routine, const std::vector<std::string>& groups, const std::vector<double>& y,
                               int n, const std::vector<std::string>& levels) {
  // The one-way analyses need only one observation, but every label and every value must be
  // present up to position n - 1.
  require_observations(routine, n, 1, groups.size(), y.size());
  if (levels.empty()) fail(routine, "the level list is empty");
}

}  // namespace

regression_result phylo_regression(std::vector<double> x, std::vector<double> y, int n, phylogeny tree) {
  // Requiring n of at least 3 leaves the regression at least one error d.f.
  require_observations("phylo_regression", n, 3, x.size(), y.size());
  const NEWMAT::Matrix v = tree.covariance_matrix();
  require_tips("phylo_regression", n, v);
  const int polytomies = tree.polytomy_count();
  // Each polytomy removes one error d.f.; for example, n = 10 with 2 polytomies leaves 6.
  const int conservative_df = n - polytomies - 2;
  if (conservative_df < 1)
    fail("phylo_regression", "the tree's " + int_to_text(polytomies) + " polytomies leave " + int_to_text(conservative_df) +
                                 " d.f. for the conservative test, fewer than 1");

  const NEWMAT::ColumnVector column_y = column_of(y, n);
  const NEWMAT::Matrix design = regression_design(x, n);
  std::ostream& report = report_stream();
  // The design, V and y are printed before V is inverted, so they appear even if the inversion
  // throws.
  report << design << v << column_y << std::endl;
  const NEWMAT::Matrix v_inverse = v.i();
  const design_fit fit = fit_design(design, column_y, &v_inverse, n, true);
  report << fit.beta << std::endl;

  // This precision also governs the rest of the report and stays set on the stream afterwards.
  report << std::setprecision(5);
  const float p = write_regression_report(report, phylo_regression_anova_header, fit, n);

  // The same F as in the table, tested again against the reduced denominator d.f.
  const double f = fit.ssr / (fit.sse / (n - 2));
  const float conservative_p = f_upper_tail(1, conservative_df, static_cast<float>(f));
  report << "_____________(conservative phylo_corrected)__ANOVA__" << std::endl << std::endl;
  report << "Number of polytomies in tree: " << polytomies << std::endl;
  report << "New d.f. adjusted for the # of polytomies: " << conservative_df << std::endl;
  report << "F = " << f << ", d.f. = (1," << conservative_df << "), P = " << conservative_p << std::endl;
  report << underscores << std::endl;
  // The record carries the table's P, not the conservative one.
  return regression_record(fit, n, p);
}

regression_result ols_regression(std::vector<double> x, std::vector<double> y, int n) {
  require_observations("ols_regression", n, 3, x.size(), y.size());
  const NEWMAT::ColumnVector column_y = column_of(y, n);
  const NEWMAT::Matrix design = regression_design(x, n);
  const design_fit fit = fit_design(design, column_y, nullptr, n, false);
  const float p = write_regression_report(report_stream(), regression_anova_header, fit, n);
  return regression_record(fit, n, p);
}

regression_result one_way_anova(std::vector<std::string> groups, std::vector<double> y, int n,
                                std::vector<std::string> levels) {
  require_one_way_arguments("one_way_anova", groups, y, n, levels);
  return one_way(one_way_anova_header, groups, y, n, levels, nullptr);
}

regression_result phylo_one_way_anova(std::vector<std::string> groups, std::vector<double> y, int n,
                                      std::vector<std::string> levels, phylogeny tree) {
  require_one_way_arguments("phylo_one_way_anova", groups, y, n, levels);
  // The covariance is scaled to a unit diagonal before the tip count is checked against n.
  const NEWMAT::Matrix v = phylogeny::mean_diagonal_ratio(tree.covariance_matrix());
  require_tips("phylo_one_way_anova", n, v);
  return one_way(phylo_one_way_anova_header, groups, y, n, levels, &v);
}

NEWMAT::Matrix phylo_transform(std::vector<double> y, phylogeny tree) {
  // Only as many tips as y has values are used, taken from the first rows of the covariance matrix
  // in Newick order.
  const int m = static_cast<int>(y.size());
  // The matrix library cannot factor or solve with a matrix without rows.
  if (m == 0) return NEWMAT::Matrix(0, 1);
  const NEWMAT::ColumnVector column_y = column_of(y, m);
  const NEWMAT::Matrix v = tree.covariance_matrix();
  NEWMAT::Matrix block(m, m);
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= m; ++j) block(i, j) = v(i, j);
  // H is symmetric with H H equal to the block, and z = H^-1 y solves H z = y.
  const NEWMAT::Matrix root = symmetric_square_root(block);
  NEWMAT::Matrix z = root.i() * column_y;
  return z;
}

}  // namespace heartwood
