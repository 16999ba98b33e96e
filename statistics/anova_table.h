// The nine-line analysis-of-variance table that the regressions and the analyses of variance
// write on the report stream, with the header lines in use.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace heartwood {

// Header lines of the table, 52 characters each.
inline constexpr std::string_view regression_anova_header = "_____________________________________________ANOVA__";
inline constexpr std::string_view phylo_regression_anova_header =
    "__________________________(phylo_corrected)__ANOVA__";
inline constexpr std::string_view one_way_anova_header = "_______________________________________1-way_ANOVA__";
inline constexpr std::string_view phylo_one_way_anova_header =
    "_________________________________phylo_1-way_ANOVA__";

// A degrees-of-freedom cell, written as the signed or unsigned 32-bit integer it was made
// from (an unsigned count below zero comes out as 4294967295, a signed one as -1).
class anova_df {
 public:
  constexpr anova_df(std::int32_t value) : value_(value) {}
  constexpr anova_df(std::uint32_t value) : value_(value) {}

  // The value as written.
  constexpr std::int64_t value() const { return value_; }
  // The value as a signed 32-bit integer, the form f_upper_tail takes.
  constexpr std::int32_t as_int32() const { return static_cast<std::int32_t>(value_); }

 private:
  std::int64_t value_;
};

// The numbers of the table's three rows.
struct anova_cells {
  anova_df model_df;
  double model_ss;
  double model_ms;
  double f;
  anova_df error_df;
  double error_ss;
  double error_ms;
  anova_df total_df;
  double total_ss;
};

// Writes the table on the report stream with its current precision: the header and an empty
// line, the column heads, 52 underscores and an empty line, the model row (labelled
// `model_label`, written as given), the error row with "(" P ")", the total row and the
// underscores again. Every line end flushes. `probability` gives P; it is called after the
// model row is written and before anything of the error row, so a fatal error in it leaves
// the output ending after the model row. Returns P.
float print_anova_table(std::string_view header, std::string_view model_label, const anova_cells& cells,
                        const std::function<float()>& probability);

// The same with P = f_upper_tail(model d.f., error d.f., F rounded to float).
float print_anova_table(std::string_view header, std::string_view model_label, const anova_cells& cells);

}  // namespace heartwood
