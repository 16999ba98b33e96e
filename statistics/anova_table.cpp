// The analysis-of-variance table shared by the regressions and the analyses of variance.
#include "statistics/anova_table.h"

#include "engine/platform/console.h"
#include "statistics/distributions.h"

#include <iomanip>
#include <ostream>

namespace heartwood {
namespace {

constexpr std::string_view underscores = "____________________________________________________";

}  // namespace

// Each row pads its cells with setw: 4 places for d.f. and 12 each for SS, MS and F. In the error
// row "(" takes 4 places and P takes 8, so together they fill the 12 places under F, and ")" runs
// one place past.
float print_anova_table(std::string_view header, std::string_view model_label, const anova_cells& cells,
                        const std::function<float()>& probability) {
  std::ostream& out = report_stream();
  out << header << std::endl;
  out << std::endl;
  out << "Source " << std::setw(4) << "df" << std::setw(12) << "SS" << std::setw(12) << "MS" << std::setw(12)
      << "F (P)" << std::endl;
  out << underscores << std::endl;
  out << std::endl;
  out << model_label << std::setw(4) << cells.model_df.value() << std::setw(12) << cells.model_ss << std::setw(12)
      << cells.model_ms << std::setw(12) << cells.f << std::endl;
  const float p = probability();
  out << "Error " << std::setw(4) << cells.error_df.value() << std::setw(12) << cells.error_ss << std::setw(12)
      << cells.error_ms << std::setw(4) << "(" << std::setw(8) << static_cast<double>(p) << ")" << std::endl;
  out << "Total " << std::setw(4) << cells.total_df.value() << std::setw(12) << cells.total_ss << std::endl;
  out << underscores << std::endl;
  return p;
}

float print_anova_table(std::string_view header, std::string_view model_label, const anova_cells& cells) {
  return print_anova_table(header, model_label, cells, [&cells] {
    // The lambda captures cells by reference, which holds because print_anova_table calls it
    // before returning. as_int32 hands an unsigned d.f. that wrapped below zero to f_upper_tail as
    // -1.
    return f_upper_tail(cells.model_df.as_int32(), cells.error_df.as_int32(), static_cast<float>(cells.f));
  });
}

}  // namespace heartwood
