// The Newick tokenizer: splits text into "(", ")", ",", ":" and word tokens, one at a time, so
// that no list of tokens is ever held for the whole text.
//
// Rules: "(" drops a word in progress; ")", "," and ":" end a word (a word is only a token when
// it holds a character); ";" neither ends a word nor joins it; every other byte, blanks and line
// breaks included, joins the word. At the end of the text the word in progress is dropped and
// the two tokens ":" and "0.0" follow, so that the root's closing parenthesis always has a
// length after it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace heartwood {

enum class newick_token_kind { open, close, comma, colon, word, end };

struct newick_token {
  newick_token_kind kind = newick_token_kind::end;
  // The token's bytes in the text; for a word this may include ";" bytes, which are not part of
  // the word (see word_text).
  std::string_view raw;
  bool has_semicolon = false;
};

// The token's text: the raw bytes without ";" for a word, the mark itself otherwise.
std::string word_text(const newick_token& token);

class newick_tokenizer {
 public:
  explicit newick_tokenizer(std::string_view text) : text_(text) {}
  // The next token; `end` for ever once the text and the two closing tokens are used up.
  newick_token next();

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  int closing_tokens_given_ = 0;
};

}  // namespace heartwood
