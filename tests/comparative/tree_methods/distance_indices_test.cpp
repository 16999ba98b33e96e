// Distance indices: the worked distances and means on ((a:1,b:2):1,(c:1,d:1):2);, the report
// line of pairwise_path_stats, the fatal lookups, the random maxima drawn as the first numbers
// of a process, and agreement with the step-by-step versions (results and rand draws) on
// random trees, duplicate names and duplicate ids included.
#include "comparative/distance_indices.h"
#include "comparative/distance_table.h"
#include "comparative/tree_resolution.h"
#include "engine/platform/console.h"
#include "engine/platform/crt_rand.h"
#include "console_text.h"
#include "process_runner.h"
#include "random_trees.h"
#include "reference_methods.h"
#include "tree_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

namespace heartwood {
namespace {

using testing::parse;
namespace ref = testing::reference;

const char* const worked_tree = "((a:1,b:2):1,(c:1,d:1):2);";

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string run_time_error_text(const std::string& message) { return testing::fatal_text(message); }

TEST(distance_indices, pair_distances_and_lookups) {
  const phylogeny t = parse(worked_tree);
  const struct {
    const char *a, *b;
    double distance;
  } pairs[] = {
      {"a", "b", 1.5}, {"a", "c", 2.5}, {"a", "d", 2.5}, {"b", "c", 3}, {"b", "d", 3},
      {"c", "d", 1},   {"a", "a", 0},   {"d", "b", 3},   {"a", "node", 1}, {"z", "c", 1.5},
  };
  for (const auto& p : pairs)
    EXPECT_EQ(pair_distance(t, find_node(t, p.a), find_node(t, p.b)), p.distance) << p.a << "-" << p.b;

  // find_node: internal nodes too, and the root for an absent name.
  EXPECT_EQ(find_node(t, "node"), t.begin());
  EXPECT_EQ(find_node(t, "z"), t.begin());
  EXPECT_EQ(find_node(t, "c")->id, 5);
  const preorder_iterator a = find_node(t, "a"), b = find_node(t, "b"), c = find_node(t, "c");
  EXPECT_EQ(lowest_common_ancestor(t, a, b), t.parent_of(a));
  EXPECT_EQ(lowest_common_ancestor(t, a, c), t.begin());
  EXPECT_EQ(lowest_common_ancestor(t, t.parent_of(a), b), t.parent_of(a));
  EXPECT_EQ(path_length_up(t, c, t.begin()), 3);
  EXPECT_EQ(path_length_up(t, c, c), 0);
  // A stop that is not above the node: the walk ends at the top of the tree.
  EXPECT_EQ(path_length_up(t, c, a), 3);
}

TEST(distance_indices, means_nearest_distances_and_focal_indices) {
  const phylogeny t = parse(worked_tree);
  const name_list all = {"a", "b", "c", "d"};
  EXPECT_EQ(mean_pairwise_distance(t, all), 2.25);
  EXPECT_EQ(mean_nearest_taxon_distance(t, all), 1.25);
  EXPECT_EQ(mean_distance_to_focal(t, {"b", "c", "d"}, "a"), 6.5 / 3);
  EXPECT_EQ(nearest_distance_to_focal(t, {"b", "c", "d"}, "a"), 1.5);
  EXPECT_EQ(t.max_root_to_tip_length(), 3);
  EXPECT_EQ(t.focal_mean_distance_index({"b", "c", "d"}, "a", false), 6.5 / 3 / 3);
  EXPECT_DOUBLE_EQ(t.focal_mean_distance_index({"b", "c", "d"}, "a", false), 0.72222222222222222);
  EXPECT_EQ(t.focal_nearest_distance_index({"b", "c", "d"}, "a", false), 0.5);
  // A focal species in the list adds a 0; a focal name no node bears measures from the root.
  EXPECT_EQ(mean_distance_to_focal(t, all, "a"), 1.625);
  EXPECT_EQ(nearest_distance_to_focal(t, all, "a"), 0);
  EXPECT_EQ(nearest_distance_to_focal(t, {"b", "c"}, "z"), 1.5);
  // The same name twice: a pair at distance 0.
  EXPECT_EQ(mean_pairwise_distance(t, {"a", "a"}), 0);
  // Names that find_node resolves to internal nodes or to the root.
  EXPECT_EQ(mean_nearest_taxon_distance(t, {"node", "z", "d"}), (0 + 0 + 1.5) / 3);
}

// The value rand gives after `draws` numbers have been drawn in a fresh process.
int value_after(int draws) {
  crt_rand_reset();
  for (int i = 0; i < draws; ++i) crt_rand();
  return crt_rand();
}

TEST(distance_indices, one_name_and_no_names) {
  const phylogeny t = parse(worked_tree);
  EXPECT_TRUE(std::isnan(mean_pairwise_distance(t, {"a"})));
  EXPECT_TRUE(std::isnan(mean_pairwise_distance(t, {})));
  EXPECT_EQ(mean_nearest_taxon_distance(t, {"a"}), 1e10);
  EXPECT_TRUE(std::isnan(mean_nearest_taxon_distance(t, {})));
  EXPECT_EQ(nearest_distance_to_focal(t, {}, "a"), 1e17);

  // Every random list of one name is not a number and never replaces the maximum 0, so the
  // index is not a number; the nearest-taxon maximum is 1e10 and its index 0. Each maximum
  // draws 5000 names.
  const int after_one_list = value_after(5000);
  crt_rand_reset();
  EXPECT_EQ(max_random_mean_pairwise_distance(t, {"a"}), 0);
  EXPECT_EQ(crt_rand(), after_one_list);
  crt_rand_reset();
  EXPECT_TRUE(std::isnan(t.mean_pairwise_distance_index({"a"})));
  EXPECT_EQ(crt_rand(), after_one_list);
  crt_rand_reset();
  EXPECT_EQ(max_random_mean_nearest_taxon_distance(t, {"a"}), 1e10);
  EXPECT_EQ(t.mean_nearest_taxon_distance_index({"a"}), 0);
  // Lists of no names draw nothing.
  crt_rand_reset();
  EXPECT_EQ(max_random_mean_pairwise_distance(t, {}), 0);
  EXPECT_EQ(max_random_nearest_distance_to_focal(t, {}, "a"), 1e17);
  EXPECT_EQ(crt_rand(), 41);
}

TEST(distance_indices, numbered_tree_is_empty) {
  EXPECT_EQ(parse(worked_tree).numbered_tree(5).to_newick(true), "();");
  EXPECT_EQ(phylogeny().numbered_tree(-1).node_count(), 0);
}

TEST(distance_indices, later_names_capped_at_a_million) {
  const phylogeny t = parse("(a:3000000,b:3000000);");
  // The first name's nearest distance starts at 1e10, the second's at 1e6.
  EXPECT_EQ(mean_nearest_taxon_distance(t, {"a", "b"}), (3e6 + 1e6) / 2);
}

TEST(distance_indices, common_ancestors_and_paths) {
  const phylogeny t = parse(worked_tree);
  EXPECT_EQ(path_to_common_ancestor(t, "a", "c", true), 2);
  EXPECT_EQ(path_to_common_ancestor(t, "c", "a", true), 3);
  EXPECT_EQ(path_to_common_ancestor(t, "a", "a", true), 0.5);
  EXPECT_EQ(path_to_common_ancestor(t, "c", "d", true), 1);
  EXPECT_EQ(common_ancestor(t, "a", "b"), t.parent_of(find_node(t, "a")));
  EXPECT_EQ(common_ancestor(t, "a", "d"), t.begin());
  // A name borne by two tips stands for the last of them.
  const phylogeny twice = parse("((x:1,y:1):1,(x:2,z:1):1);");
  EXPECT_EQ(path_to_common_ancestor(twice, "x", "y", true), 3);
  EXPECT_EQ(path_to_common_ancestor(twice, "x", "z", true), 2);
  EXPECT_EQ(path_to_common_ancestor(twice, "x", "x", true), 1);
}

TEST(distance_indices, common_ancestors_match_ids_not_nodes) {
  // (((a,b)X,c)Y,d) with X given id 0: a's side stops matching at X, whose id 0 meets the
  // root's on c's side, so the path from a runs up to the root instead of to Y. The pair
  // distance goes by the nodes themselves.
  phylogeny t = parse("(((a:1,b:1):2,c:4):8,d:16);");
  const preorder_iterator x(t.parent_of(find_node(t, "a")));
  x->id = 0;
  EXPECT_EQ(common_ancestor(t, "a", "c"), t.begin());
  EXPECT_EQ(path_to_common_ancestor(t, "a", "c", true), 11);
  EXPECT_EQ(common_ancestor(t, "a", "b"), x);
  EXPECT_EQ(path_to_common_ancestor(t, "a", "b", true), 1);
  EXPECT_EQ(pair_distance(t, find_node(t, "a"), find_node(t, "c")), 3.5);
  EXPECT_EQ(ref::path_to_ancestor(t, "a", "c"), 11);
}

TEST(distance_indices, random_lists_reach_only_the_first_32768_tips) {
  // rand() % 40000 never passes 32767: the tips beyond, far from t0, are never drawn.
  std::string text = "(";
  for (int i = 0; i < 40000; ++i) text += (i > 0 ? ",t" : "t") + std::to_string(i) + (i < 32768 ? ":1" : ":99");
  const phylogeny t = parse(text + ");");
  crt_rand_reset();
  EXPECT_EQ(max_random_mean_distance_to_focal(t, {"x"}, "t0"), 1);
  EXPECT_EQ(max_random_mean_pairwise_distance(t, {"x", "y"}), 1);
  EXPECT_EQ(pair_distance(t, find_node(t, "t0"), find_node(t, "t39999")), 50);
}

TEST(distance_indices, pairwise_path_stats_report_lines) {
  const struct {
    bool all_tips;
    name_list names;
    int precision;
    const char* line;
    double mean, variance;
  } cases[] = {
      {true, {}, 6, "4 2.25 0.6875\r\n", 2.25, 0.6875},
      {false, {"a", "b"}, 6, "2 1.5 0.25\r\n", 1.5, 0.25},
      {false, {"a", "b", "c", "d"}, 3, "4 2.25 0.688\r\n", 2.25, 0.6875},
      {false, {}, 6, "0 0 0\r\n", 0, 0},
      {false, {"c"}, 6, "1 0 0\r\n", 0, 0},
  };
  for (const auto& c : cases) {
    const auto result = testing::run_in_child([&] {
      report_stream().precision(c.precision);
      const path_stats stats = parse(worked_tree).pairwise_path_stats(c.all_tips, c.names);
      report_stream() << (stats.mean == c.mean && stats.variance == c.variance ? "returned" : "other values") << std::endl;
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string(c.line) + "returned\r\n");
    EXPECT_EQ(result.err, "");
  }
}

TEST(distance_indices, fatal_lookups) {
  const phylogeny t = parse(worked_tree);
  const std::string not_on_tree = run_time_error_text("check file & species list...");
  const struct {
    const char* what;
    std::function<void()> run;
    std::string out, err;
  } cases[] = {
      {"mean_pairwise_distance", [&] { mean_pairwise_distance(t, {"a", "zz", "yy"}); }, "zz not on tree!!!\r\n", not_on_tree},
      {"mean_distance_to_focal", [&] { mean_distance_to_focal(t, {"a", "y"}, "a"); }, "y not on tree!!!\r\n", not_on_tree},
      {"pairwise_path_stats", [&] { t.pairwise_path_stats(false, {"q"}); }, "q not on tree!!!\r\n", not_on_tree},
      {"index before any draw", [&] { t.mean_pairwise_distance_index({"zz"}); }, "zz not on tree!!!\r\n", not_on_tree},
      {"focal index", [&] { t.focal_mean_distance_index({"b", "zz"}, "a", false); }, "zz not on tree!!!\r\n", not_on_tree},
      {"common_ancestor", [&] { common_ancestor(t, "a", "zz"); }, "",
       run_time_error_text("common_ancestor: no tip is named zz")},
      {"common_ancestor of an internal name", [&] { common_ancestor(t, "node", "a"); }, "",
       run_time_error_text("common_ancestor: no tip is named node")},
      {"path_to_common_ancestor", [&] { path_to_common_ancestor(t, "zz", "a", true); }, "",
       run_time_error_text("path_to_common_ancestor: no tip is named zz")},
      {"path_to_common_ancestor without look_up", [&] { path_to_common_ancestor(t, "a", "b", false); }, "",
       run_time_error_text("path_to_common_ancestor: without look_up there are no taxa to start from")},
      {"sample_names", [] { sample_names({}, 1); }, "", run_time_error_text("sample_names: there are no names to draw from")},
      {"max_random_mean_pairwise_distance", [] { max_random_mean_pairwise_distance(phylogeny(), {"a"}); }, "",
       run_time_error_text("max_random_mean_pairwise_distance: the tree has no tips to draw random lists from")},
      {"max_random_mean_nearest_taxon_distance", [] { max_random_mean_nearest_taxon_distance(phylogeny(), {}); }, "",
       run_time_error_text("max_random_mean_nearest_taxon_distance: the tree has no tips to draw random lists from")},
      {"max_random_mean_distance_to_focal", [] { max_random_mean_distance_to_focal(phylogeny(), {"a"}, "a"); }, "",
       run_time_error_text("max_random_mean_distance_to_focal: the tree has no tips to draw random lists from")},
      {"max_random_nearest_distance_to_focal", [] { max_random_nearest_distance_to_focal(phylogeny(), {"a"}, "a"); }, "",
       run_time_error_text("max_random_nearest_distance_to_focal: the tree has no tips to draw random lists from")},
      {"index of a tree without tips", [] { phylogeny().mean_nearest_taxon_distance_index({}); }, "",
       run_time_error_text("max_random_mean_nearest_taxon_distance: the tree has no tips to draw random lists from")},
  };
  for (const auto& c : cases) {
    const auto result = testing::run_in_child(c.run);
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_EQ(result.out, c.out) << c.what;
    EXPECT_EQ(result.err, c.err) << c.what;
  }
}

TEST(distance_indices, sample_names_as_the_first_draws) {
  crt_rand_reset();
  // 41 % 5, 18467 % 5, 6334 % 5, 26500 % 5.
  EXPECT_EQ(sample_names({"a", "b", "c", "d", "e"}, 4), (name_list{"b", "c", "e", "a"}));
  crt_rand_reset();
  EXPECT_EQ(sample_names({"a"}, 0), name_list{});
  EXPECT_EQ(sample_names({}, 0), name_list{});
  EXPECT_EQ(sample_names({"a"}, -2), name_list{});
  EXPECT_EQ(crt_rand(), 41);
}

// Each measure's random maximum and index, computed by the library and step by step, from the
// same start of rand: equal to the bit, and leaving rand at the same place.
void expect_random_maxima_agree(const phylogeny& t, const name_list& names, const std::string& focal) {
  const auto both = [&](const char* what, const std::function<double()>& library, const std::function<double()>& step) {
    crt_rand_reset();
    const double expected = step();
    const int expected_next = crt_rand();
    crt_rand_reset();
    const double got = library();
    EXPECT_TRUE(same_bits(got, expected)) << what << ": " << got << " against " << expected;
    EXPECT_EQ(crt_rand(), expected_next) << what;
  };
  const int k = static_cast<int>(names.size());
  both("pairwise", [&] { return max_random_mean_pairwise_distance(t, names); },
       [&] { return ref::random_maximum(t, k, [&](const name_list& l) { return ref::mean_pairwise(t, l); }); });
  both("nearest taxon", [&] { return max_random_mean_nearest_taxon_distance(t, names); },
       [&] { return ref::random_maximum(t, k, [&](const name_list& l) { return ref::mean_nearest_taxon(t, l); }); });
  both("to focal", [&] { return max_random_mean_distance_to_focal(t, names, focal); },
       [&] { return ref::random_maximum(t, k, [&](const name_list& l) { return ref::mean_to_focal(t, l, focal); }); });
  both("nearest to focal", [&] { return max_random_nearest_distance_to_focal(t, names, focal); },
       [&] { return ref::random_maximum(t, k, [&](const name_list& l) { return ref::nearest_to_focal(t, l, focal); }); });
  both("pairwise index", [&] { return t.mean_pairwise_distance_index(names); }, [&] {
    const double observed = ref::mean_pairwise(t, names);
    return 1 - observed / ref::random_maximum(t, k, [&](const name_list& l) { return ref::mean_pairwise(t, l); });
  });
  both("nearest taxon index", [&] { return t.mean_nearest_taxon_distance_index(names); }, [&] {
    const double observed = ref::mean_nearest_taxon(t, names);
    return 1 - observed / ref::random_maximum(t, k, [&](const name_list& l) { return ref::mean_nearest_taxon(t, l); });
  });
  both("focal mean index", [&] { return t.focal_mean_distance_index(names, focal, true); }, [&] {
    const double observed = ref::mean_to_focal(t, names, focal);
    return 1 - observed / ref::random_maximum(t, k, [&](const name_list& l) { return ref::mean_to_focal(t, l, focal); });
  });
  both("focal nearest index", [&] { return t.focal_nearest_distance_index(names, focal, true); }, [&] {
    const double observed = ref::nearest_to_focal(t, names, focal);
    return 1 - observed / ref::random_maximum(t, k, [&](const name_list& l) { return ref::nearest_to_focal(t, l, focal); });
  });
  both("focal indices without the null model", [&] {
    return t.focal_mean_distance_index(names, focal, false) + t.focal_nearest_distance_index(names, focal, false);
  }, [&] {
    return ref::mean_to_focal(t, names, focal) / t.max_root_to_tip_length() +
           ref::nearest_to_focal(t, names, focal) / t.max_root_to_tip_length();
  });
}

TEST(distance_indices, random_maxima_on_the_worked_tree) {
  const phylogeny t = parse(worked_tree);
  expect_random_maxima_agree(t, {"a", "b", "c"}, "a");
  expect_random_maxima_agree(t, {"c", "d"}, "z");
}

TEST(distance_indices, random_maxima_agree_with_step_by_step_versions) {
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    testing::random_tree_shape shape;
    shape.tips = 6 + static_cast<int>(seed * 2);
    shape.max_children = seed % 2 == 0 ? 3 : 2;
    shape.chain_chance = seed % 3 == 0 ? 0.3 : 0.0;
    shape.name_pool = seed % 2 == 0 ? shape.tips / 2 : 0;  // names borne by several tips
    phylogeny t = testing::random_phylogeny(seed, shape);
    // Lengths of six significant digits read in single precision, whose sums are exact, or the
    // generator's doubles, whose sums round.
    if (seed % 2 == 0) t = parse(t.to_newick(true));
    // A tip named like the internal nodes: find_node then finds the root for it.
    tip_iterators(t)[1]->name = "node";
    const name_list tips = t.tip_names();
    SCOPED_TRACE(t.to_newick(true));
    expect_random_maxima_agree(t, {tips[0], tips[2], tips[1], tips[0]}, tips[4]);
  }
}

TEST(distance_indices, measures_and_path_stats_agree_with_step_by_step_versions) {
  // pairwise_path_stats writes its line on the report stream, so each comparison runs in a
  // child process, which reports any difference on standard error.
  const auto result = testing::run_in_child([] {
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
      testing::random_tree_shape shape;
      shape.tips = 2 + static_cast<int>(seed % 29);
      shape.max_children = seed % 3 == 0 ? 4 : 2;
      shape.chain_chance = seed % 4 == 0 ? 0.3 : 0.0;
      shape.name_pool = seed % 5 == 0 ? 1 + shape.tips / 2 : 0;
      phylogeny t = testing::random_phylogeny(seed, shape);
      // Lengths of six significant digits read in single precision, whose sums are exact, or
      // the generator's doubles, whose sums round.
      if (seed % 3 == 0) t = parse(t.to_newick(true));
      // Every fourth tree resolved at random: its joining nodes all bear the id 666, so ids no
      // longer tell nodes apart.
      if (seed % 4 == 1) t = t.resolve_polytomies_randomly(0.25);
      const name_list tips = t.tip_names();
      name_list some;
      for (std::size_t i = 0; i < tips.size(); i += 2) some.push_back(tips[i]);
      some.push_back(tips.front());
      const auto check = [&](const char* what, double got, double expected) {
        if (!same_bits(got, expected))
          std::cerr << "seed " << seed << " " << what << ": " << got << " against " << expected << std::endl;
      };
      for (bool all_tips : {true, false}) {
        const path_stats got = t.pairwise_path_stats(all_tips, some);
        const path_stats expected = ref::path_stats_of(t, all_tips, some);
        check("path mean", got.mean, expected.mean);
        check("path variance", got.variance, expected.variance);
      }
      check("pairwise", mean_pairwise_distance(t, some), ref::mean_pairwise(t, some));
      check("nearest taxon", mean_nearest_taxon_distance(t, some), ref::mean_nearest_taxon(t, some));
      check("to focal", mean_distance_to_focal(t, some, tips.back()), ref::mean_to_focal(t, some, tips.back()));
      check("nearest to focal", nearest_distance_to_focal(t, some, "node"), ref::nearest_to_focal(t, some, "node"));
      for (const std::string& a : some)
        for (const std::string& b : some) {
          check("path to common ancestor", path_to_common_ancestor(t, a, b, true), ref::path_to_ancestor(t, a, b));
          check("common ancestor", common_ancestor(t, a, b).node == ref::ancestor_by_id(t, a, b).node, 1);
        }
    }
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

// Names to measure on a tree: every third tip, a repeat, internal names and, for the lookups
// that take any node, a name no node bears (the root stands for it).
name_list names_to_measure(const phylogeny& t, std::uint32_t seed, bool any_node, std::size_t every = 3) {
  const name_list tips = t.tip_names();
  name_list names;
  for (std::size_t i = seed % 3; i < tips.size(); i += every) names.push_back(tips[i]);
  names.push_back(tips[tips.size() / 2]);
  if (any_node) {
    names.push_back("node");
    names.push_back("zz");
  }
  return names;
}

// The measures of one list, worked out from the listed nodes' own paths (or, for a list too long
// for that, from the table of the whole tree), agree bit for bit with the step-by-step versions:
// random shapes, repeated names, lengths whose sums round, a deep caterpillar, a focal name that
// is listed, internal or borne by no node, and a list of over a thousand names.
TEST(distance_indices, one_list_measures_agree_with_step_by_step_versions) {
  std::vector<phylogeny> trees;
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    testing::random_tree_shape shape;
    shape.tips = 3 + static_cast<int>(seed * 13 % 150);
    shape.max_children = seed % 3 == 0 ? 5 : 2;
    shape.chain_chance = seed % 4 == 0 ? 0.3 : 0.0;
    shape.name_pool = seed % 5 == 0 ? 1 + shape.tips / 2 : 0;
    trees.push_back(testing::random_phylogeny(seed, shape));
  }
  std::string caterpillar(2999, '(');
  caterpillar += "t1:0.1,t2:0.7)";
  for (int i = 3; i <= 3000; ++i) caterpillar += ":0.3,t" + std::to_string(i) + ":" + std::to_string(i % 7) + ".1)";
  trees.push_back(parse(caterpillar + ";"));
  testing::random_tree_shape wide;
  wide.tips = 3300;
  wide.max_children = 40;
  trees.push_back(testing::random_phylogeny(99, wide));

  std::uint32_t seed = 0;
  for (const phylogeny& t : trees) {
    ++seed;
    SCOPED_TRACE(seed);
    // The step-by-step versions walk the caterpillar's deep paths pair by pair: a short list.
    const std::size_t every = t.tip_count() == 3000 ? 500 : 3;
    const name_list tips = names_to_measure(t, seed, false, every);
    const name_list nodes = names_to_measure(t, seed, true, every);
    EXPECT_TRUE(same_bits(mean_pairwise_distance(t, tips), ref::mean_pairwise(t, tips)));
    if (nodes.size() < 400) {
      EXPECT_TRUE(same_bits(mean_nearest_taxon_distance(t, nodes), ref::mean_nearest_taxon(t, nodes)));
    }
    for (const std::string& focal : {tips.front(), std::string("node"), std::string("zz")}) {
      EXPECT_TRUE(same_bits(mean_distance_to_focal(t, tips, focal), ref::mean_to_focal(t, tips, focal))) << focal;
      EXPECT_TRUE(same_bits(nearest_distance_to_focal(t, nodes, focal), ref::nearest_to_focal(t, nodes, focal))) << focal;
      EXPECT_TRUE(same_bits(t.focal_mean_distance_index(tips, focal, false),
                            ref::mean_to_focal(t, tips, focal) / t.max_root_to_tip_length()));
      EXPECT_TRUE(same_bits(t.focal_nearest_distance_index(nodes, focal, false),
                            ref::nearest_to_focal(t, nodes, focal) / t.max_root_to_tip_length()));
    }
  }
}

// The distances among listed nodes agree bit for bit with the table of the whole tree, also on
// a tree of several top-level subtrees (whose common ancestor is taken as the root).
TEST(distance_indices, list_distances_agree_with_the_table) {
  std::vector<phylogeny> trees;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    testing::random_tree_shape shape;
    shape.tips = 2 + static_cast<int>(seed * 17 % 90);
    shape.max_children = 2 + static_cast<int>(seed % 4);
    shape.chain_chance = seed % 3 == 0 ? 0.3 : 0.0;
    shape.name_pool = seed % 4 == 0 ? 1 + shape.tips / 3 : 0;
    trees.push_back(testing::random_phylogeny(seed, shape));
  }
  phylogeny forest = parse("((a:1,b:2):1.5,c:0.25);");
  const phylogeny second = parse("((d:1,e:2):3,(f:0.5,g:0.125):0.75);");
  forest.insert(forest.end(), second.begin().node->data);
  for (auto child = second.begin().node->first_child; child != nullptr; child = child->next_sibling)
    forest.add_child_subtree(preorder_iterator(forest.head_node()->prev_sibling), preorder_iterator(child));
  forest.insert(forest.end(), parse("(h:4);").begin().node->first_child->data);
  trees.push_back(forest);

  for (const phylogeny& t : trees) {
    SCOPED_TRACE(t.to_newick(true));
    name_list names = t.tip_names();
    names.push_back("node");
    names.push_back("zz");
    std::vector<list_distances::lookup> lookups;
    using kind = list_distances::kind;
    for (const std::string& name : names) {
      lookups.push_back({name, kind::first_node});
      if (name != "node" && name != "zz") {
        lookups.push_back({name, kind::first_tip});
        lookups.push_back({name, kind::last_tip});
      }
    }
    const list_distances paths(t, lookups);
    ASSERT_TRUE(paths.fits());
    const distance_table table(t);
    std::vector<int> in_table;
    for (const auto& lookup : lookups)
      in_table.push_back(lookup.what == kind::first_tip  ? table.first_tip_named(lookup.name)
                         : lookup.what == kind::last_tip ? table.last_tip_named(lookup.name)
                                                         : table.find_node(lookup.name));
    for (std::size_t a = 0; a < lookups.size(); ++a)
      for (std::size_t b = 0; b < lookups.size(); ++b)
        ASSERT_TRUE(same_bits(paths.pair_distance(paths.picked()[a], paths.picked()[b]),
                              table.pair_distance(in_table[a], in_table[b])))
            << lookups[a].name << " " << lookups[b].name;
  }
}

TEST(distance_indices, deep_caterpillar_without_recursion) {
  constexpr int tips = 200000;
  std::string text(tips - 1, '(');
  text += "t1:1,t2:1)";
  for (int i = 3; i <= tips; ++i) text += ":1,t" + std::to_string(i) + ":1)";
  const phylogeny t = parse(text + ";");
  EXPECT_EQ(mean_pairwise_distance(t, {"t1", "t2", "t" + std::to_string(tips)}), (1 + tips / 2.0 + tips / 2.0) / 3);
  EXPECT_EQ(path_to_common_ancestor(t, "t1", "t3", true), 2);
  EXPECT_EQ(pair_distance(t, find_node(t, "t1"), find_node(t, "t" + std::to_string(tips))), tips / 2.0);
}

}  // namespace
}  // namespace heartwood
