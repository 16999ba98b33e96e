// ExtendedReal: the value in which generators report their population mean and variance, an
// ordinary number or one of four special values, with the arithmetic and the text of each.
#pragma once

#include <ostream>

namespace heartwood {

class ExtendedReal {
 public:
  enum Kind { Number = 0, PosInfinity = 1, NegInfinity = 2, Undefined = 3, Absent = 4 };

  ExtendedReal() = default;                                  // Absent
  ExtendedReal(double value) : finite_value(value), kind(Number) {}
  ExtendedReal(Kind special) : kind(special) {}

  // Meaningful only when kind is Number.
  double finite_value = 0.0;
  Kind kind = Absent;

  bool IsNumber() const { return kind == Number; }
};

ExtendedReal operator+(const ExtendedReal& a, const ExtendedReal& b);
ExtendedReal operator-(const ExtendedReal& a, const ExtendedReal& b);
ExtendedReal operator*(const ExtendedReal& a, const ExtendedReal& b);
ExtendedReal operator-(const ExtendedReal& a);
ExtendedReal Squared(const ExtendedReal& a);

// A Number is written as the double with the stream's width, precision and format; the special
// values as "plus-infinity", "minus-infinity", "indefinite" and "missing", padded to the width.
std::ostream& operator<<(std::ostream& stream, const ExtendedReal& value);

}  // namespace heartwood
