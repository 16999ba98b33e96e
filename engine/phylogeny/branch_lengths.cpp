// Branch-length options: unit lengths, tips lined up by node height, and tip shortening.
#include "engine/phylogeny/branch_lengths.h"

#include "engine/phylogeny/tree_walks.h"

#include <cmath>
#include <vector>

namespace heartwood {
namespace {

using node_type = node_tree::node_type;

// Walks every node of the tree, top-level subtrees in order, in pre-order.
template <typename Visit>
void for_each_node(const node_tree& t, Visit visit) {
  for (node_type* at = t.first_in_preorder(); at != t.head_node(); at = node_tree::next_in_preorder(at)) visit(at);
}

// The nodes in pre-order with the pre-order index of each one's parent (-1 for a top-level
// node) and each one's height in edges: the largest depth of a tip below it, counted from it
// (0 without a tip).
struct preorder_layout {
  std::vector<node_type*> order;
  std::vector<int> parent;
  std::vector<int> height;
};

preorder_layout lay_out(const node_tree& t) {
  preorder_layout layout;
  walk_with_parent_state<int>(t, [&](node_type* at, const int* parent_index) {
    layout.parent.push_back(parent_index == nullptr ? -1 : *parent_index);
    layout.order.push_back(at);
    return static_cast<int>(layout.order.size()) - 1;
  });
  // Children come after their parent in pre-order, so a backward pass sees them first. Each
  // node keeps the best "height + 1" its children offer, or -1 while it has seen no tip.
  const std::size_t n = layout.order.size();
  std::vector<int> best(n, -1);
  layout.height.assign(n, 0);
  for (std::size_t k = n; k-- > 0;) {
    int h = best[k];
    if (!layout.order[k]->data.is_internal && h < 0) h = 0;
    if (h < 0) continue;
    layout.height[k] = h;
    if (layout.parent[k] >= 0) {
      int& parent_best = best[static_cast<std::size_t>(layout.parent[k])];
      if (h + 1 > parent_best) parent_best = h + 1;
    }
  }
  return layout;
}

}  // namespace

void set_unit_lengths_in_place(node_tree& t) {
  for_each_node(t, [](node_type* at) { at->data.branch_length = 1.0; });
}

phylogeny phylogeny::set_unit_lengths() {
  set_unit_lengths_in_place(*this);
  return *this;
}

float distance_to_root(const node_tree& t, preorder_iterator position) {
  const node_type* top = t.first_in_preorder();
  float sum = 0.0f;
  for (node_type* at = position.node; at != nullptr && at != top && at->parent != nullptr; at = at->parent)
    sum = static_cast<float>(static_cast<double>(sum) + at->data.branch_length);
  // A node below another top-level node stops at its own top, which does not count either.
  return sum;
}

void phylogeny::line_up_tips() {
  // Each node X ends at distance K - h(X) from the root, so each edge gets h(parent) - h(X)
  // (K - h(X) below the root). All of these are whole numbers computed exactly in single
  // precision while K stays below 2^24; beyond that the walk up the tree is done as written.
  const preorder_layout layout = lay_out(*this);
  const float K = max_tip_depth_of(*this);
  set_unit_lengths_in_place(*this);
  const bool exact_in_floats = K < 16777215.0f;
  std::vector<float> distance(layout.order.size(), 0.0f);  // from the top, by pre-order index
  for (std::size_t i = 1; i < layout.order.size(); ++i) {
    const int parent = layout.parent[i];
    if (parent < 0) continue;  // further top-level nodes keep the length 1
    node_type* X = layout.order[i];
    const float h = static_cast<float>(layout.height[i]);
    float w;
    if (exact_in_floats) {
      const bool parent_is_top = layout.parent[static_cast<std::size_t>(parent)] < 0;
      w = (parent_is_top ? 0.0f : distance[static_cast<std::size_t>(parent)]) + 1.0f;
    } else {
      w = distance_to_root(*this, preorder_iterator(X));
    }
    const float x = h + w - 1.0f;
    X->data.branch_length = static_cast<double>(K - x);
    distance[i] = static_cast<float>((w - 1.0f) + (K - x));
  }
}

phylogeny phylogeny::line_up_tips_copy(phylogeny other) const {
  const preorder_layout layout = lay_out(other);
  const double K = max_tip_depth_of(other);
  set_unit_lengths_in_place(other);
  for (std::size_t i = 1; i < layout.order.size(); ++i) {
    if (layout.parent[i] < 0) continue;
    node_type* X = layout.order[i];
    const double h = static_cast<float>(layout.height[i]);
    const double w = distance_to_root(other, preorder_iterator(X));
    const double x = h + w - 1.0;
    X->data.branch_length = h == w ? K - w : K - x;
  }
  return other;
}

void phylogeny::shift_tip_lengths(double amount) {
  for (const preorder_iterator& tip : tip_iterators(*this)) tip.node->data.branch_length -= amount;
}

}  // namespace heartwood
