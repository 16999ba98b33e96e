// Keeping and removing taxa: erase the unwanted tips, remove clades left without tips, then
// dissolve every internal node with a single child, adding its length to its child's.
//
// The one-step operations (collapse_single_child_node and the "has" and "count" tests) follow
// the historical procedure literally and serve as the reference. The general path does the
// same work in place in a few linear passes: each dissolution only moves a subtree to the end
// of its grandparent's children, behind the point a forward pre-order walk has reached, so one
// walk meets the single-child nodes in the order the repeated one-step procedure takes them.
// Which tips go is worked out for all tips in one walk, in groups through a name_table, so
// that the table's memory is asked for ahead of each answer; list_contains stays the reference.
//
// On a plain tree (one root, every clade with two or more children, no tip with children, id 0
// on the root alone, as the reader makes from ordinary text) the work follows what goes. When
// few tips go, they are found in a sweep through the tree's storage and erased one by one with
// the clades they empty, and only the clades that lost a child are looked at again, so that
// removing ten names costs little more than reading every tip's name once. When many go, one
// post-order pass erases them and settles each list of children as it is passed.
#include "engine/phylogeny/name_table.h"
#include "engine/phylogeny/number_text.h"
#include "engine/phylogeny/phylogeny.h"
#include "engine/platform/console.h"
#include "engine/platform/number_format.h"

#include <algorithm>
#include <cstdint>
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
// repeated passes of remove_empty_internal_nodes. Each node that stays is passed to
// `on_kept` once everything below it is final.
template <typename IsKept, typename OnKept>
void erase_unkept(node_tree& t, IsKept is_kept_tip, OnKept on_kept) {
  node_type* const head = t.head_node();
  for (node_type* at = first_in_postorder(t); at != nullptr && at != head;) {
    node_type* next = next_in_postorder(at, head);  // worked out before `at` may be freed
    if (at->data.is_internal ? at->first_child == nullptr : !is_kept_tip(at))
      t.free_subtree(t.unlink(at));
    else
      on_kept(at);
    at = next;
  }
}

template <typename IsKept>
void erase_unkept(node_tree& t, IsKept is_kept_tip) {
  erase_unkept(t, is_kept_tip, [](node_type*) {});
}

// What a walk over the tips finds: the tips that go as long as they are few, how many go and
// stay, the first tip that stays, whether the tree is plain (see the top of the file), and
// for a walk in post-order whether each tip goes (one bit a tip).
struct tip_verdicts {
  std::vector<std::uint64_t> goes;
  std::vector<node_type*> unkept;  // complete while unkept_count <= unkept_cap
  std::size_t unkept_cap = 0;
  std::size_t unkept_count = 0;
  std::size_t kept = 0;
  node_type* first_kept = nullptr;
  bool plain = true;

  bool few_go() const { return unkept_count <= unkept_cap; }
  bool tip_goes(std::size_t tip) const { return (goes[tip / 64] >> (tip % 64)) & 1; }
};

// The tips that go are listed one by one up to one in 64 nodes: past that, erasing them in a
// walk over the whole tree costs less than erasing them one by one.
std::size_t unkept_cap_of(const node_tree& t) { return t.stored_nodes() / 64 + 64; }

// Judges every tip a walk passes to it, `visit_nodes(visit)` calling visit(node) once for each
// node: a tip stays when whether its name is listed equals `keep_listed`. Names are looked up
// in groups so that the table's memory is asked for ahead of each answer. With `in_postorder`
// the bits of verdicts.goes follow the walk, which must then be the post-order.
template <class VisitNodes>
tip_verdicts judge_tips(const node_tree& t, const name_table& listed, bool keep_listed, bool in_postorder,
                        VisitNodes visit_nodes) {
  tip_verdicts verdicts;
  if (in_postorder) verdicts.goes.reserve(t.stored_nodes() / 64 + 1);
  verdicts.unkept_cap = unkept_cap_of(t);
  verdicts.unkept.reserve(verdicts.unkept_cap);
  constexpr std::size_t group = 256;
  std::string_view names[group];
  node_type* tips[group];
  bool found[group];
  std::size_t waiting = 0;
  std::size_t judged = 0;
  auto answer_group = [&] {
    listed.contains_each(names, waiting, found);
    for (std::size_t i = 0; i < waiting; ++i, ++judged) {
      const bool goes = found[i] != keep_listed;
      if (in_postorder) {
        if (judged % 64 == 0) verdicts.goes.push_back(0);
        verdicts.goes.back() |= std::uint64_t{goes} << (judged % 64);
      }
      if (goes) {
        if (verdicts.unkept_count++ < verdicts.unkept_cap) verdicts.unkept.push_back(tips[i]);
      } else if (verdicts.kept++ == 0) {
        verdicts.first_kept = tips[i];
      }
    }
    waiting = 0;
  };
  node_type* const root = t.first_in_preorder();
  if (!t.empty() && root->next_sibling != t.head_node()) verdicts.plain = false;
  visit_nodes([&](node_type* at) {
    // A node without a parent other than the root is detached: the storage holds more than
    // the tree, and only a walk over the tree can tell which tips there are.
    if (at->parent == nullptr && at != root) verdicts.plain = false;
    if (at->data.is_internal) {
      if (at->first_child == at->last_child || (at->data.id == 0 && at != root)) verdicts.plain = false;
      return;
    }
    if (at->first_child != nullptr) verdicts.plain = false;
    names[waiting] = at->data.name;
    tips[waiting++] = at;
    if (waiting == group) answer_group();
  });
  answer_group();
  return verdicts;
}

