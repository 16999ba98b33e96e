// The precomputed layout of a tree for its distance routines.
#include "comparative/distance_table.h"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>
#include <bit>
#include <cstddef>

namespace heartwood {
namespace {

constexpr int block_bits = 3;  // blocks of 8 nodes for the range minimum
// Upward sums kept at most, in doubles (32 MB); nodes beyond it add their paths up each time.
constexpr std::size_t upward_sum_budget = std::size_t{1} << 22;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

distance_table::distance_table(const node_tree& t) : tree_(t), flat_(flatten(t)), from_top_(lengths_from_top(flat_)) {
  const int n = size();
  length_.resize(at(n));
  sums_offset_.assign(at(n), -1);
  std::unordered_map<int, int> bearers_of_id;
  for (int i = 0; i < n; ++i) {
    const node_info& data = node(i)->data;
    length_[at(i)] = data.branch_length;
    first_node_.try_emplace(data.name, i);
    ++bearers_of_id[data.id];
    if (data.is_internal) continue;
    tips_.push_back(i);
    first_tip_.try_emplace(data.name, i);
    last_tip_[data.name] = i;
  }

  id_clashes_above_.resize(at(n));
  for (int i = 0; i < n; ++i) {
    const int id = node(i)->data.id;
    const int clash = (id == 0 || bearers_of_id[id] > 1) ? 1 : 0;
    const int up = flat_.parent[at(i)];
    id_clashes_above_[at(i)] = clash + (up >= 0 ? id_clashes_above_[at(up)] : 0);
  }

  // Level 0 holds the shallowest node of each block; level j of the block range [b, b + 2^j).
  if (n > 0) {
    const int blocks = ((n - 1) >> block_bits) + 1;
    std::vector<int> level(at(blocks));
    for (int b = 0; b < blocks; ++b) {
      int best = b << block_bits;
      const int last = std::min(n, (b + 1) << block_bits);
      for (int i = best + 1; i < last; ++i) best = shallower(best, i);
      level[at(b)] = best;
    }
    block_levels_.push_back(std::move(level));
    for (int width = 1; 2 * width <= blocks; width *= 2) {
      const std::vector<int>& below = block_levels_.back();
      std::vector<int> next(at(blocks - 2 * width + 1));
      for (std::size_t b = 0; b < next.size(); ++b) next[b] = shallower(below[b], below[b + at(width)]);
      block_levels_.push_back(std::move(next));
    }
  }
}

int distance_table::find_node(std::string_view name) const {
  const auto found = first_node_.find(name);
  return found != first_node_.end() ? found->second : root();
}

int distance_table::first_tip_named(std::string_view name) const {
  const auto found = first_tip_.find(name);
  return found != first_tip_.end() ? found->second : -1;
}

int distance_table::last_tip_named(std::string_view name) const {
  const auto found = last_tip_.find(name);
  return found != last_tip_.end() ? found->second : -1;
}

int distance_table::shallowest(int first, int last) const {
  const int first_block = first >> block_bits;
  const int last_block = last >> block_bits;
  int best = first;
  if (first_block == last_block) {
    for (int i = first + 1; i <= last; ++i) best = shallower(best, i);
    return best;
  }
  for (int i = first + 1; i < (first_block + 1) << block_bits; ++i) best = shallower(best, i);
  for (int i = last_block << block_bits; i <= last; ++i) best = shallower(best, i);
  if (first_block + 1 <= last_block - 1) {
    const int from = first_block + 1;
    const int count = last_block - 1 - from + 1;
    const int j = std::bit_width(static_cast<unsigned>(count)) - 1;
    const std::vector<int>& level = block_levels_[at(j)];
    best = shallower(best, level[at(from)]);
    best = shallower(best, level[at(last_block - 1 - (1 << j) + 1)]);
  }
  return best;
}

int distance_table::ancestor_in_subtree(int a, int b) const {
  const int low = a < b ? a : b;
  const int high = a < b ? b : a;
  if (is_ancestor_or_self(low, high)) return low;
  // Between the two in pre-order lie the children of their common ancestor that lead to the
  // later one, and nothing shallower; a top-level node there means different subtrees.
  const int shallow = shallowest(low + 1, high);
  if (flat_.depth[at(shallow)] == 0) return -1;
  return flat_.parent[at(shallow)];
}

int distance_table::lowest_common_ancestor(int a, int b) const {
  if (a == b) return a;
  if (a < 0 || b < 0) return root();
  const int found = ancestor_in_subtree(a, b);
  return found >= 0 ? found : root();
}

double distance_table::upward_sum(int x, int steps) const {
  const std::int64_t offset = sums_offset_[at(x)];
  if (offset >= 0) return sums_[static_cast<std::size_t>(offset) + at(steps)];
  double sum = 0.0;
  for (int node = x; steps > 0; --steps, node = flat_.parent[at(node)]) sum += length_[at(node)];
  return sum;
}

double distance_table::path_length_up(int x, int stop) const {
  if (x < 0 || x == stop) return 0.0;
  const bool above = is_ancestor_or_self(stop, x);
  if (from_top_.exact[at(x)] != 0) return above ? from_top_.sum[at(x)] - from_top_.sum[at(stop)] : from_top_.sum[at(x)];
  const int x_depth = flat_.depth[at(x)];
  return upward_sum(x, above ? x_depth - flat_.depth[at(stop)] : x_depth + 1);
}

double distance_table::pair_distance(int a, int b) const {
  const int m = lowest_common_ancestor(a, b);
  return (path_length_up(a, m) + path_length_up(b, m)) / 2;
}

double distance_table::path_to_common_ancestor(int x, int y) const {
  if (x == y) return length_[at(x)] / 2;
  // Matching ids finds the lowest common ancestor itself unless a node with id 0, or with an id
  // that another node bears too, lies below it on either path.
  const int m = ancestor_in_subtree(x, y);
  if (m >= 0 && id_clashes_above_[at(x)] == id_clashes_above_[at(m)] &&
      id_clashes_above_[at(y)] == id_clashes_above_[at(m)])
    return path_length_up(x, m);
  return path_to_common_ancestor_by_id(tree_, node(x), node(y));
}

void distance_table::keep_upward_sums(int x) {
  if (x < 0 || sums_offset_[at(x)] >= 0 || from_top_.exact[at(x)] != 0) return;
  const std::size_t entries = at(flat_.depth[at(x)]) + 2;
  if (sums_.size() + entries > upward_sum_budget) return;
  sums_offset_[at(x)] = static_cast<std::int64_t>(sums_.size());
  double sum = 0.0;
  sums_.push_back(sum);
  for (int node = x; node >= 0; node = flat_.parent[at(node)]) {
    sum += length_[at(node)];
    sums_.push_back(sum);
  }
}

namespace {

// Added-up steps along the picked nodes' paths allowed before the table serves better.
constexpr std::size_t upward_step_budget = std::size_t{1} << 26;

}  // namespace

list_distances::list_distances(const node_tree& t, const std::vector<lookup>& lookups) {
  picked_.assign(lookups.size(), -1);
  if (t.empty()) return;
  // The lookups still unanswered, by name: a short list is compared name by name.
  std::unordered_map<std::string_view, std::vector<int>> waiting_by_name;
  std::vector<int> waiting;
  for (std::size_t w = 0; w < lookups.size(); ++w) {
    waiting.push_back(static_cast<int>(w));
    waiting_by_name[lookups[w].name].push_back(static_cast<int>(w));
  }
  const bool compare_each = waiting_by_name.size() <= 8;
  // A last tip is known only at the end of the walk.
  std::size_t unanswered = 0;
  for (const lookup& l : lookups)
    unanswered += l.what == kind::last_tip ? lookups.size() + 1 : 1;

  struct picked_node {
    node_type* node;
    int depth;
    int top;        // which top-level subtree, counted from 0
    int least_since;  // least depth passed since this node
  };
  std::vector<picked_node> nodes;
  // ancestor_depth[b][a], a < b: depth of the common ancestor of a and b, -1 across subtrees.
  std::vector<std::vector<int>> ancestor_depth;
  int least = 0;
  auto pick = [&](node_type* x, int depth, int top) {
    const int index = static_cast<int>(nodes.size());
    std::vector<int> depths(nodes.size());
    for (std::size_t a = 0; a < nodes.size(); ++a) {
      nodes[a].least_since = std::min(nodes[a].least_since, least);
      depths[a] = nodes[a].least_since - 1;
    }
    nodes.push_back({x, depth, top, std::numeric_limits<int>::max()});
    ancestor_depth.push_back(std::move(depths));
    least = std::numeric_limits<int>::max();
    return index;
  };
  auto answer = [&](node_type* x, int depth, int top, int index) {
    auto try_one = [&](int w) {
      const kind what = lookups[at(w)].what;
      if (what != kind::first_node && x->data.is_internal) return;
      if (picked_[at(w)] >= 0 && what != kind::last_tip) return;
      if (index < 0) index = pick(x, depth, top);
      if (picked_[at(w)] < 0 && what != kind::last_tip) --unanswered;
      picked_[at(w)] = index;
    };
    if (compare_each) {
      for (int w : waiting)
        if (lookups[at(w)].name == x->data.name) try_one(w);
    } else {
      const auto found = waiting_by_name.find(x->data.name);
      if (found != waiting_by_name.end())
        for (int w : found->second) try_one(w);
    }
  };

  node_type* const head = t.head_node();
  node_type* x = t.first_in_preorder();
  answer(x, 0, 0, pick(x, 0, 0));  // the root, also for the node lookups that no node answers
  int depth = 0, top = 0;
  for (;;) {
    if (x->first_child != nullptr) {
      x = x->first_child;
      ++depth;
    } else {
      while (x->next_sibling == nullptr) {
        x = x->parent;
        --depth;
      }
      x = x->next_sibling;
      if (depth == 0) ++top;
    }
    if (x == head || unanswered == 0) break;
    least = std::min(least, depth);
    answer(x, depth, top, -1);
  }
  for (std::size_t w = 0; w < lookups.size(); ++w)
    if (picked_[w] < 0 && lookups[w].what == kind::first_node) picked_[w] = 0;
  for (const picked_node& n : nodes) {
    node_.push_back(n.node);
    one_subtree_ = one_subtree_ && n.top == 0;
  }
  // The path of a node below the deepest common ancestor with an earlier node is its own.
  for (std::size_t b = 0; b < nodes.size(); ++b) {
    int deepest = -1;
    for (int common : ancestor_depth[b]) deepest = std::max(deepest, common);
    own_path_.push_back(nodes[b].depth - deepest);
  }

  // The steps from each picked node up to its common ancestor with each other one: down to the
  // ancestor's depth, or, across top-level subtrees, to the root, which is above the nodes of
  // the first subtree only (elsewhere the walk goes on through the top).
  count_ = nodes.size();
  std::size_t steps_total = 0;
  for (const picked_node& n : nodes) steps_total += at(n.depth) + 1;
  if (steps_total > upward_step_budget) return;
  up_.assign(count_ * count_, 0.0);
  std::vector<std::pair<int, int>> steps_to;  // (steps, other node)
  for (std::size_t a = 0; a < count_; ++a) {
    steps_to.clear();
    for (std::size_t b = 0; b < count_; ++b) {
      if (a == b) continue;
      const int common = a < b ? ancestor_depth[b][a] : ancestor_depth[a][b];
      const int steps = common >= 0 ? nodes[a].depth - common : nodes[a].depth + (nodes[a].top == 0 ? 0 : 1);
      steps_to.emplace_back(steps, static_cast<int>(b));
    }
    std::sort(steps_to.begin(), steps_to.end());
    double sum = 0.0;
    int taken = 0;
    node_type* up = nodes[a].node;
    for (const auto& [steps, b] : steps_to) {
      for (; taken < steps; ++taken, up = up->parent) sum += up->data.branch_length;
      up_[a * count_ + at(b)] = sum;
    }
  }
  fits_ = true;
}

bool list_distances::ids_tell_apart() const {
  if (!one_subtree_) return false;
  std::unordered_set<int> ids;
  for (std::size_t b = 0; b < node_.size(); ++b) {
    node_type* x = node_[b];
    for (int step = 0; step < own_path_[b]; ++step, x = x->parent) {
      const int id = x->data.id;
      if ((id == 0 && x->parent != nullptr) || !ids.insert(id).second) return false;
    }
  }
  return true;
}

node_tree::node_type* common_ancestor_by_id(const node_tree& t, node_tree::node_type* x, node_tree::node_type* y) {
  using node_type = node_tree::node_type;
  // y's side, up to and including the first node with id 0; the first node of each id counts.
  std::vector<node_type*> y_side;
  for (node_type* up = y; up != nullptr; up = up->parent) {
    y_side.push_back(up);
    if (up->data.id == 0) break;
  }
  constexpr std::size_t scan_limit = 32;
  std::unordered_map<int, node_type*> first_with_id;
  if (y_side.size() > scan_limit)
    for (node_type* at_y : y_side) first_with_id.try_emplace(at_y->data.id, at_y);
  for (node_type* up = x; up != nullptr; up = up->parent) {
    const int id = up->data.id;
    if (y_side.size() > scan_limit) {
      const auto found = first_with_id.find(id);
      if (found != first_with_id.end()) return found->second;
    } else {
      for (node_type* at_y : y_side)
        if (at_y->data.id == id) return at_y;
    }
    if (id == 0) break;
  }
  return t.first_in_preorder();
}

double path_to_common_ancestor_by_id(const node_tree& t, node_tree::node_type* x, node_tree::node_type* y) {
  if (x == y) return x->data.branch_length / 2;
  node_tree::node_type* const stop = common_ancestor_by_id(t, x, y);
  double sum = 0.0;
  for (node_tree::node_type* up = x; up != stop && up != nullptr; up = up->parent) sum += up->data.branch_length;
  return sum;
}

}  // namespace heartwood
