// The phylogenetic covariance matrix read back from the tree's own Newick text, and the small
// matrix routines the comparative methods apply to it.
//
// The builder's result is defined by its tokens: every clade adds its length to the elements of
// the tips whose names occur among the clade's tokens. When those tips are exactly the clade's
// own (unique names that no other token repeats), each element is written once, from the clades
// around both its tips, at the cost of the output; otherwise the clades are added one by one.
// A matrix too large for the matrix library's element count or for the memory left ends the
// engine through run_time_error.
#include "comparative/covariance_matrix.h"

#include "engine/error_reporting.h"
#include "engine/platform/console.h"
#include "engine/platform/large_pages.h"
#include "engine/platform/number_format.h"
#include "statistics/matrix_predicates.h"

#include <newmat/newmatap.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <ostream>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace heartwood {
namespace {

using node_type = node_tree::node_type;

bool is_newick_mark(char c) { return c == '(' || c == ')' || c == ',' || c == ';' || c == ':'; }

// The builder reads tips and clades back from tokens, which is sound only when every written
// tip is one non-empty name without Newick marks (an empty name would take the token before
// it as its name) and every clade below the top node holds something.
// The walk visits what the writer writes: the top node's children, not the inside of a tip.
void require_readable_tree(const node_tree& t) {
  if (t.empty()) return;
  node_type* const top = t.first_in_preorder();
  node_type* node = top->first_child;
  while (node != nullptr) {
    if (node->data.is_internal) {
      if (node->first_child == nullptr)
        run_time_error("covariance_matrix: a clade below the root has no tips, so its tokens belong to no tip...");
      node = node->first_child;
      continue;
    }
    if (node->data.name.empty())
      run_time_error("covariance_matrix: a tip has no name, so no token of the tree's text is its own...");
    for (char c : node->data.name)
      if (is_newick_mark(c))
        run_time_error("covariance_matrix: a tip name holds one of ( ) , ; : and cannot be read back from the tree's text...");
    while (node->next_sibling == nullptr) {
      node = node->parent;
      if (node == top) return;
    }
    node = node->next_sibling;
  }
}

// Splits the text as the builder reads it: "(" is a token of its own and leaves a word in
// progress running; ",", ")" and ":" end a word; ")" and ":" are tokens; ";" is skipped. The
// word left at the end is dropped and ":" "0" close the list, a zero length for the top node.
std::vector<std::string> covariance_tokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::string word;
  auto end_word = [&] {
    if (!word.empty()) tokens.push_back(std::move(word));
    word.clear();
  };
  for (char c : text) {
    switch (c) {
      case '(':
        tokens.emplace_back("(");
        break;
      case ',':
        end_word();
        break;
      case ')':
        end_word();
        tokens.emplace_back(")");
        break;
      case ':':
        end_word();
        tokens.emplace_back(":");
        break;
      case ';':
        break;
      default:
        word += c;
    }
  }
  tokens.emplace_back(":");
  tokens.emplace_back("0");
  return tokens;
}

const char* const out_of_memory_message =
    "covariance_matrix: memory ran out: the tree is too large for its n x n covariance matrix...";

bool is_word(const std::string& token) { return token != "(" && token != ")" && token != ":"; }

// What the builder reads from the tokens: the tips (":" not after ")") with the single-precision
// length after each, and the clades (")" followed by ":") with theirs, in the order the builder
// meets them: tips from the start, clades from the end. One length variable runs through both
// passes, so a length text that is not a number repeats the length read before it.
struct read_tokens {
  std::vector<float> tip_length;
  std::vector<std::size_t> tip_colon;   // token position of each tip's ":"
  std::vector<float> clade_length;
  std::vector<std::size_t> clade_close;  // token position of each clade's ")"
};

read_tokens read_lengths(const std::vector<std::string>& tokens) {
  const std::size_t count = tokens.size();
  read_tokens read;
  float length = 0.0f;
  auto read_length = [&](std::size_t at) {
    if (at >= count) return;
    if (const std::optional<float> value = read_float_prefix(tokens[at])) length = *value;
  };
  for (std::size_t i = 1; i < count; ++i) {
    if (tokens[i] != ":" || tokens[i - 1] == ")") continue;
    read_length(i + 1);
    read.tip_length.push_back(length);
    read.tip_colon.push_back(i);
  }
  for (std::size_t i = count; i-- > 1;) {
    if (tokens[i] != ":" || tokens[i - 1] != ")") continue;
    read_length(i + 1);
    read.clade_length.push_back(length);
    read.clade_close.push_back(i - 1);
  }
  return read;
}

