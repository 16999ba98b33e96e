// Number formatting and reading independent of the locale, with three-digit exponents.
#include "engine/platform/number_format.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

namespace {
// The general format written from `count` significant digits (no trailing zero unless the
// only digit) and the decimal exponent of the first one, as printf's %g lays them out.
char* write_general_digits(char* at, bool negative, const char* digits, int count, int exponent, int precision) {
  if (negative) *at++ = '-';
  if (exponent < -4 || exponent >= precision) {
    *at++ = digits[0];
    if (count > 1) {
      *at++ = '.';
      for (int i = 1; i < count; ++i) *at++ = digits[i];
    }
    *at++ = 'e';
    *at++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    char exponent_digits[8];
    int length = 0;
    for (int m = magnitude; m > 0 || length < 3; m /= 10) exponent_digits[length++] = static_cast<char>('0' + m % 10);
    while (length > 0) *at++ = exponent_digits[--length];
  } else if (exponent >= 0) {
    for (int i = 0; i <= exponent; ++i) *at++ = i < count ? digits[i] : '0';
    if (count > exponent + 1) {
      *at++ = '.';
      for (int i = exponent + 1; i < count; ++i) *at++ = digits[i];
    }
  } else {
    *at++ = '0';
    *at++ = '.';
    for (int i = -1; i > exponent; --i) *at++ = '0';
    for (int i = 0; i < count; ++i) *at++ = digits[i];
  }
  return at;
}

constexpr std::uint64_t powers_of_ten[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull,
                                           10000000ull, 100000000ull, 1000000000ull, 10000000000ull,
                                           100000000000ull, 1000000000000ull, 10000000000000ull,
                                           100000000000000ull, 1000000000000000ull, 10000000000000000ull,
                                           100000000000000000ull, 1000000000000000000ull,
                                           10000000000000000000ull};

using wide = unsigned __int128;

int bit_width_of(wide v) {
  const auto high = static_cast<std::uint64_t>(v >> 64);
  if (high != 0) return 128 - __builtin_clzll(high);
  const auto low = static_cast<std::uint64_t>(v);
  return low == 0 ? 0 : 64 - __builtin_clzll(low);
}

// m * 2^q * 10^k split exactly into its integer part and how the rest compares with one half
// (-1 below, 0 equal, 1 above). False when the numbers would not fit in 128 bits.
bool scale_exactly(std::uint64_t m, int q, int k, wide& integer, int& rest) {
  if (k > 19 || k < -19) return false;
  wide numerator = m, denominator = 1;
  if (k >= 0)
    numerator *= powers_of_ten[k];
  else
    denominator = powers_of_ten[-k];
  if (q >= 0) {
    if (bit_width_of(numerator) + q > 127) return false;
    numerator <<= q;
  } else if (denominator == 1) {
    const int shift = -q;
    if (shift > 126) return false;
    integer = numerator >> shift;
    const wide remainder = numerator & ((wide{1} << shift) - 1);
    const wide half = wide{1} << (shift - 1);
    rest = remainder < half ? -1 : remainder == half ? 0 : 1;
    return true;
  } else {
    if (bit_width_of(denominator) - q > 126) return false;
    denominator <<= -q;
  }
  integer = numerator / denominator;
  const wide twice_remainder = (numerator % denominator) << 1;
  rest = twice_remainder < denominator ? -1 : twice_remainder == denominator ? 0 : 1;
  return true;
}

// The general format with `precision` (at most 9) digits from the exact binary value of x:
// x = m * 2^q is scaled by a power of ten so that its integer part has `precision` digits,
// and rounded by the exact remainder. Returns the end of the text, or null for values this
// cannot scale in 128 bits, for infinities and not-a-number, and on an exact tie, which the
// platform's rounding decides.
char* write_general_exactly(char* at, double x, int precision) {
  if (!std::isfinite(x)) return nullptr;
  const bool negative = std::signbit(x);
  if (x == 0.0) {
    if (negative) *at++ = '-';
    *at++ = '0';
    return at;
  }
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0) return nullptr;  // subnormal
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int q = biased - 1075;
  const int binary_exponent = biased - 1022;
  // 2^(binary_exponent-1) <= |x| < 2^binary_exponent: the decimal exponent is this or one more.
  int exponent = ((binary_exponent - 1) * 78913) >> 18;
  for (int attempt = 0; attempt < 3; ++attempt) {
    wide integer;
    int rest;
    if (!scale_exactly(m, q, precision - 1 - exponent, integer, rest)) return nullptr;
    if (integer >= powers_of_ten[precision]) {
      ++exponent;
      continue;
    }
    if (integer < powers_of_ten[precision - 1]) {
      --exponent;
      continue;
    }
    if (rest == 0) return nullptr;
    auto n = static_cast<std::uint32_t>(integer) + (rest > 0 ? 1u : 0u);
    if (n == powers_of_ten[precision]) {
      n = static_cast<std::uint32_t>(powers_of_ten[precision - 1]);
      ++exponent;
    }
    char digits[16];
    for (int i = precision - 1; i >= 0; --i, n /= 10) digits[i] = static_cast<char>('0' + n % 10);
    int count = precision;
    while (count > 1 && digits[count - 1] == '0') --count;
    return write_general_digits(at, negative, digits, count, exponent, precision);
  }
  return nullptr;
}
}  // namespace

