// Step-by-step versions of the tree-shape statistics, distance measures, random maxima and tree
// builders, written the plain way (subtree copies, nested walks, copy and erase) without any
// precomputation. The tests hold the library's fast versions to exactly these results and to
// exactly the same draws of rand, on many random trees.
#pragma once

#include "comparative/distance_indices.h"
#include "comparative/tree_shape.h"
#include "engine/phylogeny/phylogeny.h"
#include "engine/phylogeny/tree_queries.h"
#include "engine/platform/crt_rand.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace heartwood::testing::reference {

using node_type = node_tree::node_type;

// Collects every node in preorder; the other helpers work on this list instead of walking the tree
// themselves.
inline std::vector<preorder_iterator> all_nodes(const node_tree& t) {
  std::vector<preorder_iterator> nodes;
  for (preorder_iterator it = t.begin(); it != t.end(); ++it) nodes.push_back(it);
  return nodes;
}

// Counts the tips below the node by copying its whole subtree, so each call costs the size of that
// subtree.
inline int tips_of(const node_tree& t, const preorder_iterator& it) { return tip_count_of(t.subtree_copy(it)); }

// Drops every internal node with id 0, not only the root, so a clade given id 0 leaves the
// Colless, B1 and imbalance sums alike.
inline std::vector<preorder_iterator> non_root_internal(const node_tree& t) {
  std::vector<preorder_iterator> listed;
  for (const preorder_iterator& it : all_nodes(t))
    if (it->is_internal && it->id != 0) listed.push_back(it);
  return listed;
}

// ---- Tree shape (no polytomy guard) ----

inline float nbar(const node_tree& t) {
  float sum = 0.0f;
  int count = 0;
  for (const preorder_iterator& it : all_nodes(t))
    if (!it->is_internal) {
      sum += static_cast<float>(t.depth(it));
      ++count;
    }
  // With no tips, count is 0 and the result is 0/0, a NaN; a lone tip that is the root has depth 0
  // and gives 0.
  return sum / static_cast<float>(count);
}

inline float nvar(const node_tree& t) {
  const float mean = nbar(t);
  float sum = 0.0f;
  int count = 0;
  for (const preorder_iterator& it : all_nodes(t))
    if (!it->is_internal) {
      const double d = static_cast<float>(t.depth(it));
      // Each square is added in double and rounded back to float after every tip, not once at the
      // end, because results are compared bit for bit.
      sum = static_cast<float>(sum + (d - mean) * (d - mean));
      ++count;
    }
  return sum / static_cast<float>(count);
}

inline float colless(const node_tree& t) {
  const int n = tip_count_of(t);
  std::vector<preorder_iterator> list = non_root_internal(t);
  float sum = 0.0f;
  // Each round pairs off internal nodes that share a parent, adding the difference of their tip
  // counts, until no two remaining nodes share one.
  while (!list.empty()) {
    bool shared = false;
    for (std::size_t i = 0; i < list.size() && !shared; ++i)
      for (std::size_t j = i + 1; j < list.size() && !shared; ++j)
        shared = t.parent_of(list[i]) == t.parent_of(list[j]);
    if (!shared) {
      // A node left without an internal sibling is taken to sit beside a single tip and adds its
      // tips minus 1; in ((a,b),c) the clade (a,b) adds 2 - 1 = 1.
      for (const preorder_iterator& it : list) sum += static_cast<float>(tips_of(t, it) - 1);
      break;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      for (std::size_t j = 0; j < list.size(); ++j) {
        if (j == i || t.parent_of(list[j]) != t.parent_of(list[i])) continue;
        sum += static_cast<float>(std::abs(tips_of(t, list[j]) - tips_of(t, list[i])));
        // The larger index is erased first so the smaller still names the same node; later rounds
        // of the while loop pick up any pair the outer index stepped past.
        list.erase(list.begin() + static_cast<long>(i > j ? i : j));
        list.erase(list.begin() + static_cast<long>(i > j ? j : i));
        break;
      }
    }
  }
  // An empty tree has n = 0, and dividing its sum of 0 by (-1)(-2)/2 still gives 0.
  if (n == 1 || n == 2) return 0.0f;
  // Normalised in double by (n-1)(n-2)/2: ((a,b),c) gives 1 x 2 / (2 x 1) = 1.
  return static_cast<float>(static_cast<double>(sum) * 2.0 / (static_cast<double>(n - 1) * static_cast<double>(n - 2)));
}

