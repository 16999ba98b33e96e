// The meta-analysis: weighting matrices from the studies and the tree, and the pooled mean
// effect with its interval and heterogeneity test.
#include "comparative/meta_analysis.h"

#include "engine/error_reporting.h"
#include "engine/phylogeny/number_text.h"
#include "engine/platform/console.h"
#include "statistics/distributions.h"

#include <cmath>
#include <ostream>
#include <string>

namespace heartwood {

// Returns (n1 + n2) / (n1 n2) + d^2 / (2 (n1 + n2)). The sizes are summed in 64 bits so that
// adding two large sizes cannot overflow. For example, groups of 10 and 10 with d = 0.5 give
// 20/100 + 0.25/40 = 0.20625.
double effect_variance(effect_size study) {
  const std::int64_t sum = static_cast<std::int64_t>(study.group1_size) + study.group2_size;
  const double product = static_cast<double>(study.group1_size) * static_cast<double>(study.group2_size);
  return static_cast<double>(sum) / product + study.effect * study.effect / static_cast<double>(2 * sum);
}

// Scales the sampling term by the weight and the effect term by the weight squared, using only a's
// group sizes. With weight 1 and a equal to b, it reduces to effect_variance(a).
double effect_covariance(effect_size a, effect_size b, double weight) {
  const std::int64_t sum = static_cast<std::int64_t>(a.group1_size) + a.group2_size;
  const double product = static_cast<double>(a.group1_size) * static_cast<double>(a.group2_size);
  return static_cast<double>(sum) / product * weight + a.effect * b.effect * weight * weight / static_cast<double>(2 * sum);
}

// Study i goes on diagonal element (i, i), and every off-diagonal element is 0, so the studies are
// treated as independent.
NEWMAT::Matrix variance_matrix(std::vector<effect_size> studies) {
  const int k = static_cast<int>(studies.size());
  NEWMAT::Matrix m(k, k);
  m = 0.0;
  for (int i = 1; i <= k; ++i) m(i, i) = effect_variance(studies[static_cast<std::size_t>(i - 1)]);
  return m;
}

// Only the upper triangle is computed, and each value is mirrored to keep the matrix symmetric.
// Study i is paired with row i of the tree's ratio matrix, so studies must be listed in the order
// of the tree's covariance rows. Without variances, the diagonal is 1.
NEWMAT::Matrix phylo_variance_matrix(std::vector<effect_size> studies, phylogeny tree, bool with_variances) {
  const int k = static_cast<int>(studies.size());
  NEWMAT::Matrix m(k, k);
  m = 0.0;
  const NEWMAT::Matrix ratio = phylogeny::mean_diagonal_ratio(tree.covariance_matrix());
  for (int i = 1; i <= k; ++i) {
    const effect_size& study_i = studies[static_cast<std::size_t>(i - 1)];
    for (int j = i; j <= k; ++j) {
      if (i == j) {
        m(i, i) = with_variances ? effect_variance(study_i) : 1.0;
      } else {
        const double c = effect_covariance(study_i, studies[static_cast<std::size_t>(j - 1)], ratio(i, j));
        m(j, i) = c;
        m(i, j) = c;
      }
    }
  }
  return m;
}

// Pools the effects as a generalised-least-squares mean under W, with variance (1' W^-1 1)^-1, a
// 1.96-standard-error interval, and Q tested on k - 1 degrees of freedom.
effect_size meta_analysis(std::vector<effect_size> studies, std::int32_t k, phylogeny tree, bool weighted,
                          bool phylogenetic) {
  const int count = static_cast<int>(studies.size());
  if (k != count)
    run_time_error(("meta_analysis: k is " + int_to_text(k) + " but the study list holds " + int_to_text(count) +
                    " studies...")
                       .c_str());
  // The matrix library cannot invert a matrix without rows.
  if (count == 0) run_time_error("meta_analysis: the study list is empty...");

  NEWMAT::Matrix w;
  if (weighted && phylogenetic) {
    w = phylo_variance_matrix(studies, tree, true);
  } else if (weighted) {
    w = variance_matrix(studies);
  } else if (phylogenetic) {
    w = phylo_variance_matrix(studies, tree, false);
  } else {
    w = NEWMAT::IdentityMatrix(k);
  }
  NEWMAT::ColumnVector y(k);
  y = 0.0;
  for (int i = 1; i <= k; ++i) y.Row(i) << studies[static_cast<std::size_t>(i - 1)].effect;
  NEWMAT::ColumnVector ones(k);
  ones = 1.0;

  // W is inverted once, and the inverse is reused by every quadratic form below.
  const NEWMAT::Matrix w_inverse = w.i();
  const NEWMAT::Matrix weight = ones.t() * w_inverse * ones;  // 1' W^-1 1
  const double mean = NEWMAT::Matrix((weight.i() * ones.t()) * w_inverse * y)(1, 1);
  const double mean_variance = NEWMAT::Matrix(weight.i())(1, 1);
  const double y_y = NEWMAT::Matrix(y.t() * w_inverse * y)(1, 1);
  const double y_ones = NEWMAT::Matrix(y.t() * w_inverse * ones)(1, 1);
  const double ones_y = NEWMAT::Matrix(ones.t() * w_inverse * y)(1, 1);
  // Q = y' W^-1 y - mean^2 (1' W^-1 1). For example, with W the identity and effects 1 and 3: mean
  // 2, y_y 10, weight 2, so Q = 2 on 1 d.f.
  const double q = y_y - mean * weight(1, 1) * mean;
  // Continuing that example: y_ones is 4, so the correction is 8. This gives sst = 2, ssm = 2*4 -
  // 8 = 0 and sse = 2.
  const double correction = y_ones * y_ones / static_cast<double>(k);
  const double sst = y_y - correction;
  const double ssm = mean * ones_y - correction;
  const double sse = y_y - mean * ones_y;

  effect_size summary;
  summary.effect = mean;
  summary.mean_variance = mean_variance;
  summary.ci_lower = mean - 1.96 * std::sqrt(mean_variance);
  summary.ci_upper = mean + 1.96 * std::sqrt(mean_variance);
  summary.k = count;
  summary.q = q;
  summary.df = count - 1;
  summary.p = static_cast<double>(chi_square_upper_tail(q, static_cast<double>(summary.df)));
  summary.covariance = w;
  summary.ssm_over_sst = ssm / sst;

  std::ostream& report = report_stream();
  report << ssm << "->" << sst << "->" << sse << " " << count << " " << summary.ssm_over_sst << std::endl;
  // The precision stays at 4 on the shared report stream after this function returns. The sums
  // line above is printed at the stream's earlier precision.
  report.precision(4);
  report << "\xE6 = " << mean << ", 95%CI(" << summary.ci_lower << ", " << summary.ci_upper << "), Q = " << q
         << ", d.f. = " << summary.df << ", p = " << summary.p << std::endl;
  return summary;
}

}  // namespace heartwood
