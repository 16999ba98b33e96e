// Phylogenetic meta-analysis: standardized effect sizes of several studies pooled into one
// weighted mean by generalised least squares, weighted by the studies' sampling variances,
// the phylogenetic correlations of their species, both, or neither.
//
// Study i stands for the i-th tip of the tree's Newick text; no name is compared.
#pragma once

#include "engine/phylogeny/phylogeny.h"

#include <newmat/newmat.h>

#include <cstdint>
#include <vector>

namespace heartwood {

// One study (effect and group sizes), or the summary meta_analysis returns (every other field).
struct effect_size {
  NEWMAT::Matrix covariance;   // summary: the weighting matrix used
  double effect = 0.0;         // a study's effect d; summary: the pooled mean effect
  std::int32_t group1_size = 0;
  std::int32_t group2_size = 0;
  std::int32_t k = 0;          // summary: the number of studies
  double mean_variance = 0.0;  // summary: the variance of the mean, (1' W^-1 1)^-1
  double ci_lower = 0.0;       // summary: mean - 1.96 sqrt(mean_variance)
  double ci_upper = 0.0;       // summary: mean + 1.96 sqrt(mean_variance)
  double q = 0.0;              // summary: the heterogeneity statistic Q
  std::int32_t df = 0;         // summary: the studies less one
  double p = 0.0;              // summary: P(chi-square >= Q), a single-precision value widened
  double ssm_over_sst = 0.0;   // summary: SSM / SST
};

// (g1 + g2) / (g1 g2) + d^2 / (2 (g1 + g2)).
double effect_variance(effect_size study);
// ((g1 + g2) / (g1 g2)) w + d_a d_b w^2 / (2 (g1 + g2)), with the group sizes of study a.
double effect_covariance(effect_size a, effect_size b, double weight);
// The diagonal matrix of the studies' sampling variances.
NEWMAT::Matrix variance_matrix(std::vector<effect_size> studies);
// Covariances weighted by the tree's correlations (mean_diagonal_ratio of its covariance
// matrix); the diagonal holds the sampling variances, or 1 without them.
NEWMAT::Matrix phylo_variance_matrix(std::vector<effect_size> studies, phylogeny tree, bool with_variances);

// Pools the studies, prints SSM, SST, SSE, the count and SSM/SST, then (at precision 4, which
// stays set) the mean with its 95% interval and the Q test. k must equal the number of studies
// and there must be at least one; otherwise the engine ends through run_time_error.
effect_size meta_analysis(std::vector<effect_size> studies, std::int32_t k, phylogeny tree, bool weighted,
                          bool phylogenetic);

}  // namespace heartwood
