// phylogeny: the engine's one tree type, the container tree<node_info> plus the phylogenetic
// operations built on it, and the tip queries the command line, pruning and branch lengths use.
//
// A phylogeny built by the Newick reader has one top-level node, the root, with id 0 and the
// other ids in pre-order. The container allows more top-level nodes; the writer then writes the
// children of the first one only. Trees pass by value; every copy is deep.
#pragma once

#include "engine/phylogeny/node_info.h"
#include "engine/tree_class/tree.h"

#include <string>
#include <string_view>
#include <vector>

namespace heartwood {

using node_tree = tree<node_info>;
using preorder_iterator = node_tree::preorder_iterator;
using child_iterator = node_tree::child_iterator;
using name_list = std::vector<std::string>;

class phylogeny : public node_tree {
 public:
  phylogeny() = default;
  phylogeny(const phylogeny&) = default;
  phylogeny(phylogeny&&) noexcept = default;
  explicit phylogeny(node_tree other) { node_tree::operator=(std::move(other)); }
  phylogeny& operator=(const phylogeny&) = default;
  phylogeny& operator=(phylogeny&&) noexcept = default;
  ~phylogeny() = default;

  // Tip queries. A tip is a node whose is_internal is false, whatever its children.
  int tip_count() const;
  name_list tip_names() const;
  // From the first node in pre-order named `name`, the sum of its length and its ancestors'
  // lengths, stopping at (and not adding) the first node with id 0. 0 when no node has the name.
  double root_to_tip_length(std::string name) const;

  // Newick text in and out. parse_newick reads nothing of this object.
  phylogeny parse_newick(std::string text) const;
  void read_newick_file(const char* file_name);
  phylogeny expand_tip(std::string label, int n) const;
  std::string to_newick(bool with_lengths) const;

  // Keeping and removing taxa; the tree itself never changes.
  // The && forms prune a tree the caller no longer needs in place instead of copying it.
  phylogeny include_taxa(name_list names) const&;
  phylogeny include_taxa(name_list names) &&;
  phylogeny exclude_taxa(name_list names) const&;
  phylogeny exclude_taxa(name_list names) &&;

  // Branch-length options.
  phylogeny set_unit_lengths();
  void line_up_tips();
  phylogeny line_up_tips_copy(phylogeny other) const;
  void shift_tip_lengths(double amount);

  // ---- Tree queries, tip names, text drawing and file routines ----

  // ---- Comparative methods: covariance matrix and likelihood searches ----

  // ---- Comparative methods: tree shape, distances, resolution and simulation ----
};

// Tip queries that take the tree as an argument.
float max_tip_depth_of(const node_tree& t);
std::vector<preorder_iterator> tip_iterators(const node_tree& t);
name_list tip_names_of(const node_tree& t);

// Parses Newick text into a phylogeny: the reader of parse_newick as a free function.
phylogeny read_newick(std::string_view text);

// Counts "(" and ")" anywhere in the text: true when both counts are above zero and equal.
bool has_balanced_parentheses(const std::string& text);

// The Newick text of the children of the tree's first top-level node, without the enclosing
// parentheses.
std::string newick_body(const node_tree& t, bool with_lengths);

// Pruning steps.
bool list_contains(const name_list& names, const std::string& name);
bool has_empty_internal_node(const node_tree& t);
node_tree remove_empty_internal_nodes(node_tree t);
bool has_single_child_node(const node_tree& t);
int count_single_child_nodes(const node_tree& t);
node_tree collapse_single_child_node(node_tree t);
node_tree collapse_single_child_nodes(node_tree t);

// Sum of the lengths of the node and its ancestors below the tree's top node, accumulated in
// single precision from the node upwards.
float distance_to_root(const node_tree& t, preorder_iterator position);

}  // namespace heartwood
