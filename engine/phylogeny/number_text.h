// Conversions between numbers and text as the engine's streams make them.
#pragma once

#include <string>

namespace heartwood {

// General format, six significant digits, three-digit exponents: 1, 0.5, 1e-006, 1.23457e+006.
std::string double_to_text(double x);
// The same with `digits` significant digits (six for 0 or less, at most 36).
std::string double_to_text_with_precision(double x, int digits);
std::string int_to_text(int n);
// Stream extraction of an int or a double from the start of the text; 0 when there is none.
int text_to_int(const std::string& text);
double text_to_double(const std::string& text);

}  // namespace heartwood
