// Newick tokenizer.
#include "engine/phylogeny/newick_tokenizer.h"

namespace heartwood {
namespace {

// The bytes that are not word bytes: "(", ")", ",", ":" and ";".
struct mark_table {
  bool marks[256] = {};
  constexpr mark_table() {
    for (unsigned char c : {'(', ')', ',', ':', ';'}) marks[c] = true;
  }
};
constexpr mark_table mark_bytes;
bool is_mark(char c) { return mark_bytes.marks[static_cast<unsigned char>(c)]; }

}  // namespace

std::string word_text(const newick_token& token) {
  if (!token.has_semicolon) return std::string(token.raw);
  std::string text;
  text.reserve(token.raw.size());
  for (char c : token.raw)
    if (c != ';') text.push_back(c);
  return text;
}

newick_token newick_tokenizer::next() {
  std::size_t word_start = std::string_view::npos;
  bool word_has_semicolon = false;
  auto word_until = [&](std::size_t end) {
    return newick_token{newick_token_kind::word, text_.substr(word_start, end - word_start), word_has_semicolon};
  };
  while (position_ < text_.size()) {
    const char c = text_[position_];
    switch (c) {
      case '(':
        ++position_;  // a word in progress is dropped
        return {newick_token_kind::open, text_.substr(position_ - 1, 1), false};
      case ')':
      case ',':
      case ':':
        // A pending word comes out first; the mark is read again on the next call.
        if (word_start != std::string_view::npos) return word_until(position_);
        ++position_;
        return {c == ')' ? newick_token_kind::close : c == ',' ? newick_token_kind::comma : newick_token_kind::colon,
                text_.substr(position_ - 1, 1), false};
      case ';':
        if (word_start != std::string_view::npos) word_has_semicolon = true;
        ++position_;
        break;
      default:
        // A run of word bytes at once.
        if (word_start == std::string_view::npos) word_start = position_;
        ++position_;
        while (position_ < text_.size() && !is_mark(text_[position_])) ++position_;
        break;
    }
  }
  // The word in progress at the end of the text is dropped.
  switch (closing_tokens_given_) {
    case 0:
      ++closing_tokens_given_;
      return {newick_token_kind::colon, ":", false};
    case 1:
      ++closing_tokens_given_;
      return {newick_token_kind::word, "0.0", false};
    default:
      return {};
  }
}

}  // namespace heartwood
