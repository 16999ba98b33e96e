// Tree-shape statistics: Nbar, Nvar, C, sum_inverse_subtree_height, mean_clade_imbalance,
// binary_resolutions, count_polytomy_resolutions and tip_count_of.
//
// Every sum, mean and ratio of the five statistics is held in single precision and every count
// enters a sum as a single-precision number, in the order of a pre-order walk. A formula of
// several steps is worked out in double and rounded once, where its value is held: so Nvar's
// 2/9 for ((a:1,b:1):1,c:1); is the float nearest 2/9. Tip counts and
// heights of all subtrees come from one backward pass over a pre-order snapshot of the tree,
// so each statistic is linear in the tree's size (C needs a few sweeps over its list).
#include "comparative/tree_shape.h"

#include "comparative/flat_tree.h"
#include "engine/error_reporting.h"
#include "engine/phylogeny/tree_walks.h"
#include "engine/utilities.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace heartwood {
namespace {

using node_type = node_tree::node_type;

// Nbar, Nvar, C and B1 are defined for bifurcating trees only.
void refuse_polytomies(const phylogeny& t, const char* action) {
  if (t.has_polytomy()) report_error("Phylogeny contains polytomies", action, true);
}

struct depth_sum {
  float sum = 0.0f;
  int tips = 0;
};

depth_sum sum_tip_depths(const node_tree& t) {
  depth_sum total;
  walk_with_depth(t, [&](node_type* at, int depth) {
    if (at->data.is_internal) return;
    total.sum += static_cast<float>(depth);
    ++total.tips;
  });
  return total;
}

float mean_tip_depth(const node_tree& t) {
  const depth_sum total = sum_tip_depths(t);
  return total.sum / static_cast<float>(total.tips);
}

// Internal nodes other than the root, which is recognised by its id 0, in pre-order.
std::vector<int> non_root_internal_nodes(const flat_tree& flat) {
  std::vector<int> listed;
  for (int i = 0; i < flat.size(); ++i) {
    const node_info& data = flat.node[static_cast<std::size_t>(i)]->data;
    if (data.is_internal && data.id != 0) listed.push_back(i);
  }
  return listed;
}

// The imbalance sum S of the index C. The listed nodes are paired with siblings in sweeps over
// the list: at each position the first other listed node with the same parent, counted from
// the start of the list, is its partner; both leave the list, |tips difference| joins S, and
// the sweep goes on at the position after the current one in the shortened list, which passes
// over one node (two when the partner stood before the current node). Sweeps repeat while two
// listed nodes share a parent; each node left over then adds its tips minus one.
//
// The list is kept as a linked list, and the listed nodes of each parent as a linked list in
// list order, so finding a partner and removing a pair cost O(1) each.
float imbalance_sum(const flat_tree& flat, const std::vector<int>& tips) {
  const std::vector<int> listed = non_root_internal_nodes(flat);
  const int count = static_cast<int>(listed.size());
  const auto at = [](auto& v, int i) -> auto& { return v[static_cast<std::size_t>(i)]; };

  std::vector<int> next(static_cast<std::size_t>(count)), prev(static_cast<std::size_t>(count));
  for (int p = 0; p < count; ++p) {
    at(next, p) = p + 1 < count ? p + 1 : -1;
    at(prev, p) = p - 1;
  }
  int first = count > 0 ? 0 : -1;

  // Groups by parent; a top-level node (parent -1) belongs to group 0.
  const auto group_of = [&](int p) { return flat.parent[static_cast<std::size_t>(at(listed, p))] + 1; };
  const std::size_t groups = static_cast<std::size_t>(flat.size()) + 1;
  std::vector<int> group_first(groups, -1), group_last(groups, -1), group_size(groups, 0);
  std::vector<int> group_next(static_cast<std::size_t>(count), -1), group_prev(static_cast<std::size_t>(count), -1);
  int shared_parents = 0;  // groups with at least two listed nodes
  for (int p = 0; p < count; ++p) {
    const int g = group_of(p);
    at(group_prev, p) = at(group_last, g);
    if (at(group_last, g) >= 0)
      at(group_next, at(group_last, g)) = p;
    else
      at(group_first, g) = p;
    at(group_last, g) = p;
    if (++at(group_size, g) == 2) ++shared_parents;
  }

  const auto remove = [&](int p) {
    if (at(prev, p) >= 0) at(next, at(prev, p)) = at(next, p); else first = at(next, p);
    if (at(next, p) >= 0) at(prev, at(next, p)) = at(prev, p);
    const int g = group_of(p);
    if (at(group_prev, p) >= 0) at(group_next, at(group_prev, p)) = at(group_next, p); else at(group_first, g) = at(group_next, p);
    if (at(group_next, p) >= 0) at(group_prev, at(group_next, p)) = at(group_prev, p); else at(group_last, g) = at(group_prev, p);
    if (at(group_size, g)-- == 2) --shared_parents;
  };
  const auto tips_of = [&](int p) { return tips[static_cast<std::size_t>(at(listed, p))]; };

  float sum = 0.0f;
  while (first >= 0) {
    if (shared_parents == 0) {
      for (int p = first; p >= 0; p = at(next, p)) sum += static_cast<float>(tips_of(p) - 1);
      break;
    }
    int p = first;
    while (p >= 0) {
      int partner = at(group_first, group_of(p));
      if (partner == p) partner = at(group_next, p);
      if (partner < 0) {
        p = at(next, p);
        continue;
      }
      sum += static_cast<float>(std::abs(tips_of(partner) - tips_of(p)));
      int following = at(next, p);
      if (following == partner) following = at(next, partner);
      const int passed_over = partner < p ? 2 : 1;
      remove(partner);
      remove(p);
      p = following;
      for (int step = 0; step < passed_over && p >= 0; ++step) p = at(next, p);
    }
  }
  return sum;
}

// Height of every node: the largest number of edges down to a tip of its subtree, 0 when the
// subtree holds no tip.
std::vector<int> subtree_heights(const flat_tree& flat) {
  const std::size_t n = static_cast<std::size_t>(flat.size());
  std::vector<int> best(n, -1);  // largest depth of a tip below, -1 while none is known
  for (std::size_t i = n; i-- > 0;) {
    if (!flat.node[i]->data.is_internal && best[i] < 0) best[i] = 0;
    const int up = flat.parent[i];
    if (up >= 0 && best[i] >= 0 && best[i] + 1 > best[static_cast<std::size_t>(up)])
      best[static_cast<std::size_t>(up)] = best[i] + 1;
  }
  for (int& h : best)
    if (h < 0) h = 0;
  return best;
}

}  // namespace

