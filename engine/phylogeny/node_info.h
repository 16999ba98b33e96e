// node_info: the payload of every node of a phylogenetic tree.
#pragma once

#include <string>

namespace heartwood {

struct node_info {
  // True for an internal node, false for a tip. Tips and clades are told apart by this flag,
  // never by the number of children: an internal node that lost its children is still a clade.
  bool is_internal = false;
  // Creation number in parse order (pre-order), so the root has 0; the tree code recognises the
  // root by id 0. Nodes added by the random resolution of polytomies carry 666.
  int id = 0;
  // Length of the edge above the node. The reader stores single-precision values widened.
  double branch_length = 0.0;
  // The taxon name of a tip; "node" for the internal nodes the reader makes.
  std::string name;
};

}  // namespace heartwood
