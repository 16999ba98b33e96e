// The phylogeny's read-only queries: counts, depths, root-to-tip lengths, polytomies and tip
// names, and the tip lookups by name.
//
// Every query walks the tree once through its links with an explicit stack, so it is linear in
// the tree's size and safe for trees of any depth.
#include "engine/phylogeny/tree_queries.h"

#include "engine/phylogeny/tree_walks.h"

#include "engine/error_reporting.h"
#include "engine/platform/console.h"
#include "engine/utilities.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string_view>
#include <unordered_map>

namespace heartwood {
namespace {

using node_type = node_tree::node_type;

// The upward sum from a node, added from the node upwards exactly as root_to_tip_length does.
double upward_sum_walk(const node_type* at) {
  double sum = 0.0;
  for (const node_type* up = at; up != nullptr && up->data.id != 0; up = up->parent) sum += up->data.branch_length;
  return sum;
}

// The lengths on the path from a node up to (not including) the first node with id 0, summed
// top-down. The top-down sum equals the upward sum bit for bit whenever every partial sum is
// exact, which holds when all lengths are multiples of 2^lowest_bit and the sum of their
// magnitudes stays below 2^(53 + lowest_bit): every partial sum is then an integer multiple of
// 2^lowest_bit below 2^53 of them. Lengths read from Newick text (single precision) meet this
// almost always; otherwise the node's sum is taken by the upward walk itself.
struct path_sum {
  double sum = 0.0;
  double magnitude = 0.0;
  int lowest_bit = INT_MAX;
  bool exact = true;
};

// The exponent of the lowest set bit of a finite, non-zero double.
int lowest_bit_exponent(double x) {
  int exponent = 0;
  const double mantissa = std::frexp(std::fabs(x), &exponent);  // in [0.5, 1)
  const auto digits = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
  return exponent - 53 + std::countr_zero(digits);
}

path_sum extend(const path_sum& above, double length) {
  path_sum here = above;
  here.sum = above.sum + length;
  if (!here.exact) return here;
  if (!std::isfinite(length)) {
    here.exact = false;
    return here;
  }
  if (length != 0.0) here.lowest_bit = std::min(here.lowest_bit, lowest_bit_exponent(length));
  here.magnitude = above.magnitude + std::fabs(length);
  // A margin of one bit covers the rounding of the magnitude's own sum.
  if (here.lowest_bit != INT_MAX && here.magnitude >= std::ldexp(1.0, 52 + here.lowest_bit)) here.exact = false;
  return here;
}

// Calls visit(node, upward sum from the node) for each node in pre-order.
template <class Visit>
void walk_with_upward_sums(const node_tree& t, Visit visit) {
  walk_with_parent_state<path_sum>(t, [&](node_type* at, const path_sum* parent) {
    path_sum here;
    if (at->data.id != 0) here = extend(parent == nullptr ? path_sum{} : *parent, at->data.branch_length);
    visit(at, here.exact ? here.sum : upward_sum_walk(at));
    return here;
  });
}

// The upward sums from the tips, in pre-order.
std::vector<double> tip_upward_sums(const node_tree& t) {
  std::vector<double> sums;
  walk_with_upward_sums(t, [&](node_type* at, double sum) {
    if (!at->data.is_internal) sums.push_back(sum);
  });
  return sums;
}

[[noreturn]] void report_missing_tip(const std::string& name) {
  std::cout << name << " not on tree!!!" << std::endl;
  run_time_error("check file & species list...");
}

}  // namespace

int phylogeny::node_count() const { return static_cast<int>(size()); }

int phylogeny::max_tip_depth() const {
  int deepest = 0;
  walk_with_depth(*this, [&](node_type* at, int depth) {
    if (!at->data.is_internal && depth > deepest) deepest = depth;
  });
  return deepest;
}

int phylogeny::min_tip_depth() const {
  int shallowest = max_tip_depth();
  walk_with_depth(*this, [&](node_type* at, int depth) {
    if (!at->data.is_internal && depth < shallowest) shallowest = depth;
  });
  return shallowest;
}

int phylogeny::depth_of_taxon(std::string name) const {
  for (node_type* at = first_in_preorder(); at != head; at = next_in_preorder(at))
    if (at->data.name == name) return depth(preorder_iterator(at));
  return 0;
}

int phylogeny::polytomy_count() const {
  int count = 0;
  for (node_type* at = first_in_preorder(); at != head; at = next_in_preorder(at))
    if (at->data.is_internal && child_count(preorder_iterator(at)) > 2) ++count;
  return count;
}

bool phylogeny::has_polytomy() const { return node_count() < 2 * tip_count() - 1; }

double phylogeny::max_root_to_tip_length() const {
  double longest = 0.0;
  for (double sum : tip_upward_sums(*this))
    if (sum > longest) longest = sum;
  return longest;
}

double phylogeny::min_root_to_tip_length() const {
  const std::vector<double> sums = tip_upward_sums(*this);
  double longest = 0.0;
  for (double sum : sums)
    if (sum > longest) longest = sum;
  double shortest = longest;
  for (double sum : sums)
    if (sum < shortest) shortest = sum;
  return shortest;
}

bool phylogeny::is_ultrametric() const {
  // root_to_tip_length goes by name: each name stands for the first node so named, which
  // comes no later in pre-order than any tip carrying it.
  std::unordered_map<std::string_view, double> first_named;
  bool have_reference = false;
  double reference = 0.0;
  bool equal = true;
  walk_with_upward_sums(*this, [&](node_type* at, double sum) {
    if (!equal) return;
    const double named_sum = first_named.try_emplace(at->data.name, sum).first->second;
    if (at->data.is_internal) return;
    if (!have_reference) {
      have_reference = true;
      reference = named_sum;
    } else if (named_sum != reference) {
      equal = false;
    }
  });
  return equal;
}

bool phylogeny::has_tip(std::string name) const {
  for (node_type* at = first_in_preorder(); at != head; at = next_in_preorder(at))
    if (!at->data.is_internal && at->data.name == name) return true;
  return false;
}

name_list phylogeny::unique_name_prefixes(std::string delimiter) const {
  name_list prefixes;
  for (const std::string& name : tip_names()) prefixes.push_back(name_prefix(name, delimiter));
  return unique_names(prefixes);
}

void phylogeny::print_tip_names() const {
  for (const std::string& name : tip_names()) std::cout << name << std::endl;
}

void phylogeny::print_name_prefixes(std::string delimiter) const {
  for (const std::string& prefix : unique_name_prefixes(delimiter)) std::cout << prefix << std::endl;
}

preorder_iterator find_tip(const std::vector<preorder_iterator>& tips, std::string name) {
  for (const preorder_iterator& tip : tips)
    if ((*tip).name == name) return tip;
  report_missing_tip(name);
}

std::vector<preorder_iterator> find_tips(const std::vector<preorder_iterator>& tips, const name_list& names) {
  // One pass over the tips, keeping the first position of each name.
  std::unordered_map<std::string_view, preorder_iterator> first_of_name;
  for (const preorder_iterator& tip : tips) first_of_name.try_emplace((*tip).name, tip);
  std::vector<preorder_iterator> found;
  found.reserve(names.size());
  for (const std::string& name : names) {
    const auto match = first_of_name.find(name);
    if (match == first_of_name.end()) report_missing_tip(name);
    found.push_back(match->second);
  }
  return found;
}

std::string name_prefix(std::string name, std::string delimiter) {
  // An empty string's first character is its terminating NUL.
  const char stop = delimiter.c_str()[0];
  return name.substr(0, name.find(stop));
}

}  // namespace heartwood
