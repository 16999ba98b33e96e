// Pre-order walks of a tree that carry a value from each node to its children: the walk keeps
// the values of the current node's ancestors on an explicit stack, so trees of any depth are
// safe to walk.
#pragma once

#include "engine/tree_class/tree.h"

#include <utility>
#include <vector>

namespace heartwood {

// Calls enter(node, parent_state) for each node in pre-order, where parent_state points at the
// value enter returned for the node's parent (null for a top-level node).
template <class State, class T, class Enter>
void walk_with_parent_state(const tree<T>& t, Enter enter) {
  using node_type = typename tree<T>::node_type;
  std::vector<State> ancestors;
  node_type* const head = t.head_node();
  node_type* at = t.first_in_preorder();
  while (at != head) {
    State here = enter(at, ancestors.empty() ? nullptr : &ancestors.back());
    if (at->first_child != nullptr) {
      ancestors.push_back(std::move(here));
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
}

// Calls visit(node, depth) for each node in pre-order; depth counts the node's ancestors.
template <class T, class Visit>
void walk_with_depth(const tree<T>& t, Visit visit) {
  walk_with_parent_state<int>(t, [&](typename tree<T>::node_type* at, const int* parent_depth) {
    const int depth = parent_depth == nullptr ? 0 : *parent_depth + 1;
    visit(at, depth);
    return depth;
  });
}

}  // namespace heartwood