// The clade each ")" closes starts after the "(" that the nesting pairs it with.
std::vector<std::size_t> opening_brackets(const std::vector<std::string>& tokens) {
  std::vector<std::size_t> opening(tokens.size(), 0);
  std::vector<std::size_t> open_stack;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i] == "(") {
      open_stack.push_back(i);
    } else if (tokens[i] == ")" && !open_stack.empty()) {
      opening[i] = open_stack.back();
      open_stack.pop_back();
    }
  }
  return opening;
}

// The builder step by step: V starts from zeros and the tip lengths on its diagonal, and every
// clade, from the end of the text towards its start, adds its length to the elements of each
// pair of its members (the tips whose name equals a token inside its brackets), V = V + L * S.
void add_clades_by_members(const std::vector<std::string>& tokens, const read_tokens& read, int n, NEWMAT::Matrix& v) {
  v = 0.0;
  bool has_negative_zero = false;
  std::vector<std::string_view> tip_names;
  for (std::size_t k = 0; k < read.tip_length.size(); ++k) {
    const float length = read.tip_length[k];
    v.element(static_cast<int>(k), static_cast<int>(k)) = static_cast<double>(length);
    has_negative_zero = has_negative_zero || (length == 0.0f && std::signbit(length));
    tip_names.push_back(tokens[read.tip_colon[k] - 1]);
  }

  std::unordered_map<std::string_view, std::vector<int>> tips_named;
  for (int r = 0; r < static_cast<int>(tip_names.size()); ++r) tips_named[tip_names[r]].push_back(r);
  const std::vector<std::size_t> opening = opening_brackets(tokens);

  std::vector<char> is_member(static_cast<std::size_t>(n), 0);
  std::vector<int> members;
  double* const store = v.Store();
  for (std::size_t c = 0; c < read.clade_close.size(); ++c) {
    const std::size_t end = read.clade_close[c];
    const std::size_t start = opening[end] + 1;
    for (std::size_t t = start; t < end; ++t) {
      const auto found = tips_named.find(tokens[t]);
      if (found == tips_named.end()) continue;
      for (int r : found->second) {
        if (is_member[static_cast<std::size_t>(r)]) continue;
        is_member[static_cast<std::size_t>(r)] = 1;
        members.push_back(r);
      }
    }
    const double added = static_cast<double>(read.clade_length[c]);
    // L * 0 leaves an element as it is unless it is not a number (an infinite L), or it is +0
    // meeting a -0 element; only then does every element need its sum.
    const double zero_part = added * 0.0;
    const bool zeros_change = std::isnan(zero_part) || (!std::signbit(zero_part) && has_negative_zero);
    if (zeros_change) {
      for (int r = 0; r < n; ++r)
        for (int col = 0; col < n; ++col)
          store[static_cast<std::size_t>(r) * n + col] += added * (is_member[r] && is_member[col] ? 1.0 : 0.0);
    } else {
      for (int r : members)
        for (int col : members) store[static_cast<std::size_t>(r) * n + col] += added;
    }
    for (int r : members) is_member[static_cast<std::size_t>(r)] = 0;
    members.clear();
  }
}

// Whether the members of every clade are exactly the tips written inside its brackets, and
// adding L * 0 to an element never changes it, so that each element is the sum of the lengths
// of the clades above both its tips, from the outermost in: the text is one clade holding all
// others, properly nested; every ":" is followed by a word and every tip's ":" comes after its
// name; each tip name occurs once among all tokens (so no other token marks it as a member);
// there are n tips; no tip length is -0 and every clade length is finite (the first clade, the
// whole tree, adds +0 to every element, so no element is -0 after it).
bool members_are_subtrees(const std::vector<std::string>& tokens, const read_tokens& read, int n) {
  const std::size_t count = tokens.size();
  if (read.tip_length.size() != static_cast<std::size_t>(n)) return false;
  for (float length : read.tip_length)
    if (length == 0.0f && std::signbit(length)) return false;
  for (float length : read.clade_length)
    if (!std::isfinite(length)) return false;
  std::size_t open = 0;
  std::unordered_map<std::string_view, int> occurrences;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& token = tokens[i];
    if (token == "(") {
      if (open == 0 && i != 0) return false;
      ++open;
    } else if (token == ")") {
      if (open == 0) return false;
      --open;
    } else if (token == ":") {
      if (i == 0 || i + 1 >= count || !is_word(tokens[i + 1])) return false;
      if (tokens[i - 1] != ")" && (!is_word(tokens[i - 1]) || open == 0)) return false;
    } else {
      ++occurrences[token];
    }
  }
  if (open != 0) return false;
  for (std::size_t colon : read.tip_colon)
    if (occurrences[tokens[colon - 1]] != 1) return false;
  return true;
}