inline float inverse_heights(const node_tree& t) {
  float sum = 0.0f;
  for (const preorder_iterator& it : non_root_internal(t)) {
    const node_tree copy = t.subtree_copy(it);
    float height = 0.0f;
    for (const preorder_iterator& inner : all_nodes(copy))
      if (!inner->is_internal && static_cast<float>(copy.depth(inner)) > height) height = static_cast<float>(copy.depth(inner));
    // height is the deepest tip's depth in the subtree copy, counted in edges; (a,b) has height 1
    // and adds 1.
    sum += 1.0f / height;
  }
  return sum;
}

inline float clade_imbalance(const node_tree& t) {
  float sum = 0.0f;
  int kept = 0;
  for (const preorder_iterator& it : non_root_internal(t)) {
    const int n = tips_of(t, it);
    if (n < 4) continue;
    // m is half the clade's tips rounded up.
    const int m = n % 2 == 0 ? n / 2 : (n + 1) / 2;
    int largest = 0;
    for (unsigned c = 0; c < t.child_count(it); ++c) {
      const int tips = tips_of(t, preorder_iterator(t.nth_child(it, c)));
      if (tips > largest) largest = tips;
    }
    float imbalance = static_cast<float>(largest - m) / static_cast<float>(n - m - 1);
    // Example: (((a,b),c),d) has n = 4, m = 2 and a largest child of 3 tips, so (3 - 2)/(4 - 2 -
    // 1) = 1, then for even n times 3/4 gives 0.75.
    if (n % 2 == 0) imbalance = static_cast<float>(static_cast<double>(imbalance) * (n - 1) / n);
    sum += imbalance;
    ++kept;
  }
  // With no clade of four or more tips, kept is 0 and the mean is 0/0, a NaN.
  return sum / static_cast<float>(kept);
}

// ---- Distances ----

inline preorder_iterator node_named(const node_tree& t, const std::string& name) {
  for (const preorder_iterator& it : all_nodes(t))
    if (it->name == name) return it;
  // Returns the first node in preorder with the name, or the root when no node has it.
  return t.begin();
}

// For each ancestor of a, walks up from b and returns the first node both reach; neither walk
// tests the root, which is returned when no lower node is shared.
inline preorder_iterator lowest_ancestor(const node_tree& t, preorder_iterator a, preorder_iterator b) {
  const preorder_iterator root = t.begin();
  for (preorder_iterator x = a; x != root; x = t.parent_of(x))
    for (preorder_iterator y = b; y != root; y = t.parent_of(y))
      if (x == y) return x;
  return root;
}

// Counts node's own edge but not stop's.
inline double length_up(const node_tree& t, preorder_iterator node, preorder_iterator stop) {
  double sum = 0.0;
  // A stop that is not above the node (ids matched across branches) ends at the top.
  for (preorder_iterator x = node; x != stop && x.node != nullptr; x = t.parent_of(x)) sum += x->branch_length;
  return sum;
}

inline double distance(const node_tree& t, preorder_iterator a, preorder_iterator b) {
  const preorder_iterator m = lowest_ancestor(t, a, b);
  // Half the path length: siblings on edges 1 and 2 are 1.5 apart.
  return (length_up(t, a, m) + length_up(t, b, m)) / 2;
}

inline double mean_pairwise(const node_tree& t, const name_list& names) {
  const std::vector<preorder_iterator> tips = find_tips(tip_iterators(t), names);
  const int k = static_cast<int>(names.size());
  // Pairs are counted from the names given, not the tips found, in int arithmetic; fewer than two
  // names give 0 pairs.
  const double pairs = static_cast<double>(k * (k - 1) / 2);
  double sum = 0.0;
  for (std::size_t i = 0; i < tips.size(); ++i)
    for (std::size_t j = i + 1; j < tips.size(); ++j) sum += distance(t, tips[i], tips[j]);
  return sum / pairs;
}

