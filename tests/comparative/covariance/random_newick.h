// Newick texts for the covariance-method tests and benchmarks: random trees built by joining
// neighbouring lineages (at random or in balanced rounds), ultrametric (coalescent waits) or
// with random lengths, optionally with zero lengths, tips on edges of length 0, polytomies and
// single-child clades; and caterpillars with fixed lengths, the deepest trees of a size.
#pragma once

#include <cstddef>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace heartwood::testing {

// Which lineages join: two neighbours at random, or neighbours in rounds from the left, which
// makes a balanced tree of 2^k tips.
enum class joining { random_neighbours, balanced };

struct tree_shape {
  bool ultrametric = false;   // coalescent waits, all tips at height 0; otherwise random lengths
  double zero_length = 0.0;   // chance that an edge has length 0
  double polytomy = 0.0;      // chance that a clade joins three lineages instead of two
  double single_child = 0.0;  // chance that a clade is wrapped in a clade of its own
  double length_scale = 1.0;  // multiplies the random lengths, to make tip depths differ widely
  joining joins = joining::random_neighbours;
  // Tips spread evenly from the first on (t0, t<tips / zero_tips>, ... when zero_tips divides
  // tips) whose own edge is 0, as for identical sequences; of two such tips in one join only
  // the first. The tree is otherwise the one without them.
  int zero_tips = 0;
};

namespace random_newick_detail {

inline bool is_zero_tip(int index, int tips, int zero_tips) {
  return static_cast<long long>(index) * zero_tips % tips < zero_tips;
}

inline std::string length_text(double length) {
  char text[40];
  std::snprintf(text, sizeof text, ":%.9g", length);
  return text;
}

}  // namespace random_newick_detail

// A random tree built by joining neighbouring lineages; lengths carry nine significant digits.
// Ultrametric trees wait an exponential time of rate k(k - 1)/2 for each join of k lineages.
inline std::string random_newick(int tips, unsigned seed, const tree_shape& shape) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::string> lineages;
  std::vector<double> heights;
  std::vector<char> zero_tip;
  for (int i = 0; i < tips; ++i) {
    lineages.push_back(std::string("t").append(std::to_string(i)));
    heights.push_back(0.0);
    zero_tip.push_back(random_newick_detail::is_zero_tip(i, tips, shape.zero_tips));
  }
  double now = 0.0;
  auto edge = [&](std::size_t at) {
    if (unit(random) < shape.zero_length) return random_newick_detail::length_text(0.0);
    return random_newick_detail::length_text(shape.ultrametric ? now - heights[at] : (0.05 + 2.0 * unit(random)) * shape.length_scale);
  };
  std::size_t next_pair = 0;
  while (lineages.size() > 1) {
    const double k = static_cast<double>(lineages.size());
    now += shape.ultrametric ? std::exponential_distribution<double>(k * (k - 1.0) / 2.0)(random) : 1.0;
    const std::size_t joined = lineages.size() > 2 && unit(random) < shape.polytomy ? 3 : 2;
    std::size_t first = next_pair + joined > lineages.size() ? 0 : next_pair;
    if (shape.joins == joining::random_neighbours) first = random() % (lineages.size() - joined + 1);
    next_pair = first + 1;
    std::string clade = "(";
    bool zero_tip_joined = false;
    for (std::size_t j = 0; j < joined; ++j) {
      if (j > 0) clade += ',';
      clade += lineages[first + j];
      const std::string length = edge(first + j);
      const bool zero = zero_tip[first + j] != 0 && !zero_tip_joined;
      zero_tip_joined = zero_tip_joined || zero;
      clade += zero ? random_newick_detail::length_text(0.0) : length;
    }
    clade += ')';
    if (unit(random) < shape.single_child) {
      std::string wrapped = "(";
      wrapped += clade;
      wrapped += random_newick_detail::length_text(shape.ultrametric ? 0.0 : unit(random) * shape.length_scale);
      wrapped += ')';
      clade = wrapped;
    }
    lineages[first] = clade;
    heights[first] = now;
    zero_tip[first] = 0;
    lineages.erase(lineages.begin() + static_cast<long>(first) + 1, lineages.begin() + static_cast<long>(first + joined));
    heights.erase(heights.begin() + static_cast<long>(first) + 1, heights.begin() + static_cast<long>(first + joined));
    zero_tip.erase(zero_tip.begin() + static_cast<long>(first) + 1, zero_tip.begin() + static_cast<long>(first + joined));
  }
  std::string text = "(";
  text += lineages.front();
  text += ");";
  return text;
}

// A caterpillar: every clade holds the one before it and one more tip, t1 and t2 first on
// lengths 0.5 and 0.25, then each clade on 0.125 beside a tip on `tip_length`; zero_tips tips
// spread evenly from t1 on have edges of length 0 instead.
inline std::string caterpillar_newick(int tips, const std::string& tip_length, int zero_tips = 0) {
  auto length = [&](int tip, const char* usual) {
    return random_newick_detail::is_zero_tip(tip - 1, tips, zero_tips) ? std::string("0") : std::string(usual);
  };
  std::string text(static_cast<std::size_t>(tips - 1), '(');
  text += "t1:" + length(1, "0.5") + ",t2:" + length(2, "0.25") + ")";
  for (int i = 3; i <= tips; ++i) text += ":0.125,t" + std::to_string(i) + ":" + length(i, tip_length.c_str()) + ")";
  return text + ";";
}

// A caterpillar with every edge of length `edge`: tip t0 hangs from the top node and each later
// tip one clade deeper, the last two sharing the deepest clade, so the tips stand at depths of
// 1 to tips - 1 edges, in that order.
inline std::string even_caterpillar_newick(int tips, double edge) {
  const std::string length = random_newick_detail::length_text(edge);
  std::string text;
  for (int i = 0; i + 1 < tips; ++i) text += "(t" + std::to_string(i) + length + ",";
  text += "t" + std::to_string(tips - 1) + length;
  for (int i = 0; i + 2 < tips; ++i) text += ")" + length;
  return text + ");";
}

}  // namespace heartwood::testing
