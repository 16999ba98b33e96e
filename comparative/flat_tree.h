// flat_tree: a pre-order snapshot of a tree's links (each node's position, parent, depth and
// the end of its subtree), taken in one walk without recursion, for the tree-shape statistics,
// the distance routines and the tree builders that need more than one pass over a tree.
#pragma once

#include "engine/phylogeny/phylogeny.h"

#include <vector>

namespace heartwood {

struct flat_tree {
  using node_type = node_tree::node_type;

  // Nodes in pre-order, every top-level subtree in turn; a node's index is its position here.
  std::vector<node_type*> node;
  // Index of the parent, -1 for a top-level node.
  std::vector<int> parent;
  // Number of ancestors, 0 for a top-level node.
  std::vector<int> depth;
  // One past the last index of the node's subtree: the subtree of i is [i, subtree_end[i]).
  std::vector<int> subtree_end;

  int size() const { return static_cast<int>(node.size()); }
  bool is_tip(int i) const { return !node[static_cast<std::size_t>(i)]->data.is_internal; }
  // Number of tips in each node's subtree (a tip counts itself), by index.
  std::vector<int> subtree_tip_counts() const;
};

flat_tree flatten(const node_tree& t);

// The lengths of each node and its ancestors up to its top-level node, added from the top
// down, and whether that sum is exact: when every length on the path is a multiple of 2^b and
// their magnitudes add up to less than 2^(52 + b), every partial sum of them, in any order, is
// a multiple of 2^b below 2^(53 + b) and so exact. Then the difference of two such sums on one
// path equals, bit for bit, the sum of the lengths between them added from the lower node
// upwards. Lengths read from Newick text, single-precision values, nearly always qualify.
struct sums_from_top {
  std::vector<double> sum;
  std::vector<unsigned char> exact;
};
sums_from_top lengths_from_top(const flat_tree& flat);

}  // namespace heartwood
