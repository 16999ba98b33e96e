// Trees made from trees: random resolution of polytomies, simulation of a tree by a
// discrete-time pure-birth process, lengthening tip edges until the tree is ultrametric, and
// removal of one position from a vector of tree positions. The tree builders are phylogeny
// members (declared in engine/phylogeny/phylogeny.h); their random choices come from the
// platform's rand, so a result depends on how many numbers the process drew before.
#pragma once

#include "engine/phylogeny/phylogeny.h"

#include <vector>

namespace heartwood {

// A copy of the vector without the element at the 0-based index; an unchanged copy when no
// element has the index.
std::vector<preorder_iterator> erase_iterator_at(std::vector<preorder_iterator> positions, int index);

}  // namespace heartwood
