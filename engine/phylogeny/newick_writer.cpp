// The Newick writer: the children of the tree's first top-level node, tips as name:length and
// clades as (children):length, in one forward walk without recursion.
#include "engine/phylogeny/phylogeny.h"
#include "engine/platform/number_format.h"

namespace heartwood {
namespace {

// Appends the body to `text`.
void append_newick_body(std::string& text, const node_tree& t, bool with_lengths) {
  if (t.empty()) return;
  // Room for short names and lengths up front, so a large text is not copied as it grows.
  text.reserve(text.size() + t.stored_nodes() * (with_lengths ? 24 : 10));
  using node_type = node_tree::node_type;
  node_type* const top = t.first_in_preorder();
  node_type* node = top->first_child;
  auto append_length = [&](const node_type* n) {
    if (with_lengths) {
      text += ':';
      append_general(text, n->data.branch_length);
    }
  };
  while (node != nullptr) {
    // Enter the node: a tip is written whole (whatever it holds below), a clade opens.
    bool descended = false;
    if (node->data.is_internal) {
      text += '(';
      if (node->first_child != nullptr) {
        node = node->first_child;
        descended = true;
      } else {
        text += ')';
        append_length(node);
      }
    } else {
      text += node->data.name;
      append_length(node);
    }
    if (descended) continue;
    // Leave the node: close every clade whose last child this was, then go to the next sibling.
    while (node->next_sibling == nullptr) {
      node = node->parent;
      if (node == top) return;
      text += ')';
      append_length(node);
    }
    text += ',';
    node = node->next_sibling;
  }
}

}  // namespace

std::string newick_body(const node_tree& t, bool with_lengths) {
  std::string text;
  append_newick_body(text, t, with_lengths);
  return text;
}

std::string phylogeny::to_newick(bool with_lengths) const {
  std::string text = "(";
  append_newick_body(text, *this, with_lengths);
  text += ");";
  return text;
}

}  // namespace heartwood
