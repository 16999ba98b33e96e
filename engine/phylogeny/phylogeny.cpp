// The tip queries of phylogeny.
#include "engine/phylogeny/phylogeny.h"

#include "engine/phylogeny/tree_walks.h"

namespace heartwood {

using node_type = node_tree::node_type;

int phylogeny::tip_count() const {
  int count = 0;
  // Counts by the is_internal flag alone, so an internal node left without children is not a tip.
  for (node_type* at = first_in_preorder(); at != head; at = next_in_preorder(at)) count += !at->data.is_internal;
  return count;
}

name_list tip_names_of(const node_tree& t) {
  name_list names;
  for (node_type* at = t.first_in_preorder(); at != t.head_node(); at = node_tree::next_in_preorder(at))
    if (!at->data.is_internal) names.push_back(at->data.name);
  return names;
}

name_list phylogeny::tip_names() const { return tip_names_of(*this); }

std::vector<preorder_iterator> tip_iterators(const node_tree& t) {
  std::vector<preorder_iterator> tips;
  // Tips come out in pre-order, the same order tip_names_of gives their names.
  for (node_type* at = t.first_in_preorder(); at != t.head_node(); at = node_tree::next_in_preorder(at))
    if (!at->data.is_internal) tips.emplace_back(at);
  return tips;
}

float max_tip_depth_of(const node_tree& t) {
  int deepest = 0;
  walk_with_depth(t, [&](const node_type* at, int depth) {
    // Depth 0 is the starting maximum, so a tree without tips, or with tips only at depth 0, gives
    // 0.
    if (!at->data.is_internal && depth > deepest) deepest = depth;
  });
  return static_cast<float>(deepest);
}

double phylogeny::root_to_tip_length(std::string name) const {
  for (node_type* at = first_in_preorder(); at != head; at = next_in_preorder(at)) {
    // Internal nodes are matched too, so a name like "node" finds the first clade in pre-order.
    if (at->data.name != name) continue;
    double sum = 0.0;
    // Example: a tip of length 0.5 under a clade of length 1.0 under the id-0 root sums to 1.5.
    for (node_type* up = at; up != nullptr && up->data.id != 0; up = up->parent) sum += up->data.branch_length;
    return sum;
  }
  return 0.0;
}

}  // namespace heartwood