inline double mean_nearest_taxon(const node_tree& t, const name_list& names) {
  double sum = 0.0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A name with no other name to compare keeps this starting value: 1e10 for the first name, 1e6
    // for the rest.
    double nearest = i == 0 ? 1e10 : 1e6;
    for (std::size_t j = 0; j < names.size(); ++j) {
      if (j == i) continue;
      const double d = distance(t, node_named(t, names[i]), node_named(t, names[j]));
      if (d < nearest) nearest = d;
    }
    sum += nearest;
  }
  return sum / static_cast<double>(names.size());
}

inline double mean_to_focal(const node_tree& t, const name_list& names, const std::string& focal) {
  const std::vector<preorder_iterator> tips = find_tips(tip_iterators(t), names);
  const preorder_iterator f = node_named(t, focal);
  double sum = 0.0;
  for (const preorder_iterator& tip : tips) sum += distance(t, f, tip);
  // Divides by the number of names, not the number of tips found.
  return sum / static_cast<double>(names.size());
}

inline double nearest_to_focal(const node_tree& t, const name_list& names, const std::string& focal) {
  const preorder_iterator f = node_named(t, focal);
  // The focal name in the list gives 0, since a node's lowest ancestor with itself is that node.
  double nearest = 1e17;
  for (const std::string& name : names) {
    const double d = distance(t, f, node_named(t, name));
    if (d < nearest) nearest = d;
  }
  return nearest;
}

inline double random_maximum(const node_tree& t, int k, const std::function<double(const name_list&)>& measure) {
  const name_list names = tip_names_of(t);
  double maximum = 0.0;
  for (int list = 0; list < 5000; ++list) {
    name_list drawn;
    // Each of the 5000 lists draws exactly k names with replacement, one rand per name, so the
    // sequence of draws matches the library's; the maximum starts at 0.
    for (int i = 0; i < k; ++i) drawn.push_back(names[static_cast<std::size_t>(crt_rand()) % names.size()]);
    const double value = measure(drawn);
    if (value > maximum) maximum = value;
  }
  return maximum;
}

inline preorder_iterator last_tip_named(const node_tree& t, const std::string& name) {
  // Keeps the last matching tip in tip_iterators order; with none, the iterator stays
  // default-constructed.
  preorder_iterator found;
  for (const preorder_iterator& tip : tip_iterators(t))
    if (tip->name == name) found = tip;
  return found;
}

// Matches by id rather than by node: for each x from a's tip upwards, b's path is searched up to
// its first node of id 0; when x reaches id 0 the root is returned.
inline preorder_iterator ancestor_by_id(const node_tree& t, const std::string& a, const std::string& b) {
  preorder_iterator x = last_tip_named(t, a);
  const preorder_iterator y0 = last_tip_named(t, b);
  while (true) {
    for (preorder_iterator y = y0;; y = t.parent_of(y)) {
      if (y->id == x->id) return y;
      if (y->id == 0) break;
    }
    if (x->id == 0) return t.begin();
    x = t.parent_of(x);
  }
}

inline double path_to_ancestor(const node_tree& t, const std::string& a, const std::string& b) {
  const preorder_iterator x = last_tip_named(t, a);
  const preorder_iterator y = last_tip_named(t, b);
  const preorder_iterator ancestor = ancestor_by_id(t, a, b);
  // The same tip gives half its edge; otherwise the full, unhalved length from a's tip up to the
  // ancestor.
  if (x == y) return x->branch_length / 2;
  return length_up(t, x, ancestor);
}

inline path_stats path_stats_of(const node_tree& t, bool all_tips, const name_list& names) {
  const std::vector<preorder_iterator> taxa = all_tips ? tip_iterators(t) : find_tips(tip_iterators(t), names);
  const double n = static_cast<double>(taxa.size());
  if (taxa.size() < 2) return {0.0, 0.0};
  double sum = 0.0, squares = 0.0;
  // Both orders of each pair are visited, since the path runs from the first tip only.
  for (std::size_t i = 0; i < taxa.size(); ++i)
    for (std::size_t j = 0; j < taxa.size(); ++j) {
      if (i == j) continue;
      const double d = path_to_ancestor(t, taxa[i]->name, taxa[j]->name);
      sum += d;
      squares += d * d;
    }
  path_stats stats;
  stats.mean = sum * (1 / ((n - 1) * n));
  // The variance is the mean of squares minus the squared mean over the n(n - 1) ordered pairs.
  stats.variance = squares / ((n - 1) * n) - stats.mean * stats.mean;
  return stats;
}

