// distance_table and list_distances: what the distance routines need of one tree. The table is
// worked out once for the whole tree, so that the distances of many lists on it are cheap: the pre-order layout with depths and subtree ends, the branch
// lengths, name lookups, a range-minimum index over depths for common ancestors, and, for the
// nodes asked for, the running sums of the lengths on their path upwards.
//
// Results are exactly those of walking the tree: a path length is the same sum, added from the
// lower node upwards in the same order, only read from a stored running sum instead of being
// added up again, or taken as the difference of two sums from the top where every partial sum
// on the path is exact (as for lengths read from Newick text). Nodes are named by their pre-order index; -1 stands for the end position of
// an empty tree, which is also its begin. The table reads the tree it was made from, which must
// outlive it unchanged.
#pragma once

#include "comparative/flat_tree.h"
#include "engine/phylogeny/phylogeny.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace heartwood {

class distance_table {
 public:
  using node_type = node_tree::node_type;

  explicit distance_table(const node_tree& t);

  int size() const { return flat_.size(); }
  node_type* node(int i) const { return flat_.node[static_cast<std::size_t>(i)]; }
  // The begin of the tree: index 0, or -1 for an empty tree.
  int root() const { return size() > 0 ? 0 : -1; }
  // The tips in pre-order.
  const std::vector<int>& tips() const { return tips_; }
  const std::string& name(int i) const { return node(i)->data.name; }

  // The first node in pre-order, tip or internal, with the name; root() when none.
  int find_node(std::string_view name) const;
  // The first and the last tip with the name in pre-order; -1 when none.
  int first_tip_named(std::string_view name) const;
  int last_tip_named(std::string_view name) const;

  // The lowest node above both (or either), by identity; the root when they lie in different
  // top-level subtrees.
  int lowest_common_ancestor(int a, int b) const;
  // Sum of the lengths of x and its ancestors below `stop`; up to the top when stop is not
  // above x.
  double path_length_up(int x, int stop) const;
  // Half the length of the path between a and b.
  double pair_distance(int a, int b) const;
  // For two tips: half the tip's length when they are the same node, otherwise the path length
  // from x up to the common ancestor that matching node ids gives (see common_ancestor).
  double path_to_common_ancestor(int x, int y) const;

  // Stores the running upward sums of x's path, so that path lengths from x cost O(1), unless
  // the sums from the top already give them. Within a memory budget; beyond it path lengths
  // from x are added up as they are asked for.
  void keep_upward_sums(int x);

 private:
  bool is_ancestor_or_self(int above, int x) const {
    return above >= 0 && above <= x && x < flat_.subtree_end[static_cast<std::size_t>(above)];
  }
  // The lowest common ancestor of two distinct nodes of one top-level subtree; -1 when they lie
  // in different ones.
  int ancestor_in_subtree(int a, int b) const;
  // The sum of the lengths of the first `steps` nodes from x upwards, added in that order.
  double upward_sum(int x, int steps) const;
  // Index of a node of least depth in [first, last].
  int shallowest(int first, int last) const;
  int shallower(int a, int b) const {
    return flat_.depth[static_cast<std::size_t>(b)] < flat_.depth[static_cast<std::size_t>(a)] ? b : a;
  }

  const node_tree& tree_;
  flat_tree flat_;
  sums_from_top from_top_;
  std::vector<double> length_;
  std::vector<int> tips_;
  std::unordered_map<std::string_view, int> first_node_;
  std::unordered_map<std::string_view, int> first_tip_;
  std::unordered_map<std::string_view, int> last_tip_;
  // Number of nodes, from each node up to its top, whose id is 0 or is borne by another node as
  // well: only such nodes can make matching by id differ from matching by identity.
  std::vector<int> id_clashes_above_;
  // Range minimum of depths: blocks of 8 nodes, and a sparse table over the blocks' minima.
  std::vector<std::vector<int>> block_levels_;
  // Running upward sums: for a kept node x, sums_[offset + s] is the sum of the first s lengths
  // from x upwards, s from 0 to depth(x) + 1.
  std::vector<std::int64_t> sums_offset_;
  std::vector<double> sums_;
};

// list_distances: the pair distances among the few nodes that a list of names picks out, worked
// out from one walk over the tree and from their own paths upwards, without a table of the
// whole tree. The walk notes each picked node's depth and, between two picked nodes in
// pre-order, the least depth passed, which is one below the depth of their lowest common
// ancestor (a depth of 0 on the way means different top-level subtrees, whose common ancestor
// is taken as the root). Each picked node's path is then added up from the node upwards, in
// the order a walk up adds it, and the sums at the steps to each common ancestor are kept, so a
// pair distance gives the very sums that walking the tree gives.
//
// Lookups name the nodes: the first or the last tip in pre-order bearing the name (none when no
// tip does), or the first node bearing it (the root when none does). Picked nodes are numbered
// in pre-order; the root is always picked, as number 0. The list reads the tree it was made
// from, which must outlive it unchanged.
class list_distances {
 public:
  using node_type = node_tree::node_type;

  enum class kind { first_tip, last_tip, first_node };
  struct lookup {
    std::string_view name;
    kind what;
  };
  // Lists of more lookups than this go to the table of the whole tree.
  static constexpr std::size_t most_lookups = 1023;

  // Looks up every name in one walk; fits() tells whether the paths upwards were added up within
  // their budget (otherwise the table of the whole tree serves better and nothing is kept).
  list_distances(const node_tree& t, const std::vector<lookup>& lookups);

  bool fits() const { return fits_; }
  // The picked node of each lookup, -1 for a tip lookup that no tip answers.
  const std::vector<int>& picked() const { return picked_; }
  node_type* node(int picked) const { return node_[at(picked)]; }
  // The path length from picked node a up to its common ancestor with b (a's own length
  // included, the ancestor's left out), and half the length of the path between them.
  double path_up_to_common_ancestor(int a, int b) const { return up_[at(a) * count_ + at(b)]; }
  double pair_distance(int a, int b) const {
    return (up_[at(a) * count_ + at(b)] + up_[at(b) * count_ + at(a)]) / 2;
  }
  // Whether matching node ids finds the same common ancestors as identity does for every pair
  // of picked nodes: all lie in one top-level subtree and, on the paths from them to the top, no
  // two nodes share an id and only the top has id 0.
  bool ids_tell_apart() const;

 private:
  static std::size_t at(int i) { return static_cast<std::size_t>(i); }
  bool fits_ = false;
  std::vector<int> picked_;
  std::vector<node_type*> node_;
  // For each picked node, the number of nodes on its path not on the path of an earlier one
  // (from it upwards), and whether it lies in the first top-level subtree.
  std::vector<int> own_path_;
  bool one_subtree_ = true;
  std::size_t count_ = 0;
  // up_[a * count_ + b]: the path length from a up to the common ancestor of a and b.
  std::vector<double> up_;
};

// The common ancestor of the two nodes by id: the first of x and its ancestors whose id occurs
// on y's side (from y up to and including the first node with id 0, or up to y's top), as that
// node on y's side; the begin of the tree when x reaches id 0 or its top without a match.
node_tree::node_type* common_ancestor_by_id(const node_tree& t, node_tree::node_type* x, node_tree::node_type* y);

// Half of x's length when x and y are the same node, otherwise the sum of the lengths of x and
// its ancestors below common_ancestor_by_id(t, x, y), added from x upwards: the step-by-step
// form of distance_table::path_to_common_ancestor.
double path_to_common_ancestor_by_id(const node_tree& t, node_tree::node_type* x, node_tree::node_type* y);

}  // namespace heartwood
