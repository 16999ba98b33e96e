// Phylogenetically corrected regression and one-way analysis of variance by generalised least
// squares, their ordinary counterparts, and the transform of a trait by the inverse square
// root of the tree's covariance matrix.
//
// Observation i (position i - 1 of each vector) belongs to the i-th tip of the tree's Newick
// text; no name is compared. The analyses write their reports on the report stream.
// Arguments the routines cannot work with (n larger than a data vector, n below 3 in the
// regressions, n different from the tree's tip count, no level, too few degrees of freedom
// for the conservative test) end the engine through run_time_error before anything is
// written; the matrix library's exceptions (a singular matrix) propagate, and a probability
// outside its domain ends the engine where the table is written.
#pragma once

#include "engine/phylogeny/phylogeny.h"
#include "statistics/regression_result.h"

#include <newmat/newmat.h>

#include <string>
#include <vector>

namespace heartwood {

// Regression of y on x with the tree's covariance matrix; prints the data matrices, the
// coefficients, the table, R, the fitted line, AIC and log-likelihood, and an F test with
// the error d.f. reduced by the tree's polytomies. Leaves the report stream at precision 5.
regression_result phylo_regression(std::vector<double> x, std::vector<double> y, int n, phylogeny tree);
// The same regression with the identity in place of the covariance matrix.
regression_result ols_regression(std::vector<double> x, std::vector<double> y, int n);
// One-way analysis of variance of y over the group labels: an intercept and one indicator
// column per listed level, in the list's order.
regression_result one_way_anova(std::vector<std::string> groups, std::vector<double> y, int n,
                                std::vector<std::string> levels);
// The same with the tree's covariance matrix scaled to a unit diagonal (mean_diagonal_ratio).
regression_result phylo_one_way_anova(std::vector<std::string> groups, std::vector<double> y, int n,
                                      std::vector<std::string> levels, phylogeny tree);
// z with H z = y, H the symmetric square root of the leading block of the tree's covariance
// matrix as large as y; an m x 1 matrix, m the number of values (0 x 1 for none).
NEWMAT::Matrix phylo_transform(std::vector<double> y, phylogeny tree);

}  // namespace heartwood
