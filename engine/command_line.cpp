// The engine's command line: read the tree, split the taxa, apply the branch-length option to
// the whole tree, keep or remove the listed taxa, and write the result as one Newick line.
#include "engine/command_line.h"

#include "engine/error_reporting.h"
#include "engine/phylogeny/branch_lengths.h"
#include "engine/platform/console.h"
#include "engine/platform/large_pages.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string_view>

namespace heartwood {
namespace {

// Writes the result line. Standard output that cannot take it (or the "poly" line before it)
// is an error: a result that never arrived is no success.
void write_result(const std::string& newick) {
  std::cout << newick << std::endl;
  if (std::cout) return;
  const int cause = standard_output_error();
  report_error(std::string("could not write the result: ") + (cause != 0 ? std::strerror(cause) : "output failed"),
               "Exiting system", true);
}

// True when the listed names are the tree's tip names, with the same counts.
bool names_are_the_tips(const phylogeny& t, const name_list& names) {
  std::vector<std::string_view> tips, listed(names.begin(), names.end());
  tips.reserve(names.size());
  for (auto* at = t.first_in_preorder(); at != t.head_node(); at = node_tree::next_in_preorder(at))
    if (!at->data.is_internal) tips.push_back(at->data.name);
  if (tips.size() != listed.size()) return false;
  std::sort(tips.begin(), tips.end());
  std::sort(listed.begin(), listed.end());
  return tips == listed;
}

}  // namespace

name_list split_taxa_argument(std::string_view taxa) {
  // Each "," ends a name, always; "(" and ")" are left out wherever they stand. The names are
  // counted first and each is built from runs of its bytes, so long lists cost no regrowth.
  name_list names;
  names.reserve(static_cast<std::size_t>(std::count(taxa.begin(), taxa.end(), ',')) + 1);
  advise_large_pages(names.data(), names.capacity() * sizeof(std::string));
  const char* at = taxa.data();
  const char* const end = at + taxa.size();
  for (;;) {
    std::string& name = names.emplace_back();
    for (const char* run = at;; ++at) {
      if (at == end || *at == ',' || *at == '(' || *at == ')') {
        name.append(run, at);
        if (at == end || *at == ',') break;
        run = at + 1;
      }
    }
    if (at == end) break;
    ++at;  // past the ","
  }
  return names;
}

int run_engine(int argc, const char* const* argv) {
  if (argc < 5) {
    std::cerr << "usage: heartwood TREE TAXA MODE CODE  (MODE 2 keeps the taxa, 1 removes them; "
                 "CODE 1 sets every length to 1, 2 lines the tips up, 0 keeps the lengths)"
              << std::endl;
    return 1;
  }
  const std::string taxa = argv[2], mode = argv[3], code = argv[4];

  phylogeny t = phylogeny().parse_newick(argv[1]);
  if (mode != "1" && mode != "2") report_error("mode must be 1 (exclude) or 2 (include)", "Exiting system", true);
  const name_list names = split_taxa_argument(taxa);

  if (code == "1")
    set_unit_lengths_in_place(t);
  else if (code == "2")
    t.line_up_tips();

  if (static_cast<int>(names.size()) == t.tip_count() && names_are_the_tips(t, names)) {
    write_result(mode == "1" ? std::string("();") : t.to_newick(true));
    return 0;
  }
  const phylogeny result = mode == "2" ? std::move(t).include_taxa(names) : std::move(t).exclude_taxa(names);
  write_result(result.to_newick(true));
  return 0;
}

}  // namespace heartwood
