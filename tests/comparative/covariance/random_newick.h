// Random Newick texts for the covariance-method tests and benchmarks: trees built by joining
// neighbouring lineages, ultrametric (coalescent waits) or with random lengths, optionally with
// zero lengths, polytomies and single-child clades; and caterpillars.
#pragma once

#include <cstddef>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace heartwood::testing {

struct tree_shape {
  bool ultrametric = false;   // coalescent waits, all tips at height 0; otherwise random lengths
  double zero_length = 0.0;   // chance that an edge has length 0
  double polytomy = 0.0;      // chance that a clade joins three lineages instead of two
  double single_child = 0.0;  // chance that a clade is wrapped in a clade of its own
};

namespace random_newick_detail {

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
  for (int i = 0; i < tips; ++i) {
    lineages.push_back(std::string("t").append(std::to_string(i)));
    heights.push_back(0.0);
  }
  double now = 0.0;
  auto edge = [&](std::size_t at) {
    if (unit(random) < shape.zero_length) return random_newick_detail::length_text(0.0);
    return random_newick_detail::length_text(shape.ultrametric ? now - heights[at] : 0.05 + 2.0 * unit(random));
  };
  while (lineages.size() > 1) {
    const double k = static_cast<double>(lineages.size());
    now += shape.ultrametric ? std::exponential_distribution<double>(k * (k - 1.0) / 2.0)(random) : 1.0;
    const std::size_t joined = lineages.size() > 2 && unit(random) < shape.polytomy ? 3 : 2;
    const std::size_t first = random() % (lineages.size() - joined + 1);
    std::string clade = "(";
    for (std::size_t j = 0; j < joined; ++j) {
      if (j > 0) clade += ',';
      clade += lineages[first + j];
      clade += edge(first + j);
    }
    clade += ')';
    if (unit(random) < shape.single_child) {
      std::string wrapped = "(";
      wrapped += clade;
      wrapped += random_newick_detail::length_text(shape.ultrametric ? 0.0 : unit(random));
      wrapped += ')';
      clade = wrapped;
    }
    lineages[first] = clade;
    heights[first] = now;
    lineages.erase(lineages.begin() + static_cast<long>(first) + 1, lineages.begin() + static_cast<long>(first + joined));
    heights.erase(heights.begin() + static_cast<long>(first) + 1, heights.begin() + static_cast<long>(first + joined));
  }
  std::string text = "(";
  text += lineages.front();
  text += ");";
  return text;
}

// A caterpillar: every clade holds the one before it and one more tip (the deepest tree of a size).
inline std::string caterpillar_newick(int tips) {
  std::string text(static_cast<std::size_t>(tips - 1), '(');
  text += "t1:0.5,t2:0.25)";
  for (int i = 3; i <= tips; ++i) text += ":0.125,t" + std::to_string(i) + ":1.5)";
  return text + ";";
}

}  // namespace heartwood::testing