// Judges the tips in post-order.
tip_verdicts judge_tips_in_postorder(const node_tree& t, const name_table& listed, bool keep_listed) {
  return judge_tips(t, listed, keep_listed, true, [&](auto visit) {
    node_type* const head = t.head_node();
    for (node_type* at = first_in_postorder(t); at != nullptr && at != head; at = next_in_postorder(at, head)) visit(at);
  });
}

// Judges the tips in the order of the tree's storage: a stream through memory instead of a
// chase along links, for when few tips are expected to go.
tip_verdicts judge_stored_tips(const node_tree& t, const name_table& listed, bool keep_listed) {
  return judge_tips(t, listed, keep_listed, false, [&](auto visit) { t.for_each_stored_node(visit); });
}

// Dissolves the single-child node `at` as the root: its only child becomes the whole tree.
// Returns that child.
node_type* make_only_child_the_root(node_tree& t, node_type* at) {
  node_type* only_child = at->first_child;
  print_poly_if_wide(only_child);
  keep_only_subtree(t, only_child);
  return only_child;
}

// Dissolves the single-child node `at` below its parent: its only child moves to the end of
// the parent's children, the two lengths added. Returns the node that followed `at`, never
// null, since the moved child is behind it.
node_type* dissolve_into_parent(node_tree& t, node_type* at) {
  node_type* only_child = at->first_child;
  t.unlink(only_child);
  only_child->data.branch_length = at->data.branch_length + only_child->data.branch_length;
  node_tree::link_last_child(at->parent, only_child);
  node_type* following = at->next_sibling;
  t.free_subtree(t.unlink(at));
  return following;
}

