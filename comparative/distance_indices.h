// Phylogenetic distance indices: how closely the taxa of a list are related on a tree (mean
// pairwise distance, mean nearest-taxon distance, mean and nearest distance to a focal taxon),
// the largest value of each measure over 5000 random lists of the same length drawn from the
// tree's tips with the platform's rand, and the indices that set one against the other.
// Beside them: the node lookup by name, common ancestors and the path lengths up to them.
//
// The pair distance of two nodes is half the length of the path that joins them. Every length
// is a double; every path length is summed from the lower node upwards. The index members of
// phylogeny (mean_pairwise_distance_index, ..., pairwise_path_stats, numbered_tree) are
// declared in engine/phylogeny/phylogeny.h.
#pragma once

#include "engine/phylogeny/phylogeny.h"

#include <string>
#include <vector>

namespace heartwood {

// Mean and variance of the path lengths up to the common ancestor over ordered pairs of taxa.
struct path_stats {
  double mean;
  double variance;
};

// The first node in pre-order, tip or internal, named `name`; the root (begin) when none is.
preorder_iterator find_node(const node_tree& t, std::string name);

// The common ancestor of the last tip named a and the last tip named b, matched by node id:
// the first of a's ancestors (a included) whose id occurs on b's side, from b up to and
// including the first node with id 0; that node on b's side is returned. Ends the engine when
// no tip bears one of the names.
preorder_iterator common_ancestor(const node_tree& t, std::string a, std::string b);

// The path length from the last tip named a up to common_ancestor(a, b), or half the tip's
// length when a and b name the same tip. Needs look_up (the names are looked up on the tree);
// without it, or for a name no tip bears, ends the engine.
double path_to_common_ancestor(const node_tree& t, std::string a, std::string b, bool look_up);

// Sum of the lengths of the node and of its ancestors below `stop` (stop's own length left
// out). When `stop` is not above the node, the walk ends at the top of the tree.
double path_length_up(const node_tree& t, preorder_iterator node, preorder_iterator stop);

// The lowest node above both (or either of them), by identity; the root when the two lie in
// different top-level subtrees.
preorder_iterator lowest_common_ancestor(const node_tree& t, preorder_iterator a, preorder_iterator b);

// Half the length of the path between the two nodes; 0 for a node with itself.
double pair_distance(const node_tree& t, preorder_iterator a, preorder_iterator b);

// k names drawn with replacement: the i-th is names[rand() % names.size()]. Ends the engine
// when a name is to be drawn from an empty list.
name_list sample_names(name_list names, int k);

// Mean pair distance over the pairs of listed taxa (tips looked up with find_tips, which ends
// the engine on a name no tip bears); 0/0, not a number, for fewer than two names.
double mean_pairwise_distance(const node_tree& t, name_list names);
// Mean over the listed names (looked up with find_node) of the distance to the nearest other
// listed name; a running minimum starts at 1e10 for the first name and at 1e6 for the others.
double mean_nearest_taxon_distance(const node_tree& t, name_list names);
// Mean distance from find_node(focal) to the listed tips (find_tips).
double mean_distance_to_focal(const node_tree& t, name_list names, std::string focal);
// Smallest distance from find_node(focal) to find_node of a listed name (starting at 1e17).
double nearest_distance_to_focal(const node_tree& t, name_list names, std::string focal);

// The largest value of each measure over 5000 lists of names.size() names drawn with
// sample_names from the tree's tip names (5000 x names.size() calls of rand); 0 when no list
// gives a larger value. A tree without tips ends the engine.
double max_random_mean_pairwise_distance(const node_tree& t, name_list names);
double max_random_mean_nearest_taxon_distance(const node_tree& t, name_list names);
double max_random_mean_distance_to_focal(const node_tree& t, name_list names, std::string focal);
double max_random_nearest_distance_to_focal(const node_tree& t, name_list names, std::string focal);

}  // namespace heartwood