// The same matrix when every clade's members are the tips inside it: a pair of tips gets the
// running sum of clade lengths down to their lowest common clade, written once, when the
// second of the two child groups of that clade that hold them is closed; a tip's diagonal is
// its length plus the lengths of the clades around it from the outermost in. The cost is that
// of the output.
void fill_by_common_clades(const std::vector<std::string>& tokens, const read_tokens& read, int n, NEWMAT::Matrix& v) {
  const std::size_t count = tokens.size();
  // The length each clade adds, by the position of its ")"; clades without one add nothing.
  std::vector<double> added_at_close(count, 0.0);
  std::vector<char> adds_at_close(count, 0);
  for (std::size_t c = 0; c < read.clade_close.size(); ++c) {
    added_at_close[read.clade_close[c]] = static_cast<double>(read.clade_length[c]);
    adds_at_close[read.clade_close[c]] = 1;
  }
  std::vector<std::size_t> closing(count, 0);
  {
    std::vector<std::size_t> open_stack;
    for (std::size_t i = 0; i < count; ++i) {
      if (tokens[i] == "(") {
        open_stack.push_back(i);
      } else if (tokens[i] == ")") {
        closing[open_stack.back()] = i;
        open_stack.pop_back();
      }
    }
  }

  struct open_clade {
    int first_tip;
    bool adds;
    double length;
    double sum;  // the lengths of this clade and those around it, from the outermost in, from +0
  };
  std::vector<open_clade> open;
  double* const store = v.Store();
  const std::size_t width = static_cast<std::size_t>(n);
  // A finished group of tips [first, last) below `parent` shares parent's sum with the tips of
  // the parent's earlier groups, [parent.first_tip, first). Only the lower triangle is written
  // here, in runs along its rows; the upper one is its mirror image, copied at the end.
  auto join_earlier_siblings = [&](const open_clade& parent, int first, int last) {
    const double shared = parent.sum;
    for (int r = first; r < last; ++r) {
      double* const row = store + static_cast<std::size_t>(r) * width;
      std::fill(row + parent.first_tip, row + first, shared);
    }
  };
  int tips = 0;
  std::size_t next_tip = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& token = tokens[i];
    if (token == "(") {
      const std::size_t close = closing[i];
      open_clade clade{tips, adds_at_close[close] != 0, added_at_close[close], 0.0};
      clade.sum = open.empty() ? 0.0 : open.back().sum;
      if (clade.adds) clade.sum += clade.length;
      open.push_back(clade);
    } else if (token == ")") {
      const open_clade closed = open.back();
      open.pop_back();
      if (!open.empty()) join_earlier_siblings(open.back(), closed.first_tip, tips);
    } else if (next_tip < read.tip_colon.size() && read.tip_colon[next_tip] == i) {
      double diagonal = static_cast<double>(read.tip_length[next_tip]);
      for (const open_clade& around : open)
        if (around.adds) diagonal += around.length;
      store[static_cast<std::size_t>(tips) * width + static_cast<std::size_t>(tips)] = diagonal;
      join_earlier_siblings(open.back(), tips, tips + 1);
      ++tips;
      ++next_tip;
    }
  }
  // V(i, j) and V(j, i) are one sum: copy the lower triangle to the upper in square blocks, so
  // that the column-wise reads stay within the cache.
  constexpr std::size_t block = 64;
  for (std::size_t rows = 0; rows < width; rows += block)
    for (std::size_t columns = rows; columns < width; columns += block)
      for (std::size_t r = rows; r < std::min(rows + block, width); ++r)
        for (std::size_t c = std::max(columns, r + 1); c < std::min(columns + block, width); ++c)
          store[r * width + c] = store[c * width + r];
}

// Fills v with the covariance matrix of the tree whose Newick text is `text`, holding n tips.
void fill_covariance(const std::string& text, int n, NEWMAT::Matrix& v) {
  const std::vector<std::string> tokens = covariance_tokens(text);
  const read_tokens read = read_lengths(tokens);
  const bool by_subtrees = members_are_subtrees(tokens, read, n);
  v.ReSize(n, n);
  // A large matrix is written in full at once: asking for large pages for its storage before
  // the first write spares most of the page faults (writing an n x n matrix of a few thousand
  // tips is otherwise dominated by them).
  advise_large_pages(v.Store(), static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * sizeof(double));
  if (by_subtrees)
    fill_by_common_clades(tokens, read, n, v);
  else
    add_clades_by_members(tokens, read, n, v);
}

}  // namespace

