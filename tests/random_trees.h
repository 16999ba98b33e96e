// Random phylogenies for tests and benchmarks: binary or with polytomies, optional chains of
// single-child nodes and empty clades, tips named t1..tN in pre-order, ids in pre-order with
// the root 0, lengths of four to six significant digits.
#pragma once

#include "engine/phylogeny/phylogeny.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace heartwood::testing {

struct random_tree_shape {
  int tips = 10;
  int max_children = 2;           // 2 gives a binary tree
  double chain_chance = 0.0;      // chance that a split node hangs below a single-child node
  double empty_clade_chance = 0.0;
  int name_pool = 0;              // above 0: names drawn from t1..t<pool>, so some repeat
};

inline phylogeny random_phylogeny(std::uint32_t seed, const random_tree_shape& shape) {
  using node_type = node_tree::node_type;
  std::mt19937 engine(seed);
  auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine); };
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(engine) < p; };
  auto length = [&] {
    const int digits = uniform(4, 6);
    int mantissa = uniform(1, 9);
    for (int i = 1; i < digits; ++i) mantissa = mantissa * 10 + uniform(0, 9);
    return mantissa / std::pow(10.0, uniform(digits - 1, digits + 1));
  };
  auto make = [&](bool internal) {
    node_info info;
    info.is_internal = internal;
    info.name = internal ? "node" : "";
    info.branch_length = length();
    return info;
  };

  phylogeny t;
  node_type* root = t.set_root(make(true)).node;
  std::vector<node_type*> tips;
  for (int i = 0; i < std::min(2, shape.tips); ++i) tips.push_back(t.add_child(preorder_iterator(root), make(false)).node);
  int tip_total = static_cast<int>(tips.size());
  while (tip_total < shape.tips) {
    const std::size_t pick = static_cast<std::size_t>(uniform(0, static_cast<int>(tips.size()) - 1));
    node_type* split = tips[pick];
    tips[pick] = tips.back();
    tips.pop_back();
    split->data.is_internal = true;
    split->data.name = "node";
    if (chance(shape.chain_chance)) split = t.add_child(preorder_iterator(split), make(true)).node;
    const int children = std::min(shape.max_children <= 2 ? 2 : uniform(2, shape.max_children), shape.tips - tip_total + 1);
    for (int i = 0; i < children; ++i) tips.push_back(t.add_child(preorder_iterator(split), make(false)).node);
    if (chance(shape.empty_clade_chance)) t.add_child(preorder_iterator(split), make(true));
    tip_total += children - 1;
  }
  int id = 0, name = 0;
  for (auto it = t.begin(); it != t.end(); ++it) {
    it->id = id++;
    if (!it->is_internal)
      it->name = "t" + std::to_string(shape.name_pool > 0 ? uniform(1, shape.name_pool) : ++name);
  }
  t.begin()->branch_length = 0.0;
  return t;
}

}  // namespace heartwood::testing
