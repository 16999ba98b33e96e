// Number text as the engine's streams write and read it: the general, fixed and scientific
// formats with an exponent of a sign and at least three digits (1e-006, 1.23457e+006), and the
// reading of a number the way a stream extracts a float or a double. Nothing here depends on
// the user's locale.
#pragma once

#include <locale>
#include <optional>
#include <string>
#include <string_view>

namespace heartwood {

// Writes x in the general format with `precision` significant digits (6 for 0 or less; at
// most 36), trailing zeros removed, three-digit exponents; -0 is "-0", infinities "inf"/"-inf".
std::string format_general(double x, int precision = 6);

// Appends the same text to `out`.
void append_general(std::string& out, double x, int precision = 6);
// Writes the same text into `buffer`, which holds general_text_capacity characters, and returns
// its length; the fast path used by the Newick writer.
inline constexpr std::size_t general_text_capacity = 64;
std::size_t write_general(char* buffer, double x, int precision = 6);

// Widens an exponent written with two digits (1e-06) to three (1e-006); text without an
// exponent is left alone.
void widen_exponent(std::string& text);

// The longest prefix of `text` that a stream's extraction takes as a decimal number: leading
// white space, an optional sign, digits with an optional point (at least one digit), then an
// optional exponent that is taken only when it has a digit. No hexadecimal, "inf" or "nan".
// Returns the number of characters of `text` the number uses (white space included), or 0
// when `text` does not start with a number.
std::size_t decimal_prefix_length(std::string_view text);

// Reads a single-precision value as stream extraction does: nullopt when no number can be
// read; otherwise the decimal rounded to the nearest float (ties to even; beyond the largest
// float it is infinite).
std::optional<float> read_float_prefix(std::string_view text);
// The same through strtof in the C locale: the reference the fast reading is tested against.
std::optional<float> read_float_prefix_stepwise(std::string_view text);
std::optional<double> read_double_prefix(std::string_view text);

// Reads a decimal integer as stream extraction does (white space, optional sign, digits);
// nullopt when there is none; values beyond the 32-bit range are clamped to it.
std::optional<int> read_int_prefix(std::string_view text);

// The numeric facet of the engine's streams: floating-point values come out as above with the
// stream's flags, precision, width and fill; everything else as the classic locale writes it.
class engine_num_put : public std::num_put<char> {
 protected:
  iter_type do_put(iter_type out, std::ios_base& stream, char fill, double value) const override;
  iter_type do_put(iter_type out, std::ios_base& stream, char fill, long double value) const override;
};

}  // namespace heartwood
