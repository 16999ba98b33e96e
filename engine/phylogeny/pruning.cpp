// Keeping and removing taxa: erase the unwanted tips, remove clades left without tips, then
// dissolve every internal node with a single child, adding its length to its child's.
//
// The one-step operations (collapse_single_child_node and the "has" and "count" tests) follow
// the historical procedure literally and serve as the reference. The general path does the
// same work in place in a few linear passes: each dissolution only moves a subtree to the end
// of its grandparent's children, behind the point a forward pre-order walk has reached, so one
// walk meets the single-child nodes in the order the repeated one-step procedure takes them.
// Which tips are listed is worked out for all tips first, in groups through a name_table, so
// that the table's memory is asked for ahead of each answer; list_contains stays the reference.
#include "engine/phylogeny/name_table.h"
#include "engine/phylogeny/number_text.h"
#include "engine/phylogeny/phylogeny.h"
#include "engine/platform/console.h"
#include "engine/platform/number_format.h"

#include <algorithm>
#include <iostream>
#include <string_view>
#include <vector>

namespace heartwood {
namespace {

using node_type = node_tree::node_type;

bool has_one_child(const node_type* n) { return n->first_child != nullptr && n->first_child == n->last_child; }
bool is_single_child_node(const node_type* n) { return n->data.is_internal && has_one_child(n); }

unsigned children_of(const node_type* n) {
  unsigned count = 0;
  for (const node_type* c = n->first_child; c != nullptr; c = c->next_sibling) ++count;
  return count;
}

// The node the dissolution treats as the root: id 0, or a node with no parent to move into.
bool dissolves_as_root(const node_type* n) { return n->data.id == 0 || n->parent == nullptr; }

void make_new_root(node_info& top) {
  top.is_internal = true;
  top.branch_length = 0.0;
  top.id = 0;
}

void print_poly_if_wide(const node_type* new_root) {
  if (children_of(new_root) > 2) std::cout << "poly" << std::endl;
}

// The whole tree becomes the subtree of `kept`, which is moved rather than copied.
void keep_only_subtree(node_tree& t, node_type* kept) {
  t.unlink(kept);
  t.clear();
  node_tree::link_before(t.head_node(), kept);
  make_new_root(kept->data);
}

node_type* leftmost_leaf(node_type* n) {
  while (n->first_child != nullptr) n = n->first_child;
  return n;
}

// The first node of the tree in post-order; head for an empty tree.
node_type* first_in_postorder(const node_tree& t) {
  return t.empty() ? t.head_node() : leftmost_leaf(t.first_in_preorder());
}

// The post-order successor: head after the last top-level subtree, null after a node that has
// neither a parent nor a next sibling.
node_type* next_in_postorder(node_type* at, node_type* head) {
  if (at->next_sibling == nullptr) return at->parent;
  if (at->next_sibling == head) return head;
  return leftmost_leaf(at->next_sibling);
}

// Erases the tips for which is_kept_tip (called once for each tip, in post-order) is false,
// with whatever hangs below them, and every internal node left without a tip below it, in one
// post-order pass. Removing childless internal nodes bottom-up gives the same tree as the
// repeated passes of remove_empty_internal_nodes.
template <typename IsKept>
void erase_unkept(node_tree& t, IsKept is_kept_tip) {
  node_type* const head = t.head_node();
  for (node_type* at = first_in_postorder(t); at != nullptr && at != head;) {
    node_type* next = next_in_postorder(at, head);  // worked out before `at` may be freed
    const bool erase = at->data.is_internal ? at->first_child == nullptr : !is_kept_tip(at);
    if (erase) t.erase(preorder_iterator(at));
    at = next;
  }
}

// For every tip, in the post-order erase_unkept meets them: whether its name is listed.
std::vector<char> listed_tips(const node_tree& t, const name_table& listed) {
  std::vector<char> answers;
  constexpr std::size_t group = 256;
  std::string_view names[group];
  bool found[group];
  std::size_t waiting = 0;
  auto answer_group = [&] {
    listed.contains_each(names, waiting, found);
    answers.insert(answers.end(), found, found + waiting);
    waiting = 0;
  };
  node_type* const head = t.head_node();
  for (node_type* at = first_in_postorder(t); at != nullptr && at != head; at = next_in_postorder(at, head)) {
    if (at->data.is_internal) continue;
    names[waiting++] = at->data.name;
    if (waiting == group) answer_group();
  }
  answer_group();
  return answers;
}

// Dissolves every single-child node in the order the one-step procedure takes them.
void collapse_in_place(node_tree& t) {
  node_type* const head = t.head_node();
  node_type* at = t.first_in_preorder();
  while (at != nullptr && at != head) {
    if (!is_single_child_node(at)) {
      at = node_tree::next_in_preorder(at);
      continue;
    }
    node_type* only_child = at->first_child;
    if (dissolves_as_root(at)) {
      print_poly_if_wide(only_child);
      keep_only_subtree(t, only_child);
      at = only_child;
      continue;
    }
    node_type* parent = at->parent;
    t.unlink(only_child);
    only_child->data.branch_length = at->data.branch_length + only_child->data.branch_length;
    node_tree::link_last_child(parent, only_child);
    node_type* following = at->next_sibling;  // never null: the moved child is behind it
    t.free_subtree(t.unlink(at));
    at = following;
  }
}

int count_tips_up_to(const node_tree& t, int limit, node_type** last_tip) {
  int count = 0;
  for (node_type* at = t.first_in_preorder(); at != t.head_node(); at = node_tree::next_in_preorder(at)) {
    if (at->data.is_internal) continue;
    *last_tip = at;
    if (++count >= limit) break;
  }
  return count;
}

// The result for one kept name: the tree that "(" + name + ":" + six-digit length + ");" reads
// back as, built directly so that a name holding one of the reader's marks (a tip the reader
// named "(" or ":" from malformed text) stays that tip instead of turning into other text.
phylogeny one_name_tree(const std::string& name, double length) {
  node_info root;
  root.is_internal = true;
  root.id = 0;
  root.branch_length = 0.0;
  root.name = "node";
  node_info tip;
  tip.is_internal = false;
  tip.id = 1;
  tip.branch_length = static_cast<double>(read_float_prefix(double_to_text(length)).value_or(0.0f));
  tip.name = name;
  phylogeny t;
  t.add_child(t.set_root(root), tip);
  return t;
}

bool carries_name(const node_tree& t, const std::string& name) {
  for (node_type* at = t.first_in_preorder(); at != t.head_node(); at = node_tree::next_in_preorder(at))
    if (at->data.name == name) return true;
  return false;
}

// The general path on a tree the caller gives up: prune, then either the one-survivor result
// or the collapsed tree.
// `listed` holds the answers of listed_tips; a tip stays when its answer equals `keep_listed`.
phylogeny prune(phylogeny t, const std::vector<char>& listed, bool keep_listed) {
  std::size_t tip = 0;
  erase_unkept(t, [&](const node_type*) { return (listed[tip++] != 0) == keep_listed; });
  node_type* survivor = nullptr;
  if (count_tips_up_to(t, 2, &survivor) == 1) {
    // One tip left: the same text as for one listed name, from the survivor's own position.
    double length = 0.0;
    for (node_type* up = survivor; up != nullptr && up->data.id != 0; up = up->parent) length += up->data.branch_length;
    return one_name_tree(survivor->data.name, length);
  }
  collapse_in_place(t);
  return t;
}

phylogeny include_into(phylogeny t, const name_list& names) {
  if (names.size() == 1) {
    if (!carries_name(t, names[0])) return phylogeny();
    return one_name_tree(names[0], t.root_to_tip_length(names[0]));
  }
  const std::vector<char> listed = listed_tips(t, name_table(names));
  return prune(std::move(t), listed, true);
}

phylogeny exclude_into(phylogeny t, const name_list& names) {
  const std::vector<char> listed = listed_tips(t, name_table(names));
  // The complement (tip names not listed) decides the path by its length only.
  const auto complement_size = std::count(listed.begin(), listed.end(), 0);
  if (complement_size == 1) {
    const auto only_kept = static_cast<std::size_t>(std::find(listed.begin(), listed.end(), 0) - listed.begin());
    std::size_t tip = 0;
    node_type* const head = t.head_node();
    for (node_type* at = first_in_postorder(t); at != nullptr && at != head; at = next_in_postorder(at, head)) {
      if (at->data.is_internal || tip++ != only_kept) continue;
      const std::string name = at->data.name;
      return one_name_tree(name, t.root_to_tip_length(name));
    }
  }
  return prune(std::move(t), listed, false);
}

}  // namespace

bool list_contains(const name_list& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool has_empty_internal_node(const node_tree& t) {
  for (node_type* at = t.first_in_preorder(); at != t.head_node(); at = node_tree::next_in_preorder(at))
    if (at->data.is_internal && at->first_child == nullptr) return true;
  return false;
}

node_tree remove_empty_internal_nodes(node_tree t) {
  erase_unkept(t, [](const node_type*) { return true; });
  return t;
}

bool has_single_child_node(const node_tree& t) {
  for (node_type* at = t.first_in_preorder(); at != t.head_node(); at = node_tree::next_in_preorder(at))
    if (is_single_child_node(at)) return true;
  return false;
}

int count_single_child_nodes(const node_tree& t) {
  int count = 0;
  for (node_type* at = t.first_in_preorder(); at != t.head_node(); at = node_tree::next_in_preorder(at))
    count += is_single_child_node(at);
  return count;
}

node_tree collapse_single_child_node(node_tree t) {
  preorder_iterator N = t.begin();
  while (N != t.end() && N.node != nullptr && !is_single_child_node(N.node)) ++N;
  if (N == t.end() || N.node == nullptr) return t;
  preorder_iterator M(N.node->first_child);
  if (dissolves_as_root(N.node)) {
    print_poly_if_wide(M.node);
    node_tree result = t.subtree_copy(M);
    make_new_root(*result.begin());
    return result;
  }
  node_tree moved = t.subtree_copy(M);
  (*moved.begin()).branch_length = (*N).branch_length + (*M).branch_length;
  t.add_child_subtree(t.parent_of(N), moved.begin());
  t.erase(N);
  return t;
}

node_tree collapse_single_child_nodes(node_tree t) {
  collapse_in_place(t);
  return t;
}

phylogeny phylogeny::include_taxa(name_list names) const& { return include_into(*this, names); }
phylogeny phylogeny::include_taxa(name_list names) && { return include_into(std::move(*this), names); }
phylogeny phylogeny::exclude_taxa(name_list names) const& { return exclude_into(*this, names); }
phylogeny phylogeny::exclude_taxa(name_list names) && { return exclude_into(std::move(*this), names); }

}  // namespace heartwood
