// The pruning procedure as historically written, step by step from the container's own
// operations (erase the unlisted tips, remove empty clades pass by pass, dissolve one
// single-child node at a time): the reference the engine's in-place pruning is proved against,
// in the tests and in the fuzz target.
#pragma once

#include "engine/phylogeny/number_text.h"
#include "engine/phylogeny/phylogeny.h"
#include "tree_text.h"

#include <functional>
#include <string>
#include <vector>

namespace heartwood::testing {

inline node_tree reference_prune(const node_tree& source, const name_list& names) {
  node_tree t = source;
  std::vector<preorder_iterator> unlisted;
  for (auto it = t.begin(); it != t.end(); ++it)
    if (!it->is_internal && !list_contains(names, it->name)) unlisted.push_back(it);
  for (const auto& position : unlisted) t.erase(position);
  while (has_empty_internal_node(t)) {
    std::vector<preorder_iterator> empty;
    for (auto it = t.begin(); it != t.end(); ++it)
      if (it->is_internal && t.child_count(it) == 0) empty.push_back(it);
    for (const auto& position : empty) t.erase(position);
  }
  return t;
}

inline node_tree reference_collapse(node_tree t) {
  while (has_single_child_node(t)) t = collapse_single_child_node(t);
  return t;
}

// What keeping the tips listed in `names` gives by the procedure, described node by node, and
// how many tips survive the erasing. A lone survivor gives the one-name text from its own
// position; otherwise `collapse` dissolves the single-child nodes (a caller may wrap it to see
// what it prints).
struct reference_result {
  std::string described;
  std::size_t survivors = 0;
};

inline reference_result reference_keep(const node_tree& t, const name_list& names,
                                        const std::function<node_tree(node_tree)>& collapse = reference_collapse) {
  const node_tree pruned = reference_prune(t, names);
  const name_list survivors = tip_names_of(pruned);
  if (survivors.size() == 1) {
    auto tip = tip_iterators(pruned).front();
    double length = 0;
    for (auto* up = tip.node; up->data.id != 0; up = up->parent) length += up->data.branch_length;
    return {describe(parse("(" + survivors.front() + ":" + double_to_text(length) + ");")), 1};
  }
  return {describe(collapse(pruned)), survivors.size()};
}

}  // namespace heartwood::testing
