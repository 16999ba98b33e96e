// The pre-order snapshot of a tree's links.
#include "comparative/flat_tree.h"

#include "engine/phylogeny/tree_walks.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace heartwood {

// Pushes each node as the walk reaches it, so its index is its pre-order position; the index
// returned becomes the parent state of its children, whose depth is read from the parent's stored
// entry.
flat_tree flatten(const node_tree& t) {
  flat_tree flat;
  walk_with_parent_state<int>(t, [&](node_tree::node_type* at, const int* parent_index) {
    flat.parent.push_back(parent_index == nullptr ? -1 : *parent_index);
    flat.depth.push_back(parent_index == nullptr ? 0 : flat.depth[static_cast<std::size_t>(*parent_index)] + 1);
    flat.node.push_back(at);
    return flat.size() - 1;
  });
  // A subtree ends where the last subtree of its children ends; children follow their parent.
  const std::size_t n = flat.node.size();
  flat.subtree_end.resize(n);
  for (std::size_t i = 0; i < n; ++i) flat.subtree_end[i] = static_cast<int>(i) + 1;
  // Going backwards, every child is met before its parent, so a parent has taken the largest end
  // of its descendants before passing its own on. Example: root 0 with children 1 and 2 starts
  // with ends 1, 2, 3 and ends with 3, 2, 3.
  for (std::size_t i = n; i-- > 0;) {
    const int up = flat.parent[i];
    if (up >= 0 && flat.subtree_end[i] > flat.subtree_end[static_cast<std::size_t>(up)])
      flat.subtree_end[static_cast<std::size_t>(up)] = flat.subtree_end[i];
  }
  return flat;
}

std::vector<int> flat_tree::subtree_tip_counts() const {
  const std::size_t n = node.size();
  std::vector<int> tips(n, 0);
  // The same reverse sweep: a node's count is complete before it is added to its parent's.
  for (std::size_t i = n; i-- > 0;) {
    if (!node[i]->data.is_internal) ++tips[i];
    if (parent[i] >= 0) tips[static_cast<std::size_t>(parent[i])] += tips[i];
  }
  return tips;
}

namespace {

// The exponent of the lowest set bit of a finite, non-zero double.
int lowest_bit_exponent(double x) {
  int exponent = 0;
  const double mantissa = std::frexp(std::fabs(x), &exponent);  // in [0.5, 1)
  // Example: 0.75 gives mantissa 0.75 and exponent 0; digits is 3 * 2^51, with 51 trailing zeros,
  // so the result is 0 - 53 + 51 = -2.
  const auto digits = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
  return exponent - 53 + std::countr_zero(digits);
}

}  // namespace

sums_from_top lengths_from_top(const flat_tree& flat) {
  const std::size_t n = flat.node.size();
  sums_from_top sums;
  sums.sum.resize(n);
  sums.exact.resize(n);
  std::vector<double> magnitude(n);
  std::vector<int> lowest_bit(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double length = flat.node[i]->data.branch_length;
    const int up = flat.parent[i];
    const std::size_t p = static_cast<std::size_t>(up);
    // A top-level node starts from an empty path: sum 0, no lowest bit yet (INT_MAX), exact.
    double sum = 0.0, total = 0.0;
    int bit = INT_MAX;
    bool exact = true;
    if (up >= 0) {
      sum = sums.sum[p];
      total = magnitude[p];
      bit = lowest_bit[p];
      exact = sums.exact[p] != 0;
    }
    sum += length;
    // Exactness is inherited, so once a path is inexact every node below it stays inexact.
    if (exact && !std::isfinite(length)) exact = false;
    if (exact) {
      // A zero length adds nothing to the sum, so it leaves the lowest bit as it is.
      if (length != 0.0 && lowest_bit_exponent(length) < bit) bit = lowest_bit_exponent(length);
      total += std::fabs(length);
      // One bit of margin covers the rounding of the magnitudes' own sum.
      if (bit != INT_MAX && total >= std::ldexp(1.0, 52 + bit)) exact = false;
    }
    sums.sum[i] = sum;
    sums.exact[i] = exact ? 1 : 0;
    magnitude[i] = total;
    lowest_bit[i] = bit;
  }
  return sums;
}

}  // namespace heartwood
