// Arithmetic and stream text of ExtendedReal. In every two-operand operator an Absent operand
// wins over an Undefined one, and both win over the infinities.
#include "random/extended_real.h"

#include "engine/platform/console.h"

namespace heartwood {
namespace {

// True when at least one operand has the given kind; each operator tests Absent before Undefined
// with it, which is what gives Absent its precedence.
bool either(const ExtendedReal& a, const ExtendedReal& b, ExtendedReal::Kind kind) {
  return a.kind == kind || b.kind == kind;
}

}  // namespace

// Two Numbers add as plain doubles. Otherwise the special kinds decide the result: Absent, then
// Undefined, then the infinities.
ExtendedReal operator+(const ExtendedReal& a, const ExtendedReal& b) {
  if (a.IsNumber() && b.IsNumber()) return ExtendedReal(a.finite_value + b.finite_value);
  if (either(a, b, ExtendedReal::Absent)) return ExtendedReal::Absent;
  if (either(a, b, ExtendedReal::Undefined)) return ExtendedReal::Undefined;
  // A positive infinity absorbs a number or another positive infinity; only +inf + -inf is
  // Undefined.
  if (a.kind == ExtendedReal::PosInfinity)
    return b.kind == ExtendedReal::NegInfinity ? ExtendedReal(ExtendedReal::Undefined) : a;
  if (a.kind == ExtendedReal::NegInfinity)
    return b.kind == ExtendedReal::PosInfinity ? ExtendedReal(ExtendedReal::Undefined) : a;
  return b;  // a is a number, b infinite
}

// Subtraction mirrors addition, but same-signed infinities cancel to Undefined, e.g. +inf - +inf.
ExtendedReal operator-(const ExtendedReal& a, const ExtendedReal& b) {
  if (a.IsNumber() && b.IsNumber()) return ExtendedReal(a.finite_value - b.finite_value);
  if (either(a, b, ExtendedReal::Absent)) return ExtendedReal::Absent;
  if (either(a, b, ExtendedReal::Undefined)) return ExtendedReal::Undefined;
  if (a.kind == ExtendedReal::PosInfinity)
    return b.kind == ExtendedReal::PosInfinity ? ExtendedReal(ExtendedReal::Undefined) : a;
  if (a.kind == ExtendedReal::NegInfinity)
    return b.kind == ExtendedReal::NegInfinity ? ExtendedReal(ExtendedReal::Undefined) : a;
  // The sign flips through unary minus, so 3 - (+inf) gives -inf.
  return -b;  // a is a number, b infinite
}

// Two Numbers multiply as doubles. Zero times any infinity is Undefined, and otherwise the sign of
// the finite factor decides the result, e.g. -2 * +inf gives -inf.
ExtendedReal operator*(const ExtendedReal& a, const ExtendedReal& b) {
  if (a.IsNumber() && b.IsNumber()) return ExtendedReal(a.finite_value * b.finite_value);
  if (either(a, b, ExtendedReal::Absent)) return ExtendedReal::Absent;
  if (either(a, b, ExtendedReal::Undefined)) return ExtendedReal::Undefined;
  if (a.IsNumber()) {
    if (a.finite_value == 0.0) return ExtendedReal::Undefined;
    return a.finite_value > 0.0 ? b : -b;
  }
  if (b.IsNumber()) {
    if (b.finite_value == 0.0) return ExtendedReal::Undefined;
    return b.finite_value > 0.0 ? a : -a;
  }
  // Both are infinite here: +inf keeps b as it is and -inf negates it, so -inf * -inf gives +inf.
  return a.kind == ExtendedReal::PosInfinity ? b : -b;
}

// Numbers are negated and the infinities swap; Undefined and Absent pass through unchanged.
ExtendedReal operator-(const ExtendedReal& a) {
  switch (a.kind) {
    case ExtendedReal::Number: return ExtendedReal(-a.finite_value);
    case ExtendedReal::PosInfinity: return ExtendedReal::NegInfinity;
    case ExtendedReal::NegInfinity: return ExtendedReal::PosInfinity;
    default: return a;
  }
}

// Goes through operator*, so an infinity squares to +inf, and Absent and Undefined pass through.
ExtendedReal Squared(const ExtendedReal& a) { return a * a; }

std::ostream& operator<<(std::ostream& stream, const ExtendedReal& value) {
  switch (value.kind) {
    case ExtendedReal::Number: return stream << value.finite_value;
    case ExtendedReal::PosInfinity: return stream << "plus-infinity";
    case ExtendedReal::NegInfinity: return stream << "minus-infinity";
    case ExtendedReal::Undefined: return stream << "indefinite";
    case ExtendedReal::Absent: return stream << "missing";
  }
  // Reached only for a kind outside the enumeration; nothing is written.
  return stream;
}

}  // namespace heartwood