int tip_count_of(const node_tree& t) {
  int count = 0;
  for (node_type* at = t.first_in_preorder(); at != t.head_node(); at = node_tree::next_in_preorder(at))
    if (!at->data.is_internal) ++count;
  return count;
}

float phylogeny::Nbar() const {
  refuse_polytomies(*this, "Nbar cannot be calculated, exited to system");
  return mean_tip_depth(*this);
}

float phylogeny::Nvar() const {
  refuse_polytomies(*this, "Nvar cannot be calculated, exited to system");
  const float mean = mean_tip_depth(*this);
  float sum = 0.0f;
  int tips = 0;
  walk_with_depth(*this, [&](node_type* at, int depth) {
    if (at->data.is_internal) return;
    const double d = static_cast<float>(depth);
    sum = static_cast<float>(sum + (d - mean) * (d - mean));
    ++tips;
  });
  return sum / static_cast<float>(tips);
}

float phylogeny::C() const {
  refuse_polytomies(*this, "C cannot be calculated, exited to system");
  const flat_tree flat = flatten(*this);
  const std::vector<int> tips = flat.subtree_tip_counts();
  const float sum = imbalance_sum(flat, tips);
  const int n = tip_count_of(*this);
  // (n - 1)(n - 2) is 0 for one or two tips: such a tree has no imbalance.
  if (n == 1 || n == 2) return 0.0f;
  return static_cast<float>(static_cast<double>(sum) * 2.0 / (static_cast<double>(n - 1) * static_cast<double>(n - 2)));
}

float phylogeny::sum_inverse_subtree_height() const {
  refuse_polytomies(*this, "B1 cannot be calculated, exited to system");
  const flat_tree flat = flatten(*this);
  const std::vector<int> height = subtree_heights(flat);
  float sum = 0.0f;
  for (int i : non_root_internal_nodes(flat)) sum += 1.0f / static_cast<float>(height[static_cast<std::size_t>(i)]);
  return sum;
}

float phylogeny::mean_clade_imbalance() const {
  const flat_tree flat = flatten(*this);
  const std::vector<int> tips = flat.subtree_tip_counts();
  float sum = 0.0f;
  int clades = 0;
  for (int i : non_root_internal_nodes(flat)) {
    const int n = tips[static_cast<std::size_t>(i)];
    if (n < 4) continue;
    const int m = is_even(n) ? n / 2 : (n + 1) / 2;  // smallest possible larger child clade
    // The largest child clade; children follow their parent, each after the previous one's subtree.
    int largest = 0;
    for (int child = i + 1; child < flat.subtree_end[static_cast<std::size_t>(i)];
         child = flat.subtree_end[static_cast<std::size_t>(child)])
      if (tips[static_cast<std::size_t>(child)] > largest) largest = tips[static_cast<std::size_t>(child)];
    float imbalance = static_cast<float>(largest - m) / static_cast<float>(n - m - 1);
    if (is_even(n)) imbalance = static_cast<float>(static_cast<double>(imbalance) * (n - 1) / n);
    sum += imbalance;
    ++clades;
  }
  return sum / static_cast<float>(clades);
}

int phylogeny::binary_resolutions(int k) const {
  if (k <= 2) return 0;
  // 1 x 3 x 5 x ... x (2k - 3); at k = 12 it passes the 32-bit range.
  if (k > 11) run_time_error("binary_resolutions: a node with more than 11 children has more resolutions than a 32-bit count holds");
  int count = 1;
  for (int factor = 3; factor <= 2 * k - 3; factor += 2) count *= factor;
  return count;
}

int phylogeny::count_polytomy_resolutions() const {
  std::int64_t product = 1;
  for (node_type* at = first_in_preorder(); at != head; at = next_in_preorder(at)) {
    if (!at->data.is_internal) continue;
    const unsigned children = child_count(preorder_iterator(at));
    if (children <= 2) continue;
    // A node with more than 11 children ends the engine inside binary_resolutions.
    const int k = children > 12u ? 12 : static_cast<int>(children);
    product *= binary_resolutions(k);
    if (product > INT_MAX) run_time_error("count_polytomy_resolutions: the number of resolutions passes the 32-bit range");
  }
  return static_cast<int>(product);
}

}  // namespace heartwood
