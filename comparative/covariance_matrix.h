// The phylogenetic covariance matrix: the free helpers of its builder, the tip count of Newick
// text and the matrix of the tips that share one branch. The builder itself and the small
// matrix routines on its result are members of phylogeny (engine/phylogeny/phylogeny.h).
#pragma once

#include "engine/phylogeny/phylogeny.h"

#include <newmat/newmat.h>

#include <string>

namespace heartwood {

// The number of tips that Newick text holds: its commas plus one.
int count_newick_taxa(std::string text);

// S(i, j) = 1 when membership(i) and membership(j) are both non-zero, else 0, for i, j = 1 ... n.
// With `print` set, writes the membership and S on the report stream.
NEWMAT::Matrix shared_branch_matrix(const NEWMAT::ColumnVector& membership, int n, bool print);

}  // namespace heartwood
