// Tree-shape statistics of a phylogeny: the mean and variance of the tip depths (Nbar, Nvar),
// Colless' imbalance index C, Shao and Sokal's B1 (sum_inverse_subtree_height), the mean of
// Fusco and Cronk's clade imbalance, and the number of bifurcating resolutions of polytomies.
// The statistics are phylogeny members (declared in engine/phylogeny/phylogeny.h); each is
// computed in single precision from one or two walks over the tree.
#pragma once

#include "engine/phylogeny/phylogeny.h"

namespace heartwood {

// Number of tips (nodes whose is_internal is false) of any tree of node records.
int tip_count_of(const node_tree& t);

}  // namespace heartwood