std::size_t write_general(char* buffer, double x, int precision) {
  if (precision <= 0) precision = 6;
  if (precision > 36) precision = 36;
  if (precision <= 9)
    if (const char* end = write_general_exactly(buffer, x, precision)) return static_cast<std::size_t>(end - buffer);
  const auto result = std::to_chars(buffer, buffer + general_text_capacity - 1, x, std::chars_format::general, precision);
  std::size_t length = static_cast<std::size_t>(result.ptr - buffer);
  // to_chars writes exponents with at least two digits; the engine's streams write three.
  for (std::size_t i = 0; i < length; ++i) {
    if (buffer[i] == 'e') {
      const std::size_t digits_start = i + 2;  // to_chars always writes the exponent's sign
      const std::size_t digits = length - digits_start;
      if (digits < 3) {
        std::memmove(buffer + digits_start + 1, buffer + digits_start, digits);
        buffer[digits_start] = '0';
        ++length;
      }
      break;
    }
  }
  return length;
}

void append_general(std::string& out, double x, int precision) {
  char buffer[general_text_capacity];
  out.append(buffer, write_general(buffer, x, precision));
}

std::string format_general(double x, int precision) {
  std::string text;
  append_general(text, x, precision);
  return text;
}

namespace {
// A decimal number as the prefix rules take it: digits (the first 19 significant ones in
// `mantissa`), the power of ten that scales them, and where the number ends.
struct decimal_scan {
  std::size_t length = 0;  // characters used, leading blanks included; 0 when there is no number
  std::size_t first = 0;   // where the number starts after blanks and a '+'
  bool negative = false;
  std::uint64_t mantissa = 0;
  int significant = 0;     // significant digits seen (beyond 19 they only count)
  long long exponent = 0;  // the value is mantissa * 10^exponent when significant <= 19
};

decimal_scan scan_decimal(std::string_view text) {
  decimal_scan scan;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && is_blank(text[i])) ++i;
  std::size_t first = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    scan.negative = text[i] == '-';
    first += text[i] == '+';
    ++i;
  }
  scan.first = first;
  std::size_t digits = 0;
  long long dropped = 0;  // integer digits beyond the 19 kept
  auto take = [&](char c, bool fraction) {
    ++digits;
    if (scan.mantissa == 0 && c == '0') {
      if (fraction) --scan.exponent;
      return;
    }
    if (scan.significant < 19) {
      scan.mantissa = scan.mantissa * 10 + static_cast<unsigned>(c - '0');
      if (fraction) --scan.exponent;
    } else if (!fraction) {
      ++dropped;
    }
    ++scan.significant;
  };
  while (i < n && is_digit(text[i])) take(text[i++], false);
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && is_digit(text[i])) take(text[i++], true);
  }
  if (digits == 0) return decimal_scan{};
  scan.exponent += dropped;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    bool exponent_negative = false;
    if (j < n && (text[j] == '+' || text[j] == '-')) exponent_negative = text[j++] == '-';
    const std::size_t exponent_start = j;
    long long written = 0;
    while (j < n && is_digit(text[j])) {
      if (written < 100000) written = written * 10 + (text[j] - '0');
      ++j;
    }
    if (j > exponent_start) {  // an exponent without digits is not part of the number
      scan.exponent += exponent_negative ? -written : written;
      i = j;
    }
  }
  scan.length = i;
  return scan;
}
}  // namespace

std::size_t decimal_prefix_length(std::string_view text) { return scan_decimal(text).length; }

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

// Reads the decimal prefix with `convert` (strtof_l or strtod_l) in the C locale.
template <typename Number>
std::optional<Number> read_decimal_prefix(std::string_view text, Number (*convert)(const char*, char**, locale_t)) {
  char buffer[128];
  std::string spill;
  const char* start = nullptr;
  if (!number_text(text, buffer, sizeof buffer, spill, start)) return std::nullopt;
  return convert(start, nullptr, c_locale());
}

// Powers of ten that a float holds exactly.
constexpr float exact_float_powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
}  // namespace

// The correctly rounded float, as strtof gives it in the C locale. A mantissa below 2^24
// scaled by at most 10^10 is one exact float operation on exact operands, so one rounding;
// every other number goes through from_chars, and values beyond the float range through strtof
// (infinity, or the rounded tiny value).
std::optional<float> read_float_prefix(std::string_view text) {
  const decimal_scan scan = scan_decimal(text);
  if (scan.length == 0) return std::nullopt;
  if (scan.significant <= 19 && scan.mantissa < (std::uint64_t{1} << 24) && scan.exponent >= -10 &&
      scan.exponent <= 10) {
    const float mantissa = static_cast<float>(scan.mantissa);
    float value = scan.exponent < 0 ? mantissa / exact_float_powers[-scan.exponent]
                                    : mantissa * exact_float_powers[scan.exponent];
    return scan.negative ? -value : value;
  }
  const char* const end = text.data() + scan.length;
  float value;
  const auto result = std::from_chars(text.data() + scan.first, end, value, std::chars_format::general);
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
