// Phylogenetic distance indices, their random null model, and the lookups and path lengths
// they rest on.
//
// The measures of one list, and pairwise_path_stats of a list where node ids tell the listed
// tips' ancestors apart, work on the listed nodes alone (list_distances: one walk to find them
// and their own paths upwards); the indices and the random maxima, which measure thousands
// of lists, work on a distance_table of the whole tree. Either way each pair distance costs O(1)
// while giving the very sums a walk up the tree gives. The random maxima resolve every tip
// name once (first tip and first node bearing it) and draw tip positions with rand exactly as
// drawing the names would: 5000 x k draws, list after list, name after name.
#include "comparative/distance_indices.h"

#include "comparative/distance_table.h"
#include "engine/error_reporting.h"
#include "engine/phylogeny/tree_queries.h"
#include "engine/platform/console.h"
#include "engine/platform/crt_rand.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

namespace heartwood {
namespace {

using node_type = node_tree::node_type;

constexpr int random_list_count = 5000;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

[[noreturn]] void fail(const std::string& message) { run_time_error(message.c_str()); }

// find_tips over the tree's tips, as table indices. A name no tip bears ends the engine
// through find_tips, which reports it. The resolved nodes of a list and the focal node take
// part in many pairs: their upward sums are kept.
std::vector<int> resolve_tips(distance_table& table, const node_tree& t, const name_list& names) {
  std::vector<int> found;
  found.reserve(names.size());
  for (const std::string& name : names) {
    const int tip = table.first_tip_named(name);
    if (tip < 0) {
      find_tips(tip_iterators(t), names);
      run_time_error("check file & species list...");
    }
    found.push_back(tip);
    table.keep_upward_sums(tip);
  }
  return found;
}

std::vector<int> resolve_nodes(distance_table& table, const name_list& names) {
  std::vector<int> found;
  found.reserve(names.size());
  for (const std::string& name : names) {
    found.push_back(table.find_node(name));
    table.keep_upward_sums(found.back());
  }
  return found;
}

int focal_node(distance_table& table, const std::string& focal) {
  const int f = table.find_node(focal);
  table.keep_upward_sums(f);
  return f;
}

template <class Distances>
double mean_pairwise(const Distances& table, const std::vector<int>& tips) {
  const std::int64_t k = static_cast<std::int64_t>(tips.size());
  const double pairs = static_cast<double>(k * (k - 1) / 2);
  double sum = 0.0;
  for (std::size_t i = 0; i < tips.size(); ++i)
    for (std::size_t j = i + 1; j < tips.size(); ++j) sum += table.pair_distance(tips[i], tips[j]);
  return sum / pairs;
}

// `distances` is scratch room for the k x k distances of a list of up to 1024 names, so that
// each pair is worked out once (a pair distance does not depend on the order of the two
// nodes); longer lists work each distance out as it is needed.
template <class Distances>
double mean_nearest_taxon(const Distances& table, const std::vector<int>& nodes, std::vector<double>& distances) {
  const std::size_t k = nodes.size();
  const bool stored = k <= 1024;
  if (stored) {
    distances.resize(k * k);
    for (std::size_t i = 0; i < k; ++i)
      for (std::size_t j = i + 1; j < k; ++j)
        distances[i * k + j] = distances[j * k + i] = table.pair_distance(nodes[i], nodes[j]);
  }
  double sum = 0.0;
  for (std::size_t i = 0; i < k; ++i) {
    double nearest = i == 0 ? 1e10 : 1e6;
    for (std::size_t j = 0; j < k; ++j) {
      if (j == i) continue;
      const double d = stored ? distances[i * k + j] : table.pair_distance(nodes[i], nodes[j]);
      if (d < nearest) nearest = d;
    }
    sum += nearest;
  }
  return sum / static_cast<double>(k);
}

template <class Distances>
double mean_to_focal(const Distances& table, int focal, const std::vector<int>& tips) {
  double sum = 0.0;
  for (int tip : tips) sum += table.pair_distance(focal, tip);
  return sum / static_cast<double>(tips.size());
}

template <class Distances>
double nearest_to_focal(const Distances& table, int focal, const std::vector<int>& nodes) {
  double nearest = 1e17;
  for (int node : nodes) {
    const double d = table.pair_distance(focal, node);
    if (d < nearest) nearest = d;
  }
  return nearest;
}

// The listed names (each looked up as `what`) and the focal name, when there is one, found in one
// walk with their paths upwards; a name that nothing answers ends the engine as find_tips does.
list_distances look_up_listed(const node_tree& t, const name_list& names, list_distances::kind what,
                              const std::string* focal) {
  std::vector<list_distances::lookup> lookups;
  for (const std::string& name : names) lookups.push_back({name, what});
  if (focal != nullptr) lookups.push_back({*focal, list_distances::kind::first_node});
  list_distances paths(t, lookups);
  for (int p : paths.picked())
    if (p < 0) {
      find_tips(tip_iterators(t), names);
      run_time_error("check file & species list...");
    }
  return paths;
}

// One list's measure without the table of the whole tree: the listed names (as tips when
// `as_tips`, as nodes otherwise) and the focal name, when there is one, are looked up in one
// walk and their distances worked out from their own paths. `measure` gets the distances, the
// picked list and the picked focal node. A tip name that no tip bears ends the engine as
// find_tips does. When the list is too long or its paths too deep for that, the table serves.
template <class Measure>
double measure_one_list(const node_tree& t, const name_list& names, bool as_tips, const std::string* focal,
                        Measure measure) {
  using kind = list_distances::kind;
  if (!t.empty() && names.size() + 1 <= list_distances::most_lookups) {
    const list_distances paths = look_up_listed(t, names, as_tips ? kind::first_tip : kind::first_node, focal);
    const std::vector<int>& picked = paths.picked();
    if (paths.fits()) {
      const std::vector<int> listed(picked.begin(), picked.begin() + static_cast<long>(names.size()));
      return measure(paths, listed, focal != nullptr ? picked.back() : -1);
    }
  }
  distance_table table(t);
  const std::vector<int> listed = as_tips ? resolve_tips(table, t, names) : resolve_nodes(table, names);
  return measure(table, listed, focal != nullptr ? focal_node(table, *focal) : -1);
}

// What the random lists are made of: for each tip in pre-order (the list sample_names draws
// from), the first tip and the first node bearing its name.
struct random_pool {
  std::vector<int> first_tip;
  std::vector<int> first_node;
};

random_pool make_pool(distance_table& table, const char* routine) {
  const std::vector<int>& tips = table.tips();
  if (tips.empty()) fail(std::string(routine) + ": the tree has no tips to draw random lists from");
  random_pool pool;
  for (int tip : tips) {
    pool.first_tip.push_back(table.first_tip_named(table.name(tip)));
    pool.first_node.push_back(table.find_node(table.name(tip)));
  }
  return pool;
}

// The largest measure over the random lists: each list draws k tip positions, rand() % the
// number of tips, and measure(positions) gives its value, which replaces the maximum (from 0)
// only when strictly larger.
template <class Measure>
double random_maximum(std::size_t tip_total, std::size_t k, Measure measure) {
  const int size = static_cast<int>(tip_total);
  std::vector<int> drawn(k);
  double maximum = 0.0;
  for (int list = 0; list < random_list_count; ++list) {
    for (int& position : drawn) position = crt_rand() % size;
    const double value = measure(drawn);
    if (value > maximum) maximum = value;
  }
  return maximum;
}

double random_max_pairwise(distance_table& table, std::size_t k) {
  const random_pool pool = make_pool(table, "max_random_mean_pairwise_distance");
  for (int tip : pool.first_tip) table.keep_upward_sums(tip);
  std::vector<int> tips(k);
  return random_maximum(pool.first_tip.size(), k, [&](const std::vector<int>& drawn) {
    for (std::size_t i = 0; i < k; ++i) tips[i] = pool.first_tip[at(drawn[i])];
    return mean_pairwise(table, tips);
  });
}

double random_max_nearest_taxon(distance_table& table, std::size_t k) {
  const random_pool pool = make_pool(table, "max_random_mean_nearest_taxon_distance");
  for (int node : pool.first_node) table.keep_upward_sums(node);
  std::vector<int> nodes(k);
  std::vector<double> distances;
  return random_maximum(pool.first_node.size(), k, [&](const std::vector<int>& drawn) {
    for (std::size_t i = 0; i < k; ++i) nodes[i] = pool.first_node[at(drawn[i])];
    return mean_nearest_taxon(table, nodes, distances);
  });
}

// The focal distance of each tip position is the same in every list: worked out once.
double random_max_to_focal(distance_table& table, std::size_t k, const std::string& focal) {
  const random_pool pool = make_pool(table, "max_random_mean_distance_to_focal");
  const int f = focal_node(table, focal);
  std::vector<double> to_focal;
  for (int tip : pool.first_tip) to_focal.push_back(table.pair_distance(f, tip));
  return random_maximum(pool.first_tip.size(), k, [&](const std::vector<int>& drawn) {
    double sum = 0.0;
    for (int position : drawn) sum += to_focal[at(position)];
    return sum / static_cast<double>(k);
  });
}

double random_max_nearest_to_focal(distance_table& table, std::size_t k, const std::string& focal) {
  const random_pool pool = make_pool(table, "max_random_nearest_distance_to_focal");
  const int f = focal_node(table, focal);
  std::vector<double> to_focal;
  for (int node : pool.first_node) to_focal.push_back(table.pair_distance(f, node));
  return random_maximum(pool.first_node.size(), k, [&](const std::vector<int>& drawn) {
    double nearest = 1e17;
    for (int position : drawn)
      if (to_focal[at(position)] < nearest) nearest = to_focal[at(position)];
    return nearest;
  });
}

node_type* last_tip_named(const node_tree& t, const std::string& name, const char* routine) {
  node_type* found = nullptr;
  for (node_type* x = t.first_in_preorder(); x != t.head_node(); x = node_tree::next_in_preorder(x))
    if (!x->data.is_internal && x->data.name == name) found = x;
  if (found == nullptr) fail(std::string(routine) + ": no tip is named " + name);
  return found;
}

}  // namespace

preorder_iterator find_node(const node_tree& t, std::string name) {
  for (node_type* x = t.first_in_preorder(); x != t.head_node(); x = node_tree::next_in_preorder(x))
    if (x->data.name == name) return preorder_iterator(x);
  return t.begin();
}

preorder_iterator common_ancestor(const node_tree& t, std::string a, std::string b) {
  node_type* const x = last_tip_named(t, a, "common_ancestor");
  node_type* const y = last_tip_named(t, b, "common_ancestor");
  return preorder_iterator(common_ancestor_by_id(t, x, y));
}

double path_to_common_ancestor(const node_tree& t, std::string a, std::string b, bool look_up) {
  if (!look_up) run_time_error("path_to_common_ancestor: without look_up there are no taxa to start from");
  node_type* const x = last_tip_named(t, a, "path_to_common_ancestor");
  node_type* const y = last_tip_named(t, b, "path_to_common_ancestor");
  return path_to_common_ancestor_by_id(t, x, y);
}

double path_length_up(const node_tree& t, preorder_iterator node, preorder_iterator stop) {
  double sum = 0.0;
  for (node_type* x = node.node; x != stop.node && x != nullptr && x != t.head_node(); x = x->parent)
    sum += x->data.branch_length;
  return sum;
}

preorder_iterator lowest_common_ancestor(const node_tree& t, preorder_iterator a, preorder_iterator b) {
  node_type* const root = t.first_in_preorder();
  std::unordered_set<node_type*> b_side;
  for (node_type* y = b.node; y != root && y != nullptr; y = y->parent) b_side.insert(y);
  for (node_type* x = a.node; x != root && x != nullptr; x = x->parent)
    if (b_side.count(x) != 0) return preorder_iterator(x);
  return preorder_iterator(root);
}

double pair_distance(const node_tree& t, preorder_iterator a, preorder_iterator b) {
  const preorder_iterator m = lowest_common_ancestor(t, a, b);
  return (path_length_up(t, a, m) + path_length_up(t, b, m)) / 2;
}

name_list sample_names(name_list names, int k) {
  if (k > 0 && names.empty()) run_time_error("sample_names: there are no names to draw from");
  name_list drawn;
  const int size = static_cast<int>(names.size());
  for (int i = 0; i < k; ++i) drawn.push_back(names[at(crt_rand() % size)]);
  return drawn;
}

double mean_pairwise_distance(const node_tree& t, name_list names) {
  return measure_one_list(t, names, true, nullptr, [](const auto& distances, const std::vector<int>& tips, int) {
    return mean_pairwise(distances, tips);
  });
}

double mean_nearest_taxon_distance(const node_tree& t, name_list names) {
  return measure_one_list(t, names, false, nullptr, [](const auto& distances, const std::vector<int>& nodes, int) {
    std::vector<double> scratch;
    return mean_nearest_taxon(distances, nodes, scratch);
  });
}

double mean_distance_to_focal(const node_tree& t, name_list names, std::string focal) {
  return measure_one_list(t, names, true, &focal, [](const auto& distances, const std::vector<int>& tips, int f) {
    return mean_to_focal(distances, f, tips);
  });
}

double nearest_distance_to_focal(const node_tree& t, name_list names, std::string focal) {
  return measure_one_list(t, names, false, &focal, [](const auto& distances, const std::vector<int>& nodes, int f) {
    return nearest_to_focal(distances, f, nodes);
  });
}

double max_random_mean_pairwise_distance(const node_tree& t, name_list names) {
  distance_table table(t);
  return random_max_pairwise(table, names.size());
}

double max_random_mean_nearest_taxon_distance(const node_tree& t, name_list names) {
  distance_table table(t);
  return random_max_nearest_taxon(table, names.size());
}

double max_random_mean_distance_to_focal(const node_tree& t, name_list names, std::string focal) {
  distance_table table(t);
  return random_max_to_focal(table, names.size(), focal);
}

double max_random_nearest_distance_to_focal(const node_tree& t, name_list names, std::string focal) {
  distance_table table(t);
  return random_max_nearest_to_focal(table, names.size(), focal);
}

namespace {

// The mean and variance of path(i, j) over the n x (n - 1) ordered pairs of the n taxa, and
// their report line.
template <class PathLength>
path_stats report_path_stats(std::size_t taxa, PathLength path) {
  double sum = 0.0;
  double squares = 0.0;
  for (std::size_t i = 0; i < taxa; ++i)
    for (std::size_t j = 0; j < taxa; ++j) {
      if (i == j) continue;
      const double d = path(i, j);
      sum += d;
      squares += d * d;
    }
  const double n = static_cast<double>(taxa);
  const double pairs = (n - 1) * n;
  path_stats stats;
  stats.mean = sum * (1 / pairs);
  stats.variance = squares / pairs - stats.mean * stats.mean;
  report_stream() << n << " " << stats.mean << " " << stats.variance << std::endl;
  return stats;
}

// pairwise_path_stats of a list from the listed tips' own paths, when matching ids finds the
// same common ancestors as identity does on them (as on a parsed tree); nothing otherwise. Each
// name stands for the last tip bearing it, as the path routine looks it up again by name; a name
// that no tip bears ends the engine as find_tips does.
std::optional<path_stats> path_stats_of_one_list(const node_tree& t, const name_list& names) {
  if (t.empty() || names.size() < 2 || names.size() > list_distances::most_lookups) return std::nullopt;
  const list_distances paths = look_up_listed(t, names, list_distances::kind::last_tip, nullptr);
  const std::vector<int>& tip = paths.picked();
  if (!paths.fits() || !paths.ids_tell_apart()) return std::nullopt;
  return report_path_stats(tip.size(), [&](std::size_t i, std::size_t j) {
    return tip[i] == tip[j] ? paths.node(tip[i])->data.branch_length / 2
                            : paths.path_up_to_common_ancestor(tip[i], tip[j]);
  });
}

}  // namespace

path_stats phylogeny::pairwise_path_stats(bool all_tips, name_list names) const {
  if (!all_tips)
    if (const std::optional<path_stats> stats = path_stats_of_one_list(*this, names)) return *stats;
  distance_table table(*this);
  const std::vector<int> taxa = all_tips ? table.tips() : resolve_tips(table, *this, names);
  const double n = static_cast<double>(taxa.size());
  std::ostream& out = report_stream();
  if (taxa.size() < 2) {
    out << n << " " << 0 << " " << 0 << std::endl;
    return {0.0, 0.0};
  }
  // Each taxon is looked up again by its name, which finds the last tip bearing it.
  std::vector<int> tip;
  tip.reserve(taxa.size());
  for (int taxon : taxa) {
    tip.push_back(table.last_tip_named(table.name(taxon)));
    table.keep_upward_sums(tip.back());
  }
  return report_path_stats(tip.size(), [&](std::size_t i, std::size_t j) {
    return table.path_to_common_ancestor(tip[i], tip[j]);
  });
}

double phylogeny::mean_pairwise_distance_index(name_list names) const {
  distance_table table(*this);
  const double observed = mean_pairwise(table, resolve_tips(table, *this, names));
  return 1 - observed / random_max_pairwise(table, names.size());
}

double phylogeny::mean_nearest_taxon_distance_index(name_list names) const {
  distance_table table(*this);
  std::vector<double> distances;
  const double observed = mean_nearest_taxon(table, resolve_nodes(table, names), distances);
  return 1 - observed / random_max_nearest_taxon(table, names.size());
}

double phylogeny::focal_mean_distance_index(name_list names, std::string focal, bool use_random_null) const {
  if (!use_random_null) return heartwood::mean_distance_to_focal(*this, names, focal) / max_root_to_tip_length();
  distance_table table(*this);
  const std::vector<int> tips = resolve_tips(table, *this, names);
  const double observed = mean_to_focal(table, focal_node(table, focal), tips);
  return 1 - observed / random_max_to_focal(table, names.size(), focal);
}

double phylogeny::focal_nearest_distance_index(name_list names, std::string focal, bool use_random_null) const {
  if (!use_random_null) return heartwood::nearest_distance_to_focal(*this, names, focal) / max_root_to_tip_length();
  distance_table table(*this);
  const double observed = nearest_to_focal(table, focal_node(table, focal), resolve_nodes(table, names));
  return 1 - observed / random_max_nearest_to_focal(table, names.size(), focal);
}

phylogeny phylogeny::numbered_tree(int) const { return phylogeny(); }

}  // namespace heartwood
