// The Newick reader: builds a phylogeny from the tokens of newick_tokenizer.
//
// The builder follows the reader's historical rules, in which a tip is made at its ":" from the
// word before it and the number after it, and a clade takes the number after ")" ":". Commas
// are skipped by those rules; they matter only for telling a clade's label (a word right after
// ")") from a tip, and a length right after the label from other text. On top of the historical
// rules:
// - a word that is neither a tip name (followed by ":") nor a length (preceded by ":") nor a
//   clade label is a tip of length 0, so topology-only trees keep their taxa;
// - a clade label is not a node, and a ":" and length right after it belong to the clade;
// - text that would add a node while no clade is open, and a ")" with nothing to close, are
//   ignored and change nothing; a length after the root's ")" is ignored too (the root's
//   length is always 0).
#include "engine/error_reporting.h"
#include "engine/phylogeny/newick_tokenizer.h"
#include "engine/phylogeny/phylogeny.h"
#include "engine/platform/number_format.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace heartwood {
namespace {

using kind = newick_token_kind;
using node_type = node_tree::node_type;

// A token of the comma-free stream the rules look at; `after_comma` keeps whether a comma
// stood right before it.
struct rule_token {
  newick_token token;
  bool after_comma = false;
  kind type() const { return token.kind; }
};

// The tokenizer's stream with commas folded into the token after them, with a lookahead.
class rule_token_stream {
 public:
  explicit rule_token_stream(std::string_view text) : tokenizer_(text) {
    for (rule_token& slot : window_) slot = pull();
  }
  const rule_token& peek(std::size_t ahead) const { return window_[(first_ + ahead) % window_size]; }
  void advance() {
    window_[first_] = pull();
    first_ = (first_ + 1) % window_size;
  }

 private:
  static constexpr std::size_t window_size = 4;
  rule_token pull() {
    rule_token next{tokenizer_.next(), false};
    while (next.token.kind == kind::comma) {
      next.token = tokenizer_.next();
      next.after_comma = true;
    }
    return next;
  }
  newick_tokenizer tokenizer_;
  rule_token window_[window_size];
  std::size_t first_ = 0;
};

std::optional<float> read_length(const rule_token& token) {
  if (token.type() != kind::word) return std::nullopt;
  if (!token.token.has_semicolon) return read_float_prefix(token.token.raw);
  return read_float_prefix(word_text(token.token));
}

class newick_builder {
 public:
  phylogeny build(std::string_view text) {
    rule_token_stream stream(text);
    std::optional<rule_token> previous;
    bool label_colon_pending = false;  // the ":" after a clade label makes no tip
    for (; stream.peek(0).type() != kind::end; stream.advance()) {
      const rule_token& current = stream.peek(0);
      const rule_token& next = stream.peek(1);
      switch (current.type()) {
        case kind::open:
          open_clade();
          break;
        case kind::colon:
          if (label_colon_pending) {
            label_colon_pending = false;
          } else if (previous && previous->type() != kind::close && !open_clades_.empty()) {
            if (const auto length = read_length(next)) tip_length_ = *length;
            add_tip(word_text(previous->token), tip_length_);
          }
          break;
        case kind::close:
          if (open_clades_.empty()) break;
          if (open_clades_.size() == 1) {
            // The root's ")": whatever follows it is outside the tree, so the root keeps the
            // length 0 even when the text gives it one.
            open_clades_.pop_back();
            break;
          }
          if (next.type() == kind::word && !next.after_comma) {
            // A label: a length right after it (no comma between) is the clade's.
            const rule_token& label_colon = stream.peek(2);
            if (label_colon.type() == kind::colon && !label_colon.after_comma) {
              const rule_token& label_length = stream.peek(3);
              if (!label_length.after_comma)
                if (const auto length = read_length(label_length)) clade_length_ = *length;
              open_clades_.back()->data.branch_length = clade_length_;
              label_colon_pending = true;
            }
          } else if (next.type() == kind::colon) {
            if (const auto length = read_length(stream.peek(2))) clade_length_ = *length;
            open_clades_.back()->data.branch_length = clade_length_;
          }
          open_clades_.pop_back();
          break;
        case kind::word: {
          const bool is_label = previous && previous->type() == kind::close && !current.after_comma;
          const bool is_length = previous && previous->type() == kind::colon;
          const bool is_tip_name = next.type() == kind::colon;
          if (!is_label && !is_length && !is_tip_name && !open_clades_.empty())
            add_tip(word_text(current.token), 0.0f);
          break;
        }
        case kind::comma:
        case kind::end:
          break;
      }
      previous = current;
    }
    return std::move(result_);
  }

