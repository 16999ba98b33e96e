// The Newick writer: the children of the tree's first top-level node, tips as name:length and
// clades as (children):length, in one forward walk without recursion. The text is gathered in
// a small buffer and moved to the result string a block at a time.
#include "engine/phylogeny/phylogeny.h"
#include "engine/platform/number_format.h"

#include <cstring>

namespace heartwood {
namespace {

// Collects text in a fixed buffer and appends it to `out` whenever the buffer fills up, and
// at the end (the destructor).
class text_sink {
 public:
  explicit text_sink(std::string& out) : out_(out) {}
  ~text_sink() { flush(); }
  text_sink(const text_sink&) = delete;
  text_sink& operator=(const text_sink&) = delete;

  void put(char c) {
    if (used_ == capacity) flush();
    buffer_[used_++] = c;
  }
  void put(const std::string& text) {
    if (text.size() > capacity - used_) {
      flush();
      if (text.size() > capacity) {
        out_ += text;
        return;
      }
    }
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
  }
  void put_length(double length) {
    if (capacity - used_ < general_text_capacity + 1) flush();
    buffer_[used_++] = ':';
    used_ += write_general(buffer_ + used_, length);
  }
  void flush() {
    out_.append(buffer_, used_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t capacity = 8192;
  std::string& out_;
  std::size_t used_ = 0;
  char buffer_[capacity];
};

// Appends the body to `text`.
void append_newick_body(std::string& text, const node_tree& t, bool with_lengths) {
  if (t.empty()) return;
  // Room for short names and lengths up front, so a large text is not copied as it grows.
  text.reserve(text.size() + t.stored_nodes() * (with_lengths ? 24 : 10));
  text_sink sink(text);
  using node_type = node_tree::node_type;
  node_type* const top = t.first_in_preorder();
  node_type* node = top->first_child;
  auto append_length = [&](const node_type* n) {
    if (with_lengths) sink.put_length(n->data.branch_length);
  };
  while (node != nullptr) {
    // Enter the node: a tip is written whole (whatever it holds below), a clade opens.
    bool descended = false;
    if (node->data.is_internal) {
      sink.put('(');
      if (node->first_child != nullptr) {
        node = node->first_child;
        descended = true;
      } else {
        sink.put(')');
        append_length(node);
      }
    } else {
      sink.put(node->data.name);
      append_length(node);
    }
    if (descended) continue;
    // Leave the node: close every clade whose last child this was, then go to the next sibling.
    while (node->next_sibling == nullptr) {
      node = node->parent;
      if (node == top) return;
      sink.put(')');
      append_length(node);
    }
    sink.put(',');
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
