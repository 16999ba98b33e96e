// The pre-order snapshot of a tree's links.
#include "comparative/flat_tree.h"

#include <cstddef>

namespace heartwood {

flat_tree flatten(const node_tree& t) {
  flat_tree flat;
  std::vector<int> ancestors;  // indices of the current node's ancestors, innermost last
  node_tree::node_type* const head = t.head_node();
  node_tree::node_type* at = t.first_in_preorder();
  while (at != head) {
    const int index = flat.size();
    flat.node.push_back(at);
    flat.parent.push_back(ancestors.empty() ? -1 : ancestors.back());
    flat.depth.push_back(static_cast<int>(ancestors.size()));
    if (at->first_child != nullptr) {
      ancestors.push_back(index);
      at = at->first_child;
      continue;
    }
    // Top-level nodes always have a next sibling: another top-level node or head.
    while (at->next_sibling == nullptr) {
      at = at->parent;
      ancestors.pop_back();
    }
    at = at->next_sibling;
  }
  // A subtree ends where the last subtree of its children ends; children follow their parent.
  const std::size_t n = flat.node.size();
  flat.subtree_end.resize(n);
  for (std::size_t i = 0; i < n; ++i) flat.subtree_end[i] = static_cast<int>(i) + 1;
  for (std::size_t i = n; i-- > 0;) {
    const int up = flat.parent[i];
    if (up >= 0 && flat.subtree_end[i] > flat.subtree_end[static_cast<std::size_t>(up)])
      flat.subtree_end[static_cast<std::size_t>(up)] = flat.subtree_end[i];
  }
  return flat;
}

std::vector<int> flat_tree::subtree_tip_counts() const {
  const std::size_t n = node.size();
  std::vector<int> tips(n, 0);
  for (std::size_t i = n; i-- > 0;) {
    if (!node[i]->data.is_internal) ++tips[i];
    if (parent[i] >= 0) tips[static_cast<std::size_t>(parent[i])] += tips[i];
  }
  return tips;
}

}  // namespace heartwood
