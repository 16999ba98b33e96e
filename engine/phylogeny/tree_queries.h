// Tip lookups by name over a list of tip positions, and the name prefixes of taxa.
// The phylogeny's own read-only queries (counts, depths, lengths, drawing) are its members.
#pragma once

#include "engine/phylogeny/phylogeny.h"

#include <string>
#include <vector>

namespace heartwood {

// The first position in `tips` whose node is named `name`. When none is, writes the name and
// " not on tree!!!" on standard output and ends the engine through run_time_error.
preorder_iterator find_tip(const std::vector<preorder_iterator>& tips, std::string name);

// find_tip of each name, in the order of `names`; ends the engine at the first absent name.
std::vector<preorder_iterator> find_tips(const std::vector<preorder_iterator>& tips, const name_list& names);

// The characters of `name` before the first one equal to the delimiter's first character (the
// character with code 0 for an empty delimiter); the whole name when there is none.
std::string name_prefix(std::string name, std::string delimiter);

}  // namespace heartwood
