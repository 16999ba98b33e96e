// The phylogenetic covariance matrix read back from the tree's own Newick text, and the small
// matrix routines the comparative methods apply to it.
#include "comparative/covariance_matrix.h"

#include "engine/error_reporting.h"
#include "engine/platform/console.h"
#include "engine/platform/number_format.h"
#include "statistics/matrix_predicates.h"

#include <newmat/newmatap.h>

#include <cmath>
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
  const std::vector<std::string> tokens = covariance_tokens(text);
  const std::size_t count = tokens.size();

  NEWMAT::Matrix v(n, n);
  v = 0.0;
  // One single-precision length for the whole routine: a length text that is not a number
  // leaves the previous value in place, as stream extraction does.
  float length = 0.0f;
  auto read_length = [&](std::size_t at) {
    if (at >= count) return;
    if (const std::optional<float> value = read_float_prefix(tokens[at])) length = *value;
  };

  // Tips: every ":" not after ")" closes a tip whose name is the token before it.
  std::vector<std::string_view> tip_names;
  bool has_negative_zero = false;
  for (std::size_t i = 1; i < count; ++i) {
    if (tokens[i] != ":" || tokens[i - 1] == ")") continue;
    read_length(i + 1);
    const int k = static_cast<int>(tip_names.size());
    v.element(k, k) = static_cast<double>(length);
    has_negative_zero = has_negative_zero || (length == 0.0f && std::signbit(length));
    tip_names.push_back(tokens[i - 1]);
  }

  // Tips by name: every tip whose name equals a token inside a clade is a member of it.
  std::unordered_map<std::string_view, std::vector<int>> tips_named;
  for (int r = 0; r < static_cast<int>(tip_names.size()); ++r) tips_named[tip_names[r]].push_back(r);

  // The "(" that opens the clade each ")" closes.
  std::vector<std::size_t> opening(count, 0);
  std::vector<std::size_t> open_stack;
  for (std::size_t i = 0; i < count; ++i) {
    if (tokens[i] == "(") {
      open_stack.push_back(i);
    } else if (tokens[i] == ")" && !open_stack.empty()) {
      opening[i] = open_stack.back();
      open_stack.pop_back();
    }
  }

  // Clades, from the end of the text towards its start: each adds its length to the elements
  // of every pair of its members, V = V + L * S.
  std::vector<char> is_member(static_cast<std::size_t>(n), 0);
  std::vector<int> members;
  double* const store = v.Store();
  for (std::size_t i = count; i-- > 1;) {
    if (tokens[i] != ":" || tokens[i - 1] != ")") continue;
    read_length(i + 1);
    const std::size_t end = i - 1;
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
    const double added = static_cast<double>(length);
    // L * 0 leaves an element as it is unless it is not a number (an infinite L), or it is +0
    // meeting a -0 element; only then does every element need its sum.
    const double zero_part = added * 0.0;
    const bool zeros_change = std::isnan(zero_part) || (!std::signbit(zero_part) && has_negative_zero);
    if (zeros_change) {
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
          store[static_cast<std::size_t>(r) * n + c] += added * (is_member[r] && is_member[c] ? 1.0 : 0.0);
    } else {
      for (int r : members)
        for (int c : members) store[static_cast<std::size_t>(r) * n + c] += added;
    }
    for (int r : members) is_member[static_cast<std::size_t>(r)] = 0;
    members.clear();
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
