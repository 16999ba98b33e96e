// libFuzzer target over the reader, the branch-length options, the pruning and the writer: the
// engine's whole request, with the first byte choosing the mode and the code and the rest
// split at the first '|' into the tree text and the taxa argument. Inputs the command line
// would stop on with a fatal error (unbalanced parentheses) are skipped, since that path ends
// the process by design. Small trees are also pruned by the step-by-step procedure, which
// the engine's result must match node for node.
#include "engine/command_line.h"
#include "engine/phylogeny/branch_lengths.h"
#include "reference_pruning.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace heartwood;
  if (size < 1) return 0;
  const std::uint8_t choice = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t bar = rest.find('|');
  const std::string tree_text = rest.substr(0, bar);
  const std::string taxa = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
  if (!has_balanced_parentheses(tree_text)) return 0;

  phylogeny t = phylogeny().parse_newick(tree_text);
  const name_list names = split_taxa_argument(taxa);
  switch ((choice >> 1) % 3) {
    case 1:
      set_unit_lengths_in_place(t);
      break;
    case 2:
      t.line_up_tips();
      break;
    default:
      break;
  }
  // Written text reads back to the same text, unless a name holds one of the reader's marks
  // (the reader makes names such as "(" from malformed text) or a length is not finite.
  const std::string written = t.to_newick(true);
  bool plain = written.find("inf") == std::string::npos && written.find("nan") == std::string::npos;
  for (const std::string& name : t.tip_names()) plain = plain && name.find_first_of("(),:;") == std::string::npos;
  if (plain && phylogeny().parse_newick(written).to_newick(true) != written) __builtin_trap();

  // The procedure keeps the listed tips; removing a list keeps the tips it does not name. A
  // lone survivor of a removal and a single listed name to keep are answered by name, not from
  // the tree's positions, so those two are left out.
  const bool keep = choice & 1;
  name_list kept_names = names;
  if (!keep) {
    kept_names.clear();
    for (const std::string& name : t.tip_names())
      if (!list_contains(names, name)) kept_names.push_back(name);
  }
  std::optional<testing::reference_result> reference;
  if (plain && t.stored_nodes() <= 200 && (!keep || names.size() != 1)) reference = testing::reference_keep(t, kept_names);

  const phylogeny result = keep ? std::move(t).include_taxa(names) : std::move(t).exclude_taxa(names);
  if (reference && (keep || reference->survivors != 1) && testing::describe(result) != reference->described)
    __builtin_trap();
  const std::string out = result.to_newick(true);
  return out.empty() ? 1 : 0;
}
