// Helpers of the branch-length options that other engine code shares.
#pragma once

#include "engine/phylogeny/phylogeny.h"

namespace heartwood {

// Gives every node of the tree, top nodes included, the length 1.
void set_unit_lengths_in_place(node_tree& t);

}  // namespace heartwood