 private:
  void open_clade() {
    node_info clade;
    clade.is_internal = true;
    clade.branch_length = 0.0;
    clade.name = "node";
    if (result_.empty()) {
      clade.id = next_id_++;
      open_clades_.push_back(result_.set_root(clade).node);
    } else if (!open_clades_.empty()) {
      clade.id = next_id_++;
      open_clades_.push_back(result_.add_child(preorder_iterator(open_clades_.back()), std::move(clade)).node);
    }
  }

  void add_tip(std::string name, float length) {
    node_info tip;
    tip.is_internal = false;
    tip.id = next_id_++;
    tip.branch_length = static_cast<double>(length);
    tip.name = std::move(name);
    result_.add_child(preorder_iterator(open_clades_.back()), std::move(tip));
  }

  phylogeny result_;
  std::vector<node_type*> open_clades_;
  int next_id_ = 0;
  float tip_length_ = 0.0f;
  float clade_length_ = 0.0f;
};

void fail_unbalanced() { run_time_error("phylogy format incorrect, unbalanced paraenthese..."); }

}  // namespace

namespace {
constexpr std::uint64_t byte_ones = 0x0101010101010101ull;
constexpr std::uint64_t low_seven_bits = 0x7F7F7F7F7F7F7F7Full;

// One in each byte of the result where the byte of `word` equals `c`, zero elsewhere: the equal
// bytes become zero after the xor, and a byte's top bit ends up set exactly when it was zero.
std::uint64_t equal_bytes(std::uint64_t word, char c) {
  const std::uint64_t v = word ^ (byte_ones * static_cast<unsigned char>(c));
  return ~(((v & low_seven_bits) + low_seven_bits) | v | low_seven_bits) >> 7;
}

// The sum of the eight byte counts of `lanes`.
std::size_t sum_of_bytes(std::uint64_t lanes) {
  const std::uint64_t pairs = (lanes & 0x00FF00FF00FF00FFull) + ((lanes >> 8) & 0x00FF00FF00FF00FFull);
  return static_cast<std::size_t>((pairs * 0x0001000100010001ull) >> 48);
}
}  // namespace

bool has_balanced_parentheses(const std::string& text) {
  // Eight bytes at a time, each byte lane counting up to 255 matches before it is summed up;
  // the rest one by one.
  std::size_t opening = 0, closing = 0;
  std::size_t i = 0;
  while (i + 8 <= text.size()) {
    std::uint64_t opening_lanes = 0, closing_lanes = 0;
    for (int words = 0; words < 255 && i + 8 <= text.size(); ++words, i += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      opening_lanes += equal_bytes(word, '(');
      closing_lanes += equal_bytes(word, ')');
    }
    opening += sum_of_bytes(opening_lanes);
    closing += sum_of_bytes(closing_lanes);
  }
  for (; i < text.size(); ++i) {
    opening += text[i] == '(';
    closing += text[i] == ')';
  }
  return opening > 0 && opening == closing;
}

phylogeny read_newick(std::string_view text) {
  newick_builder builder;
  return builder.build(text);
}

phylogeny phylogeny::parse_newick(std::string text) const {
  if (!has_balanced_parentheses(text)) fail_unbalanced();
  return read_newick(text);
}

void phylogeny::read_newick_file(const char* file_name) {
  const auto cannot_open = [&] { report_error(std::string("Could not open: ") + file_name, "Exiting system", true); };
  std::ifstream file(file_name);
  if (!file) cannot_open();
  // White-space-separated words joined without a separator: every blank and line break goes.
  std::string joined, word;
  while (file >> word) joined += word;
  // A read that failed (a folder opens but cannot be read) is a file that could not be opened
  // as text, not an empty tree.
  if (file.bad()) cannot_open();
  file.close();
  if (!has_balanced_parentheses(joined)) fail_unbalanced();
  *this = read_newick(joined);
}

phylogeny phylogeny::expand_tip(std::string label, int n) const {
  const std::string written = phylogeny(*this).to_newick(true);
  std::string clade = "(";
  for (int i = 0; i < n; ++i) {
    if (i > 0) clade += ',';
    clade += label;
    clade += ":0.000001";
  }
  clade += ')';

  // Each "(", ":", "," or ")" ends the word before it (taken even when empty) and is a token of
  // its own; the final ";" never becomes one. Tokens equal to the label become the clade.
  std::string text;
  text.reserve(written.size());
  std::string current_word;
  auto emit = [&](const std::string& token) { text += token == label ? clade : token; };
  for (char c : written) {
    if (c == '(' || c == ':' || c == ',' || c == ')') {
      emit(current_word);
      emit(std::string(1, c));
      current_word.clear();
    } else {
      current_word.push_back(c);
    }
  }
  text += ';';
  return parse_newick(text);
}

}  // namespace heartwood