// Dissolves every single-child node in the order the one-step procedure takes them.
void collapse_in_place(node_tree& t) {
  node_type* const head = t.head_node();
  node_type* at = t.first_in_preorder();
  while (at != nullptr && at != head) {
    if (!is_single_child_node(at))
      at = node_tree::next_in_preorder(at);
    else if (dissolves_as_root(at))
      at = make_only_child_the_root(t, at);
    else
      at = dissolve_into_parent(t, at);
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

// Erases the unkept tips of a plain tree, in any order, and every clade they leave without
// children, as erase_unkept does. Returns the clades that lost a child and kept others: the
// only nodes that can have been left with one child. An emptied clade is detached at once but
// freed at the end, since the list may name it; detached, it has neither parent nor sibling.
std::vector<node_type*> erase_tips(node_tree& t, const std::vector<node_type*>& unkept) {
  std::vector<node_type*> thinned, emptied;
  for (node_type* gone : unkept) {
    node_type* parent = gone->parent;
    t.free_subtree(t.unlink(gone));
    while (parent != nullptr && parent->first_child == nullptr) {
      node_type* above = parent->parent;
      emptied.push_back(t.unlink(parent));
      parent = above;
    }
    if (parent != nullptr) thinned.push_back(parent);
  }
  std::erase_if(thinned, [](const node_type* n) { return n->parent == nullptr && n->prev_sibling == nullptr; });
  for (node_type* clade : emptied) t.free_subtree(clade);
  return thinned;
}

// The walk of collapse_in_place dissolves the single-child children of a clade in its list
// order, each moving its child to the end of that list, and meets every moved child again
// there; dissolutions elsewhere leave the list alone. So the list of a clade that is not a
// single-child node itself can be settled at any time, as here, once every single-child node
// has been made; the root's chain is dissolved apart (dissolve_root_chain).
void dissolve_chains_below(node_tree& t, node_type* parent) {
  for (node_type* at = parent->first_child; at != nullptr;)
    at = is_single_child_node(at) ? dissolve_into_parent(t, at) : at->next_sibling;
}

// While the root has one child, that child becomes the root, as collapse_in_place makes it
// before anything else (and so the only place it writes "poly").
void dissolve_root_chain(node_tree& t) {
  for (node_type* root = t.first_in_preorder(); root != t.head_node() && is_single_child_node(root);)
    root = make_only_child_the_root(t, root);
}

// Dissolves the single-child nodes of a plain tree whose single-child nodes all lie among
// `thinned`: the root's chain, then the list of every clade that heads a chain, once each.
void collapse_thinned(node_tree& t, const std::vector<node_type*>& thinned) {
  std::vector<node_type*> heads;
  for (node_type* at : thinned) {
    if (!is_single_child_node(at) || at->parent == nullptr || is_single_child_node(at->parent)) continue;
    heads.push_back(at->parent);
  }
  std::sort(heads.begin(), heads.end());
  heads.erase(std::unique(heads.begin(), heads.end()), heads.end());
  dissolve_root_chain(t);
  for (node_type* parent : heads) dissolve_chains_below(t, parent);
}

// On a plain tree: erase_unkept, and in the same post-order pass the settling of each list
// once every node below it is final; then the root's chain.
template <typename IsKept>
void erase_and_collapse(node_tree& t, IsKept is_kept_tip) {
  erase_unkept(t, is_kept_tip, [&](node_type* kept) {
    if (!is_single_child_node(kept)) dissolve_chains_below(t, kept);
  });
  dissolve_root_chain(t);
}

// One tip left: the same text as for one listed name, from the survivor's own position.
phylogeny survivor_tree(const node_type* survivor) {
  double length = 0.0;
  for (const node_type* up = survivor; up != nullptr && up->data.id != 0; up = up->parent) length += up->data.branch_length;
  return one_name_tree(survivor->data.name, length);
}

// The general path on a tree the caller gives up: prune, then either the one-survivor result
// or the collapsed tree.
phylogeny prune(phylogeny t, const tip_verdicts& verdicts) {
  if (verdicts.plain && verdicts.few_go()) {
    const std::vector<node_type*> thinned = erase_tips(t, verdicts.unkept);
    if (verdicts.kept == 1) return survivor_tree(verdicts.first_kept);
    collapse_thinned(t, thinned);
    return t;
  }
  std::size_t tip = 0;
  auto is_kept_tip = [&](const node_type*) { return !verdicts.tip_goes(tip++); };
  if (verdicts.plain && verdicts.kept != 1) {
    erase_and_collapse(t, is_kept_tip);
    return t;
  }
  erase_unkept(t, is_kept_tip);
  node_type* survivor = nullptr;
  if (count_tips_up_to(t, 2, &survivor) == 1) return survivor_tree(survivor);
  collapse_in_place(t);
  return t;
}

// Keeps the tips whose listing equals `keep_listed`. A short list to remove is settled by a
// sweep through the storage when it holds just the tree; everything else by the post-order walk.
phylogeny keep_or_remove(phylogeny t, const name_list& names, bool keep_listed) {
  const name_table listed(names);
  tip_verdicts verdicts;
  bool judged = false;
  if (!keep_listed && names.size() <= unkept_cap_of(t)) {
    verdicts = judge_stored_tips(t, listed, keep_listed);
    judged = verdicts.plain && verdicts.few_go();
  }
  if (!judged) verdicts = judge_tips_in_postorder(t, listed, keep_listed);
  // When one tip stays and the list names the rest, the result is that tip's one-name text.
  if (!keep_listed && verdicts.kept == 1) {
    const std::string name = verdicts.first_kept->data.name;
    return one_name_tree(name, t.root_to_tip_length(name));
  }
  return prune(std::move(t), verdicts);
}

phylogeny include_into(phylogeny t, const name_list& names) {
  if (names.size() == 1) {
    if (!carries_name(t, names[0])) return phylogeny();
    return one_name_tree(names[0], t.root_to_tip_length(names[0]));
  }
  return keep_or_remove(std::move(t), names, true);
}

phylogeny exclude_into(phylogeny t, const name_list& names) { return keep_or_remove(std::move(t), names, false); }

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