// ---- Tree builders ----

inline phylogeny resolve_polytomies(const phylogeny& source, double branch_length) {
  phylogeny t(source);
  node_info joining;
  joining.is_internal = true;
  joining.id = 666;
  joining.branch_length = branch_length;
  joining.name = "node";
  while (t.polytomy_count() > 0) {
    // Each pass removes one excess child from every polytomy it meets, so a star of 2000 children
    // takes 1998 passes.
    for (preorder_iterator x = t.begin(); x != t.end(); ++x) {
      if (!x->is_internal || t.child_count(x) <= 2) continue;
      const int k = static_cast<int>(t.child_count(x));
      const int i = crt_rand() % k;
      int j = crt_rand() % k;
      while (j == i) j = crt_rand() % k;
      const preorder_iterator child_i(t.nth_child(x, static_cast<unsigned>(i)));
      const preorder_iterator child_j(t.nth_child(x, static_cast<unsigned>(j)));
      // The joining node follows x's other children, with copies of child i then child j below it,
      // so this pass reaches polytomies inside them after x's remaining children.
      const preorder_iterator join = t.add_child(x, joining);
      t.add_child_subtree(join, child_i);
      t.add_child_subtree(join, child_j);
      t.erase(child_i);
      t.erase(child_j);
    }
  }
  return t;
}

inline phylogeny make_ultrametric(const phylogeny& source) {
  // Distances come from the unchanged source, so one tip's lengthening never affects another's.
  const double longest = source.max_root_to_tip_length();
  phylogeny t(source);
  for (const std::string& name : source.tip_names()) {
    const double d = source.root_to_tip_length(name);
    if (longest - d != 0.0) {
      // In ((A:1,B:4):1,A:2) the longest path is 5 and each A lies at 2, so the first A grows by 3
      // twice, to 7.
      const preorder_iterator node = node_named(t, name);
      node->branch_length = (longest - d) + node->branch_length;
    }
  }
  return t;
}

inline phylogeny simulate(int n, double p) {
  phylogeny t;
  node_info record;
  record.is_internal = true;
  record.id = 0;
  record.branch_length = 0.0;
  record.name = "root";
  const preorder_iterator root = t.set_root(record);
  record.is_internal = false;
  record.id = 1;
  record.name = "1";
  t.add_child(root, record);
  record.id = 2;
  record.name = "2";
  t.add_child(root, record);
  int counter = 2;
  do {
    for (preorder_iterator x = t.begin(); x != t.end(); ++x) {
      if (!x->is_internal) {
        const int r = crt_rand() % 100;
        // A tip splits when r <= 100p; p = 0 splits only on r = 0.
        if (!(100.0 * p < r)) {
          double child_length = 0.0;
          // After the end-of-pass +1 the children sit at 0 below an edge of 1, the same total as
          // an unsplit tip, so tips stay level.
          if (x->branch_length == 0.0) {
            x->branch_length = 1.0;
            child_length = -1.0;
          }
          for (int c = 0; c < 2; ++c) {
            ++counter;
            node_info child;
            child.is_internal = false;
            child.id = counter;
            child.branch_length = child_length;
            child.name = x->name + std::to_string(counter);
            t.add_child(x, child);
          }
          x->is_internal = true;
          x->name = "node";
        }
      }
      // Each visit adds at most one tip, so this check stops at exactly n tips, before later nodes
      // draw.
      if (t.tip_count() == n) break;
    }
    for (preorder_iterator x = t.begin(); x != t.end(); ++x)
      if (!x->is_internal) x->branch_length += 1.0;
  } while (t.tip_count() != n);
  bool stop = false;
  while (!stop)
    for (preorder_iterator x = t.begin(); x != t.end(); ++x) {
      if (x->is_internal) continue;
      x->branch_length += 1.0;
      // stop ends the loop only after the whole pass, so every tip gets the same number of +1s;
      // with n = 2 and p = 0.5, tip 1 draws 41 and tip 2 still draws.
      if (!(100.0 * p < crt_rand() % 100)) stop = true;
    }
  return t;
}

}  // namespace heartwood::testing::reference
