// Number formatting and reading independent of the locale, with three-digit exponents.
#include "engine/platform/number_format.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace heartwood {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The C locale, created once, so strtof and strtod read "." whatever the process set.
locale_t c_locale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// Formats through printf in the C locale; used for the fixed and scientific formats and for
// precisions to_chars is not asked for.
std::string printf_format(double value, char conversion, int precision, bool show_point, bool show_sign) {
  char format[16];
  int at = 0;
  format[at++] = '%';
  if (show_sign) format[at++] = '+';
  if (show_point) format[at++] = '#';
  format[at++] = '.';
  format[at++] = '*';
  format[at++] = conversion;
  format[at] = '\0';
  const locale_t previous = uselocale(c_locale());
  char buffer[512];
  int length = std::snprintf(buffer, sizeof buffer, format, precision, value);
  std::string text;
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof buffer) {
    text.assign(buffer, static_cast<std::size_t>(length));
  } else if (length >= 0) {
    text.resize(static_cast<std::size_t>(length) + 1);
    std::snprintf(text.data(), text.size(), format, precision, value);
    text.resize(static_cast<std::size_t>(length));
  }
  uselocale(previous);
  return text;
}

}  // namespace

void widen_exponent(std::string& text) {
  const std::size_t e = text.find_first_of("eE");
  if (e == std::string::npos || e + 1 >= text.size()) return;
  std::size_t digits_start = e + 1;
  if (text[digits_start] == '+' || text[digits_start] == '-') ++digits_start;
  std::size_t digits = 0;
  while (digits_start + digits < text.size() && is_digit(text[digits_start + digits])) ++digits;
  if (digits > 0 && digits < 3) text.insert(digits_start, 3 - digits, '0');
}

void append_general(std::string& out, double x, int precision) {
  if (precision <= 0) precision = 6;
  if (precision > 36) precision = 36;
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, precision);
  const std::size_t start = out.size();
  out.append(buffer, result.ptr);
  // to_chars writes exponents with at least two digits; the engine's streams write three.
  for (std::size_t i = start; i < out.size(); ++i) {
    if (out[i] == 'e') {
      std::size_t digits_start = i + 2;  // to_chars always writes the exponent's sign
      std::size_t digits = out.size() - digits_start;
      if (digits < 3) out.insert(digits_start, 3 - digits, '0');
      break;
    }
  }
}

std::string format_general(double x, int precision) {
  std::string text;
  append_general(text, x, precision);
  return text;
}

std::size_t decimal_prefix_length(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa_digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++mantissa_digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t exponent_start = j;
    while (j < text.size() && is_digit(text[j])) ++j;
    if (j > exponent_start) i = j;  // an exponent without digits is not part of the number
  }
  return i;
}

namespace {
// The number's characters without leading white space, NUL-terminated for strto*.
bool number_text(std::string_view text, char* buffer, std::size_t capacity, std::string& spill, const char*& start) {
  const std::size_t length = decimal_prefix_length(text);
  if (length == 0) return false;
  std::size_t first = 0;
  while (is_blank(text[first])) ++first;
  const std::string_view number = text.substr(first, length - first);
  if (number.size() < capacity) {
    number.copy(buffer, number.size());
    buffer[number.size()] = '\0';
    start = buffer;
  } else {
    spill.assign(number);
    start = spill.c_str();
  }
  return true;
}
}  // namespace

namespace {
// Reads the decimal prefix with `convert` (strtof_l or strtod_l) in the C locale.
template <typename Number>
std::optional<Number> read_decimal_prefix(std::string_view text, Number (*convert)(const char*, char**, locale_t)) {
  char buffer[128];
  std::string spill;
  const char* start = nullptr;
  if (!number_text(text, buffer, sizeof buffer, spill, start)) return std::nullopt;
  return convert(start, nullptr, c_locale());
}
}  // namespace

// from_chars gives the correctly rounded float, as strtof does in the C locale; the prefix
// rules (blanks, a '+' sign, the longest readable number) are decimal_prefix_length's. Values
// out of the float range take strtof's results (infinity, or the rounded tiny value).
std::optional<float> read_float_prefix(std::string_view text) {
  const std::size_t length = decimal_prefix_length(text);
  if (length == 0) return std::nullopt;
  std::size_t first = 0;
  while (is_blank(text[first])) ++first;
  if (text[first] == '+') ++first;
  const char* const end = text.data() + length;
  float value;
  const auto result = std::from_chars(text.data() + first, end, value, std::chars_format::general);
  if (result.ec == std::errc() && result.ptr == end) return value;
  return read_decimal_prefix<float>(text, strtof_l);
}

std::optional<float> read_float_prefix_stepwise(std::string_view text) {
  return read_decimal_prefix<float>(text, strtof_l);
}

std::optional<double> read_double_prefix(std::string_view text) { return read_decimal_prefix<double>(text, strtod_l); }

std::optional<int> read_int_prefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !is_digit(text[i])) return std::nullopt;
  long long value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

engine_num_put::iter_type engine_num_put::do_put(iter_type out, std::ios_base& stream, char fill,
                                                 double value) const {
  const std::ios_base::fmtflags flags = stream.flags();
  const std::ios_base::fmtflags floatfield = flags & std::ios_base::floatfield;
  const int precision = static_cast<int>(stream.precision());
  const bool show_point = (flags & std::ios_base::showpoint) != 0;
  const bool show_sign = (flags & std::ios_base::showpos) != 0;
  std::string text;
  if (floatfield == std::ios_base::fixed) {
    text = printf_format(value, 'f', precision, show_point, show_sign);
  } else if (floatfield == std::ios_base::scientific) {
    text = printf_format(value, 'e', precision, show_point, show_sign);
  } else if (floatfield == (std::ios_base::fixed | std::ios_base::scientific)) {
    text = printf_format(value, 'a', precision, show_point, show_sign);
  } else if (!show_point && !show_sign && precision > 0 && precision <= 36) {
    append_general(text, value, precision);
  } else {
    text = printf_format(value, 'g', precision <= 0 ? 1 : precision, show_point, show_sign);
  }
  if (floatfield != (std::ios_base::fixed | std::ios_base::scientific)) widen_exponent(text);
  if (flags & std::ios_base::uppercase)
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  const std::streamsize width = stream.width();
  stream.width(0);
  std::size_t padding = width > 0 && static_cast<std::size_t>(width) > text.size()
                            ? static_cast<std::size_t>(width) - text.size() : 0;
  const std::ios_base::fmtflags adjust = flags & std::ios_base::adjustfield;
  std::size_t split = 0;  // where internal padding goes: after a sign
  if (adjust == std::ios_base::internal && !text.empty() && (text[0] == '-' || text[0] == '+')) split = 1;
  if (adjust == std::ios_base::left) {
    for (char c : text) *out++ = c;
    for (; padding > 0; --padding) *out++ = fill;
  } else if (adjust == std::ios_base::internal) {
    for (std::size_t i = 0; i < split; ++i) *out++ = text[i];
    for (; padding > 0; --padding) *out++ = fill;
    for (std::size_t i = split; i < text.size(); ++i) *out++ = text[i];
  } else {
    for (; padding > 0; --padding) *out++ = fill;
    for (char c : text) *out++ = c;
  }
  return out;
}

engine_num_put::iter_type engine_num_put::do_put(iter_type out, std::ios_base& stream, char fill,
                                                 long double value) const {
  return do_put(out, stream, fill, static_cast<double>(value));
}

}  // namespace heartwood
