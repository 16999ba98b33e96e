// Branch-length options: unit lengths, tips lined up by node height, and tip shortening.
#include "engine/phylogeny/branch_lengths.h"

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

// The height of every node in edges (the largest depth of a tip below it, counted from it; 0
// without a tip), in pre-order, computed in one pass over the reversed pre-order.
std::vector<int> heights_in_preorder(const node_tree& t, std::vector<node_type*>& order) {
  order.clear();
  for_each_node(t, [&](node_type* at) { order.push_back(at); });
  // Children come after their parent in pre-order, so a backward pass sees them first. Each
  // node keeps the best "height + 1" its children offer, or -1 while it has seen no tip.
  std::vector<int> best(order.size(), -1);
  std::vector<int> index_of_parent(order.size(), -1);
  {
    std::vector<std::size_t> open;  // indices of the current ancestors
    for (std::size_t i = 0; i < order.size(); ++i) {
      while (!open.empty() && order[open.back()] != order[i]->parent) open.pop_back();
      index_of_parent[i] = open.empty() ? -1 : static_cast<int>(open.back());
      open.push_back(i);
    }
  }
  std::vector<int> height(order.size(), 0);
  for (std::size_t k = order.size(); k-- > 0;) {
    int h = best[k];
    if (!order[k]->data.is_internal && h < 0) h = 0;
    const bool holds_tip = h >= 0;
    height[k] = holds_tip ? h : 0;
    if (holds_tip && index_of_parent[k] >= 0) {
      int& parent_best = best[static_cast<std::size_t>(index_of_parent[k])];
      if (height[k] + 1 > parent_best) parent_best = height[k] + 1;
    }
  }
  return height;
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
  std::vector<node_type*> order;
  const std::vector<int> height = heights_in_preorder(*this, order);
  const float K = max_tip_depth_of(*this);
  set_unit_lengths_in_place(*this);
  if (order.empty()) return;
  const bool exact_in_floats = K < 16777215.0f;
  std::vector<float> distance(order.size(), 0.0f);  // distance from the top, by pre-order index
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < order.size(); ++i) {
    node_type* X = order[i];
    while (!open.empty() && order[open.back()] != X->parent) open.pop_back();
    if (X->parent == nullptr || i == 0) {
      open.push_back(i);
      continue;  // top-level nodes keep the length 1
    }
    const float h = static_cast<float>(height[i]);
    float w;
    if (exact_in_floats) {
      const std::size_t parent = open.back();
      const bool parent_is_top = order[parent]->parent == nullptr;
      w = (parent_is_top ? 0.0f : distance[parent]) + 1.0f;
    } else {
      w = distance_to_root(*this, preorder_iterator(X));
    }
    const float x = h + w - 1.0f;
    X->data.branch_length = static_cast<double>(K - x);
    distance[i] = static_cast<float>((w - 1.0f) + (K - x));
    open.push_back(i);
  }
}

phylogeny phylogeny::line_up_tips_copy(phylogeny other) const {
  std::vector<node_type*> order;
  const std::vector<int> height = heights_in_preorder(other, order);
  const double K = max_tip_depth_of(other);
  set_unit_lengths_in_place(other);
  for (std::size_t i = 1; i < order.size(); ++i) {
    node_type* X = order[i];
    if (X->parent == nullptr) continue;
    const double h = static_cast<float>(height[i]);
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
