// resolve_polytomies_randomly, simulate_tree, make_ultrametric and erase_iterator_at.
#include "comparative/tree_resolution.h"

#include "comparative/flat_tree.h"
#include "engine/error_reporting.h"
#include "engine/phylogeny/number_text.h"
#include "engine/platform/crt_rand.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <utility>

namespace heartwood {
namespace {

using node_type = node_tree::node_type;

node_info make_record(bool is_internal, int id, double branch_length, std::string name) {
  node_info record;
  record.is_internal = is_internal;
  record.id = id;
  record.branch_length = branch_length;
  record.name = std::move(name);
  return record;
}

}  // namespace

// Each pass over the tree joins two children of every node with more than two, drawn at
// random, under a new node appended as that node's last child; the pass then goes on into the
// node's remaining children, and reaches the two moved subtrees after them. The two children
// are moved rather than copied and erased: the tree that results is the same.
phylogeny phylogeny::resolve_polytomies_randomly(double branch_length) const {
  phylogeny resolved(*this);
  const node_info joining = make_record(true, 666, branch_length, "node");
  std::vector<node_type*> children;
  while (resolved.polytomy_count() > 0) {
    for (node_type* x = resolved.first_in_preorder(); x != resolved.head_node(); x = next_in_preorder(x)) {
      if (!x->data.is_internal) continue;
      children.clear();
      for (node_type* child = x->first_child; child != nullptr; child = child->next_sibling) children.push_back(child);
      const int k = static_cast<int>(children.size());
      if (k <= 2) continue;
      const int i = crt_rand() % k;
      int j = crt_rand() % k;
      while (j == i) j = crt_rand() % k;
      node_type* const join = resolved.add_child(preorder_iterator(x), joining).node;
      link_last_child(join, resolved.unlink(children[static_cast<std::size_t>(i)]));
      link_last_child(join, resolved.unlink(children[static_cast<std::size_t>(j)]));
    }
  }
  return resolved;
}

// Growth passes split tips (r = rand() % 100, a split when r <= 100p) until the tree has n tips,
// stopping a pass at once when it gets there; every pass ends with each tip one unit longer.
// Then final passes lengthen every tip by one unit and draw for each, until a pass in which some
// tip drew a split. All tips end level: a tip that splits at length 0 takes the pass's unit
// itself and its children start at -1.
phylogeny phylogeny::simulate_tree(int n, double p) const {
  if (n < 2) run_time_error("simulate_tree: a simulated tree needs at least 2 tips");
  if (p < 0) run_time_error("simulate_tree: the splitting probability must not be negative");
  phylogeny grown;
  const preorder_iterator root = grown.set_root(make_record(true, 0, 0.0, "root"));
  grown.add_child(root, make_record(false, 1, 0.0, "1"));
  grown.add_child(root, make_record(false, 2, 0.0, "2"));
  int counter = 2;
  int tips = 2;
  const auto splits = [&](int r) { return !(100.0 * p < r); };
  const auto lengthen_tips = [&] {
    for (node_type* x = grown.first_in_preorder(); x != grown.head_node(); x = next_in_preorder(x))
      if (!x->data.is_internal) x->data.branch_length += 1.0;
  };

  do {
    for (node_type* x = grown.first_in_preorder(); x != grown.head_node(); x = next_in_preorder(x)) {
      if (!x->data.is_internal && splits(crt_rand() % 100)) {
        double child_length = 0.0;
        if (x->data.branch_length == 0.0) {
          x->data.branch_length = 1.0;
          child_length = -1.0;
        }
        for (int child = 0; child < 2; ++child) {
          ++counter;
          grown.add_child(preorder_iterator(x), make_record(false, counter, child_length, x->data.name + int_to_text(counter)));
        }
        x->data.is_internal = true;
        x->data.name = "node";
        ++tips;
      }
      if (tips == n) break;
    }
    lengthen_tips();
  } while (tips != n);

  bool split_drawn = false;
  while (!split_drawn) {
    for (node_type* x = grown.first_in_preorder(); x != grown.head_node(); x = next_in_preorder(x)) {
      if (x->data.is_internal) continue;
      x->data.branch_length += 1.0;
      if (splits(crt_rand() % 100)) split_drawn = true;
    }
  }
  return grown;
}

// Each tip name stands for the first node bearing it, as root_to_tip_length and find_node take
// it. Its distance from the root is root_to_tip_length's upward sum (up to the first node with
// id 0, left out): the difference of two sums from the top where those are exact, otherwise
// added up the path, once per node.
phylogeny phylogeny::make_ultrametric() const {
  const double longest = max_root_to_tip_length();
  phylogeny level(*this);
  const flat_tree here = flatten(*this);
  const flat_tree there = flatten(level);
  const sums_from_top from_top = lengths_from_top(here);
  const auto at = [](int i) { return static_cast<std::size_t>(i); };
  // The nearest node with id 0 at or above each node, -1 when there is none.
  std::vector<int> id_zero(at(here.size()), -1);
  std::unordered_map<std::string_view, int> first_named;
  for (int i = 0; i < here.size(); ++i) {
    const int up = here.parent[at(i)];
    id_zero[at(i)] = here.node[at(i)]->data.id == 0 ? i : (up >= 0 ? id_zero[at(up)] : -1);
    first_named.try_emplace(here.node[at(i)]->data.name, i);
  }
  const auto from_root = [&](int x) {
    const int stop = id_zero[at(x)];
    if (stop == x) return 0.0;
    if (from_top.exact[at(x)] != 0) return stop >= 0 ? from_top.sum[at(x)] - from_top.sum[at(stop)] : from_top.sum[at(x)];
    double sum = 0.0;
    for (node_type* up = here.node[at(x)]; up != nullptr && up->data.id != 0; up = up->parent) sum += up->data.branch_length;
    return sum;
  };
  std::unordered_map<int, double> known_distance;
  for (int i = 0; i < here.size(); ++i) {
    if (!here.is_tip(i)) continue;
    const int first = first_named.at(here.node[at(i)]->data.name);
    auto known = known_distance.find(first);
    if (known == known_distance.end()) known = known_distance.emplace(first, from_root(first)).first;
    const double missing = longest - known->second;
    if (missing != 0.0) {
      double& length = there.node[at(first)]->data.branch_length;
      length = missing + length;
    }
  }
  return level;
}

std::vector<preorder_iterator> erase_iterator_at(std::vector<preorder_iterator> positions, int index) {
  if (index >= 0 && static_cast<std::size_t>(index) < positions.size())
    positions.erase(positions.begin() + index);
  return positions;
}

}  // namespace heartwood
