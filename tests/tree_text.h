// Test helpers: a compact description of a phylogeny, node by node in pre-order, as
// "depth:id:name:length" with a '*' before internal nodes' names.
#pragma once

#include "engine/phylogeny/number_text.h"
#include "engine/phylogeny/phylogeny.h"

#include <string>

namespace heartwood::testing {

inline std::string describe(const node_tree& t) {
  std::string text;
  for (auto it = t.begin(); it != t.end(); ++it) {
    if (!text.empty()) text += ' ';
    text += std::to_string(t.depth(it)) + ':' + std::to_string(it->id) + ':' + (it->is_internal ? "*" : "") +
            it->name + ':' + double_to_text(it->branch_length);
  }
  return text;
}

inline phylogeny parse(const std::string& text) { return phylogeny().parse_newick(text); }

}  // namespace heartwood::testing