int count_newick_taxa(std::string text) {
  int commas = 0;
  for (char c : text) commas += c == ',';
  return commas + 1;
}

NEWMAT::Matrix shared_branch_matrix(const NEWMAT::ColumnVector& membership, int n, bool print) {
  NEWMAT::Matrix shared(n, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) shared(i, j) = membership(i) != 0.0 && membership(j) != 0.0 ? 1.0 : 0.0;
  if (print) {
    std::ostream& report = report_stream();
    for (int i = 1; i <= n; ++i) report << membership(i) << ' ';
    report << "sp. with shared branches" << std::endl << std::endl;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) report << (shared(i, j) != 0.0 ? 1 : 0) << ' ';
      report << std::endl;
    }
    report << std::endl;
  }
  return shared;
}

NEWMAT::Matrix phylogeny::covariance_matrix() const {
  const std::string text = to_newick(true);
  if (!has_balanced_parentheses(text)) run_time_error("phylogy format incorrect...");
  require_readable_tree(*this);
  const int n = count_newick_taxa(text);
  // The matrix library counts a matrix's elements in an int.
  if (static_cast<long long>(n) * n > std::numeric_limits<int>::max())
    run_time_error("covariance_matrix: the tree is too large: its n x n covariance matrix would hold more elements than a matrix can...");
  NEWMAT::Matrix v;
  try {
    fill_covariance(text, n, v);
  } catch (const std::bad_alloc&) {
    run_time_error(out_of_memory_message);
  } catch (const NEWMAT::Bad_alloc&) {
    run_time_error(out_of_memory_message);
  }
  return v;
}

bool phylogeny::has_nonnegative_minors(const NEWMAT::Matrix& a) { return heartwood::has_nonnegative_minors(a); }

NEWMAT::Matrix phylogeny::ou_correlation(const NEWMAT::Matrix& a, int n, float alpha) {
  NEWMAT::Matrix r = a;
  const float corner = static_cast<float>(a(1, 1));
  const double minus_two_alpha = -2.0 * static_cast<double>(alpha);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) r(i, j) = std::exp((static_cast<double>(corner) - a(i, j)) * minus_two_alpha);
  return r;
}

NEWMAT::LowerTriangularMatrix phylogeny::inverse_cholesky(const NEWMAT::Matrix& a, int n) {
  // The matrix library cannot invert a matrix without rows.
  if (a.Nrows() == 0) run_time_error("inverse_cholesky: the matrix has no rows...");
  const NEWMAT::Matrix inverse = a.i();
  NEWMAT::SymmetricMatrix lower_half(n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) lower_half(i, j) = inverse(i, j);
  NEWMAT::LowerTriangularMatrix factor = NEWMAT::Cholesky(lower_half);
  return factor;
}

NEWMAT::Matrix phylogeny::mean_diagonal_ratio(const NEWMAT::Matrix& v) {
  const int columns = v.Ncols();
  const int rows = v.Nrows();
  NEWMAT::ColumnVector diagonal(columns);
  for (int i = 1; i <= columns; ++i) diagonal(i) = v(i, i);
  NEWMAT::Matrix r = v;
  for (int i = 1; i <= columns; ++i)
    for (int j = 1; j <= rows; ++j) r(i, j) = v(i, j) / ((diagonal(i) + diagonal(j)) / 2.0);
  return r;
}

NEWMAT::Matrix phylogeny::scale_by_max(const NEWMAT::Matrix& a) {
  double largest = 0.0;
  for (int i = 1; i <= a.Ncols(); ++i)
    for (int j = 1; j <= a.Nrows(); ++j)
      if (a(i, j) > largest) largest = a(i, j);
  const double reciprocal = 1.0 / largest;
  NEWMAT::Matrix scaled = a * reciprocal;
  return scaled;
}

NEWMAT::Matrix phylogeny::one_minus(const NEWMAT::Matrix& a) {
  NEWMAT::Matrix r = a;
  for (int i = 1; i <= a.Ncols(); ++i)
    for (int j = 1; j <= a.Nrows(); ++j) r(i, j) = 1.0 - a(i, j);
  return r;
}

}  // namespace heartwood
