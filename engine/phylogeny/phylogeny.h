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

namespace NEWMAT {
class Matrix;
class ColumnVector;
class LowerTriangularMatrix;
}  // namespace NEWMAT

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
  // Read-only queries. Depth is the number of ancestors (0 for the root); every order is
  // pre-order. The length queries sum, from a node upwards, its length and its ancestors'
  // lengths in double, stopping at (and not adding) the first node with id 0.
  int node_count() const;
  // Largest tip depth (0 without tips); min_tip_depth starts there and takes each smaller one.
  int max_tip_depth() const;
  int min_tip_depth() const;
  // Depth of the first node, tip or internal, named `name`; 0 when no node carries it.
  int depth_of_taxon(std::string name) const;
  // Internal nodes with more than two children.
  int polytomy_count() const;
  // True when node_count < 2 * tip_count - 1.
  bool has_polytomy() const;
  // The largest upward sum from a tip (at least 0.0); min_root_to_tip_length starts at that
  // and takes each smaller tip sum.
  double max_root_to_tip_length() const;
  double min_root_to_tip_length() const;
  // True when root_to_tip_length of every tip name equals exactly that of the first tip name
  // (a name stands for the first node so named). True for a tree without tips.
  bool is_ultrametric() const;
  bool has_tip(std::string name) const;
  // unique_names of the name_prefix of every tip name.
  name_list unique_name_prefixes(std::string delimiter) const;
  // On standard output: tip names, one a line; unique name prefixes, one a line; the tree
  // drawn in code page 437 line characters, one row per node.
  void print_tip_names() const;
  void print_name_prefixes(std::string delimiter) const;
  void draw_tree() const;
  // Saves to_newick(with_lengths) through save_text_to_file; returns the name written to.
  std::string write_newick_file(const char* file_name, bool with_lengths, bool append) const;

  // ---- Comparative methods: covariance matrix and likelihood searches ----
  // (comparative/covariance_matrix.h, comparative/lambda_search.h)

  // The Brownian-motion covariance matrix of the tips, rows and columns in the order of the
  // tree's Newick text. It is read back from that text, so every length has passed through six
  // significant digits and single precision. Ends the engine through run_time_error when the
  // text is unbalanced, a clade below the root is empty, or a tip name is empty or holds one
  // of ( ) , ; : (the text would then carry tokens that belong to no tip).
  NEWMAT::Matrix covariance_matrix() const;
  // The Ornstein-Uhlenbeck covariance of the tips with selection strength alpha.
  NEWMAT::Matrix tree_ou_covariance(double alpha) const;

  // Matrix routines that read nothing of the tree.
  static bool has_nonnegative_minors(const NEWMAT::Matrix& a);
  static NEWMAT::Matrix ou_correlation(const NEWMAT::Matrix& a, int n, float alpha);
  static NEWMAT::LowerTriangularMatrix inverse_cholesky(const NEWMAT::Matrix& a, int n);
  static NEWMAT::Matrix mean_diagonal_ratio(const NEWMAT::Matrix& v);
  static NEWMAT::Matrix scale_by_max(const NEWMAT::Matrix& a);
  static NEWMAT::Matrix one_minus(const NEWMAT::Matrix& a);

  // Maximum-likelihood grid searches on the tree's covariance matrix; y holds one value per
  // tip in the matrix's order. Both print their result on the report stream.
  double estimate_lambda(const NEWMAT::ColumnVector& y, bool verbose) const;
  double estimate_selection(const NEWMAT::ColumnVector& y, bool verbose) const;

  // ---- Comparative methods: tree shape, distances, resolution and simulation ----
  // Tree-shape statistics (comparative/tree_shape.h), computed in single precision. Nbar,
  // Nvar, C and sum_inverse_subtree_height end the engine on a tree with polytomies.
  float Nbar() const;
  float Nvar() const;
  float C() const;
  float sum_inverse_subtree_height() const;
  float mean_clade_imbalance() const;
  // Fully bifurcating resolutions of a node with k children; reads nothing of this tree.
  int binary_resolutions(int k) const;
  int count_polytomy_resolutions() const;

  // Distances among listed taxa and their random null model (comparative/distance_indices.h,
  // which also defines the path_stats record).
  struct path_stats pairwise_path_stats(bool all_tips, name_list names) const;
  double mean_pairwise_distance_index(name_list names) const;
  double mean_nearest_taxon_distance_index(name_list names) const;
  double focal_mean_distance_index(name_list names, std::string focal, bool use_random_null) const;
  double focal_nearest_distance_index(name_list names, std::string focal, bool use_random_null) const;
  // An empty phylogeny whatever n is; reads nothing of this tree.
  phylogeny numbered_tree(int n) const;

  // Trees made from trees (comparative/tree_resolution.h). simulate_tree reads nothing of this
  // tree. The random choices come from the platform's rand.
  phylogeny resolve_polytomies_randomly(double branch_length) const;
  phylogeny simulate_tree(int n, double p) const;
  phylogeny make_ultrametric() const;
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
