// Number text of the Newick writer, the pruning and the file routines.
#include "engine/phylogeny/number_text.h"

#include "engine/platform/number_format.h"

namespace heartwood {

std::string double_to_text(double x) { return format_general(x, 6); }

std::string double_to_text_with_precision(double x, int digits) { return format_general(x, digits); }

std::string int_to_text(int n) { return std::to_string(n); }

int text_to_int(const std::string& text) { return read_int_prefix(text).value_or(0); }

double text_to_double(const std::string& text) { return read_double_prefix(text).value_or(0.0); }

}  // namespace heartwood
