// Special functions and distribution tails. The gamma and beta family keeps every named
// quantity in single precision: each expression is evaluated in double and rounded to float
// where it is assigned, so the probabilities carry about seven significant digits. The tails
// fall back on double-precision forms of the incomplete beta and gamma functions where those
// steps cannot answer: at large degrees of freedom, for arguments that float rounding moves
// onto an end of their range, and wherever the steps' value is not right to three digits.
#include "statistics/distributions.h"

#include "engine/error_reporting.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace heartwood {
namespace {

constexpr int max_iterations = 100;
constexpr double tolerance = 3e-7;
constexpr double floor_value = 1e-30;

constexpr float quiet_nan = std::numeric_limits<float>::quiet_NaN();

// Terms of tprob's series after which it gives way to the incomplete beta function: every df up
// to 131074 (131075 when odd) is summed in full.
constexpr std::int32_t tprob_term_limit = 65536;

float to_float(double value) { return static_cast<float>(value); }

// Keeps a continued-fraction quantity away from zero.
float floored(float value) { return std::fabs(static_cast<double>(value)) < floor_value ? to_float(floor_value) : value; }

// Horner's rule, coefficients from the highest power down to the constant term.
template <std::size_t N>
double polynomial(const double (&coefficients)[N], double x) {
  double result = coefficients[0];
  for (std::size_t i = 1; i < N; ++i) result = result * x + coefficients[i];
  return result;
}

}  // namespace

float lngamma(float x) {
  if (!(x > 0)) return quiet_nan;
  static constexpr double coefficients[6] = {76.18009172947146,     -86.50532032941678,
                                             24.01409824083091,     -1.231739572450155,
                                             0.001208650973866179, -5.395239384953e-6};
  const double xx = x;
  double y = xx;
  double t = xx + 5.5;
  t -= (xx + 0.5) * std::log(t);
  double s = 1.000000000190015;
  for (double c : coefficients) s += c / ++y;
  return to_float(-t + std::log(2.5066282746310007 * s / xx));
}

namespace {

// The single-precision steps of the family. Each returns false, instead of ending the engine,
// when its iteration runs out of rounds; the named routines end it then, and the tails fall
// back on the double-precision forms.

bool series_rounds(float& gamser, float a, float x, float& gln) {
  gln = lngamma(a);
  if (!(x > 0)) {
    if (x == 0) {
      gamser = 0;
      return true;
    }
    run_time_error("x less than 0 in routine gser");
  }
  float ap = a;
  float sum = to_float(1.0 / a);
  float term = sum;
  for (int n = 1; n <= max_iterations; ++n) {
    ap = to_float(ap + 1.0);
    term = to_float(static_cast<double>(x) / ap * term);
    sum = to_float(static_cast<double>(sum) + term);
    if (std::fabs(static_cast<double>(term)) < std::fabs(static_cast<double>(sum)) * tolerance) {
      gamser = to_float(sum * std::exp(-static_cast<double>(x) + a * std::log(static_cast<double>(x)) - gln));
      return true;
    }
  }
  return false;
}

bool fraction_rounds(float& gammcf, float a, float x, float& gln) {
  gln = lngamma(a);
  float b = to_float(static_cast<double>(x) + 1.0 - a);
  float c = to_float(1.0 / floor_value);
  float d = to_float(1.0 / b);
  float h = d;
  int i = 1;
  for (; i <= max_iterations; ++i) {
    const float an = to_float(-i * (i - static_cast<double>(a)));
    b = to_float(b + 2.0);
    d = floored(to_float(static_cast<double>(an) * d + b));
    c = floored(to_float(b + static_cast<double>(an) / c));
    d = to_float(1.0 / d);
    const float del = to_float(static_cast<double>(d) * c);
    h = to_float(static_cast<double>(h) * del);
    if (std::fabs(del - 1.0) < tolerance) break;
  }
  if (i > max_iterations) return false;
  gammcf = to_float(std::exp(-static_cast<double>(x) + a * std::log(static_cast<double>(x)) - gln) * h);
  return true;
}

// Q(a, x) for a > 0 and x ≥ 0 as gammq computes it; `failure` is the message of a routine that
// ran out of rounds, or null.
float upper_gamma_steps(float a, float x, const char*& failure) {
  float result = 0;
  float gln = 0;
  failure = nullptr;
  if (x < a + 1.0) {
    if (!series_rounds(result, a, x, gln)) failure = "a too large, ITMAX too small in routine gser";
    return to_float(1.0 - result);
  }
  if (!fraction_rounds(result, a, x, gln)) failure = "a too large, ITMAX too small in gcf";
  return result;
}

}  // namespace

void gser(float& gamser, float a, float x, float& gln) {
  if (!series_rounds(gamser, a, x, gln)) run_time_error("a too large, ITMAX too small in routine gser");
}

void gcf(float& gammcf, float a, float x, float& gln) {
  if (!fraction_rounds(gammcf, a, x, gln)) run_time_error("a too large, ITMAX too small in gcf");
}

float gammp(float a, float x) {
  if (!(x >= 0 && a > 0)) run_time_error("Invalid arguments in routine gammp");
  float result = 0;
  float gln = 0;
  if (x < a + 1.0) {
    gser(result, a, x, gln);
    return result;
  }
  gcf(result, a, x, gln);
  return to_float(1.0 - result);
}

float gammq(float a, float x) {
  if (!(x >= 0 && a > 0)) run_time_error("Invalid arguments in routine gammq");
  const char* failure = nullptr;
  const float result = upper_gamma_steps(a, x, failure);
  if (failure) run_time_error(failure);
  return result;
}

namespace {

// The continued fraction of the incomplete beta function for a, b > 0 in `result`; false when it
// runs out of rounds.
bool beta_fraction_rounds(float& result, float a, float b, float x) {
  const double xx = x;
  const float qab = to_float(static_cast<double>(a) + b);
  const float qap = to_float(a + 1.0);
  const float qam = to_float(a - 1.0);
  float c = 1;
  float d = floored(to_float(1.0 - qab * xx / qap));
  d = to_float(1.0 / d);
  float h = d;
  int m = 1;
  for (; m <= max_iterations; ++m) {
    const int m2 = 2 * m;
    float aa = to_float(m * (b - static_cast<double>(m)) * xx / ((qam + static_cast<double>(m2)) * (a + static_cast<double>(m2))));
    d = floored(to_float(1.0 + static_cast<double>(aa) * d));
    c = floored(to_float(1.0 + static_cast<double>(aa) / c));
    d = to_float(1.0 / d);
    h = to_float(static_cast<double>(h) * d * c);
    aa = to_float(-(a + static_cast<double>(m)) * (qab + static_cast<double>(m)) * xx /
                  ((a + static_cast<double>(m2)) * (qap + static_cast<double>(m2))));
    d = floored(to_float(1.0 + static_cast<double>(aa) * d));
    c = floored(to_float(1.0 + static_cast<double>(aa) / c));
    d = to_float(1.0 / d);
    const float del = to_float(static_cast<double>(d) * c);
    h = to_float(static_cast<double>(h) * del);
    if (std::fabs(del - 1.0) < tolerance) break;
  }
  if (m > max_iterations) return false;
  result = h;
  return true;
}

// I_x(a, b) for a, b > 0 and 0 ≤ x ≤ 1 as betai computes it; false when the continued fraction
// runs out of rounds.
bool beta_steps(float& result, float a, float b, float x) {
  float bt = 0;
  if (x != 0 && x != 1) {
    const float head = to_float(static_cast<double>(lngamma(to_float(static_cast<double>(a) + b))) - lngamma(a));
    bt = to_float(std::exp(head - static_cast<double>(lngamma(b)) + a * std::log(static_cast<double>(x)) +
                           b * std::log(1.0 - x)));
  }
  float fraction = 0;
  if (x < (a + 1.0) / (static_cast<double>(a) + b + 2.0)) {
    if (!beta_fraction_rounds(fraction, a, b, x)) return false;
    result = to_float(static_cast<double>(bt) * fraction / a);
    return true;
  }
  if (!beta_fraction_rounds(fraction, b, a, to_float(1.0 - x))) return false;
  result = to_float(1.0 - static_cast<double>(bt) * fraction / b);
  return true;
}

}  // namespace

float betacf(float a, float b, float x) {
  if (!(a > 0 && b > 0)) return quiet_nan;
  float h = 0;
  if (!beta_fraction_rounds(h, a, b, x)) run_time_error("a or b too big, or MAXIT too small in betacf function");
  return h;
}

float betai(float a, float b, float x) {
  if (!(x >= 0 && x <= 1)) run_time_error("Bad x in routine betai function");
  if (!(a > 0 && b > 0)) return quiet_nan;
  float result = 0;
  if (!beta_steps(result, a, b, x)) run_time_error("a or b too big, or MAXIT too small in betacf function");
  return result;
}

namespace {

// ---- Double-precision forms for the fall-backs ----------------------------------------------

constexpr double double_tolerance = 1e-15;
constexpr double double_floor = 1e-300;
// Rounds after which a double-precision iteration stops even unfinished: far more than any
// argument of the tails needs (about a few times √a), only a guard against an endless loop.
constexpr long long double_round_limit = 100000000;
// The tails take the single-precision steps only while their parameters (a + b of the beta
// function, a of the gamma function) are at most this, 2^16, that is up to 131072 degrees of
// freedom. Beyond it the steps may still meet their tolerance, but the float rounding of
// ln Γ, of size about 3e-8 · a ln a in the exponent, grows from a few per cent to wrong
// signs and infinities (the F tail at 10 and 10^7 d.f. would be −9.1, the chi-square tail at
// 2·10^7 d.f. 4.9).
constexpr double single_parameter_limit = 65536;
// From here Q(a, x) comes from the uniform asymptotic expansion.
constexpr double asymptotic_gamma_from = 1e6;

constexpr double log_root_two_pi = 0.91893853320467274178;  // ln √(2π)
constexpr double two_pi = 6.283185307179586477;

// δ(z) = ln Γ(z) − ((z − ½) ln z − z + ln √(2π)), the remainder of Stirling's formula: by its
// series from z = 10, where ln Γ itself would cancel against the leading terms, and from the
// platform's ln Γ below.
double stirling_remainder(double z) {
  if (z >= 10) {
    const double w = 1 / (z * z);
    return (1.0 / 12 - w * (1.0 / 360 - w * (1.0 / 1260 - w * (1.0 / 1680 - w * (1.0 / 1188))))) / z;
  }
  return std::lgamma(z) - ((z - 0.5) * std::log(z) - z + log_root_two_pi);
}

// The continued fraction of I_x(a, b), modified Lentz, for x < (a + 1)/(a + b + 2). In long
// double: with a large and x near 1 the fraction's first steps cancel to about 1/a of their
// size, which in double would cost a·1e-16 of relative accuracy.
long double beta_fraction(long double a, long double b, long double x) {
  const auto away_from_zero = [](long double v) { return std::fabs(v) < double_floor ? double_floor : v; };
  const long double qab = a + b;
  const long double qap = a + 1;
  const long double qam = a - 1;
  long double c = 1;
  long double d = 1 / away_from_zero(1 - qab * x / qap);
  long double h = d;
  for (long long m = 1; m <= double_round_limit; ++m) {
    const long double dm = static_cast<long double>(m);
    const long double m2 = 2 * dm;
    long double aa = dm * (b - dm) * x / ((qam + m2) * (a + m2));
    d = 1 / away_from_zero(1 + aa * d);
    c = away_from_zero(1 + aa / c);
    h *= d * c;
    aa = -(a + dm) * (qab + dm) * x / ((a + m2) * (qap + m2));
    d = 1 / away_from_zero(1 + aa * d);
    c = away_from_zero(1 + aa / c);
    const long double del = d * c;
    h *= del;
    if (std::fabs(del - 1) < double_tolerance) break;
  }
  return h;
}

// Q(a, x) by the leading term of Temme's uniform expansion:
// Q = ½ erfc(η √(a/2)) + e^(−aη²/2)/√(2πa) · (1/(λ − 1) − 1/η), λ = x/a, η²/2 = λ − 1 − ln λ,
// η of the sign of λ − 1. The next term is of order 1/a relative to the second.
double asymptotic_upper_gamma(double a, double x) {
  const long double u = (static_cast<long double>(x) - a) / a;  // λ − 1
  const long double half_eta_squared = u - std::log1p(u);
  const long double eta = (u < 0 ? -1 : 1) * std::sqrt(2 * half_eta_squared);
  // 1/u − 1/η cancels near λ = 1, where its series takes over.
  const long double correction =
      std::fabs(eta) < 1e-3L ? -1.0L / 3 + eta / 12 - 2 * eta * eta / 135 : 1 / u - 1 / eta;
  const double e = static_cast<double>(eta);
  return 0.5 * std::erfc(e * std::sqrt(a / 2)) +
         std::exp(-a * static_cast<double>(half_eta_squared)) / std::sqrt(two_pi * a) * static_cast<double>(correction);
}

// x = d/(d + s) and y = s/(d + s) = 1 − x for I_x of the F and t tails, each by its own
// division, so that the smaller keeps its digits; an infinite s leaves all of the weight on y.
struct beta_weights {
  double x;
  double y;
};
beta_weights split_weights(double d, double s) {
  if (std::isinf(s)) return {0.0, 1.0};
  const double total = d + s;
  return {d / total, s / total};
}

// The weights of Student's t, x = df/(df + t²) and y = t²/(df + t²). Where t² overflows (|t|
// beyond about 1.34e154) they come from r = df/t², so that x keeps its tiny value.
beta_weights student_weights(double df, double t) {
  const double squared = t * t;
  if (!std::isinf(squared)) return split_weights(df, squared);
  const double r = df / t / t;
  return {r / (1 + r), 1 / (1 + r)};
}

// A value of the single-precision steps (or of tprob's series) stands where it is right to three
// significant digits: inside [0, 1] and within 1e-3 relative, or 1e-12 absolute for tiny tails,
// of the double-precision value. Elsewhere, at large degrees of freedom where the float rounding
// of the arguments and of ln Γ adds up, the double-precision value replaces it.
bool agrees_to_three_digits(double value, double precise) {
  return value >= 0 && value <= 1 && std::fabs(value - precise) <= std::max(1e-3 * precise, 1e-12);
}

// Picks the single-precision value of I_x(a, b) where betai's steps give it and it agrees with
// the double-precision one, else the double-precision one. The float arguments are those the
// steps take; a, b, x and y = 1 − x are the same quantities unrounded.
float beta_tail(float a_float, float b_float, float x_float, double a, double b, double x, double y) {
  // Arguments outside the domain get betai's own answer: its fatal end, or a quiet NaN.
  if (!(x_float >= 0 && x_float <= 1) || !(a_float > 0 && b_float > 0)) return betai(a_float, b_float, x_float);
  // An x just outside [0, 1] that the rounding brought back onto an end (a slightly negative F,
  // such as a regression sum of squares that rounding left a hair below 0) keeps betai's
  // answer for the rounded x, as at every d.f. before.
  if (!(x >= 0 && x <= 1 && y >= 0 && y <= 1)) return betai(a_float, b_float, x_float);
  const bool rounded_onto_end = (x_float == 0 && x > 0) || (x_float == 1 && y > 0);
  const bool within_single = static_cast<double>(a_float) + b_float <= single_parameter_limit;
  const double precise = incomplete_beta(a, b, x, y);
  float result = 0;
  if (within_single && !rounded_onto_end && beta_steps(result, a_float, b_float, x_float) &&
      agrees_to_three_digits(result, precise))
    return result;
  return to_float(precise);
}

}  // namespace

double incomplete_beta(double a, double b, double x, double y) {
  if (!(a > 0 && b > 0 && x >= 0 && y >= 0 && x <= 1 && y <= 1) || std::isinf(a) || std::isinf(b))
    return std::numeric_limits<double>::quiet_NaN();
  if (x == 0) return 0;
  if (y == 0) return 1;
  // Both x and 1 − x, and their logarithms, come from the smaller of the two, which carries the
  // digits; the one near 1 enters only through log1p.
  const bool x_smaller = x <= y;
  const long double small = x_smaller ? x : y;
  const long double large = 1 - small;
  const long double log_small = std::log(small);
  const long double log_large = std::log1p(-small);
  const long double log_x = x_smaller ? log_small : log_large;
  const long double log_y = x_smaller ? log_large : log_small;
  // ln of the front factor x^a y^b Γ(a + b)/(Γ(a) Γ(b)). With x0 = a/(a + b) and y0 = b/(a + b),
  // Stirling's formula turns it into a ln(x/x0) + b ln(y/y0) + ½ ln(ab/(2π(a + b))) plus the
  // remainders, whose parts no longer cancel in the large numbers ln Γ would give. The two
  // products are taken in long double: near x0 they cancel, and each carries an absolute error
  // of its parameter times the rounding unit, which in long double stays near 1e-10 even at
  // parameters of 2^30, however far x lies from x0.
  const long double la = a;
  const long double lb = b;
  const long double log_x0 = -std::log1p(lb / la);
  const long double log_y0 = -std::log1p(la / lb);
  const long double log_front = la * (log_x - log_x0) + lb * (log_y - log_y0) +
                                0.5 * std::log(a / (a + b) * b / two_pi) + stirling_remainder(a + b) -
                                stirling_remainder(a) - stirling_remainder(b);
  const long double front = std::exp(log_front);
  const long double value = x < (a + 1) / (a + b + 2)
                                ? front * beta_fraction(la, lb, x_smaller ? small : large) / la
                                : 1 - front * beta_fraction(lb, la, x_smaller ? large : small) / lb;
  // Rounding may leave the value a hair outside [0, 1].
  return std::clamp(static_cast<double>(value), 0.0, 1.0);
}

double upper_incomplete_gamma(double a, double x) {
  if (!(a > 0 && x >= 0)) return std::numeric_limits<double>::quiet_NaN();
  if (std::isinf(a)) return std::isinf(x) ? std::numeric_limits<double>::quiet_NaN() : 1.0;
  if (x == 0) return 1;
  if (std::isinf(x)) return 0;
  if (a >= asymptotic_gamma_from) return asymptotic_upper_gamma(a, x);
  // ln of the front factor x^a e^(−x)/Γ(a); from a = 10 through Stirling's formula, as
  // −a (u − ln(1 + u)) + ½ ln(a/(2π)) − δ(a) with u = (x − a)/a, which keeps its digits when x
  // and a are large and close.
  double log_front;
  if (a >= 10) {
    const double u = (x - a) / a;
    log_front = -a * (u - std::log1p(u)) + 0.5 * std::log(a / two_pi) - stirling_remainder(a);
  } else {
    log_front = -x + a * std::log(x) - std::lgamma(a);
  }
  const double front = std::exp(log_front);
  if (x < a + 1) {
    // P(a, x) = front/a · Σ x^n/((a + 1)…(a + n)).
    double term = 1;
    double sum = 1;
    for (long long n = 1; n <= double_round_limit; ++n) {
      term *= x / (a + static_cast<double>(n));
      sum += term;
      if (term < sum * double_tolerance) break;
    }
    return 1 - front * sum / a;
  }
  // The continued fraction, modified Lentz.
  double b = x + 1 - a;
  double c = 1 / double_floor;
  double d = 1 / b;
  double h = d;
  for (long long i = 1; i <= double_round_limit; ++i) {
    const double di = static_cast<double>(i);
    const double an = -di * (di - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < double_floor) d = double_floor;
    c = b + an / c;
    if (std::fabs(c) < double_floor) c = double_floor;
    d = 1 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1) < double_tolerance) break;
  }
  return front * h;
}

float f_upper_tail(std::int32_t df1, std::int32_t df2, float f) {
  const float numerator_df = static_cast<float>(df1);
  const float denominator_df = static_cast<float>(df2);
  const float x = to_float(denominator_df / (denominator_df + static_cast<double>(numerator_df) * f));
  const beta_weights weights = split_weights(df2, static_cast<double>(df1) * f);
  return beta_tail(to_float(0.5 * denominator_df), to_float(0.5 * numerator_df), x, 0.5 * df2, 0.5 * df1,
                   weights.x, weights.y);
}

float chi_square_upper_tail(double statistic, double df) {
  const double half = statistic >= 0 ? statistic / 2 : 0;
  const float a = to_float(df / 2);
  const float x = to_float(half);
  // Arguments outside the domain get gammq's fatal end.
  if (!(x >= 0 && a > 0)) return gammq(a, x);
  const double precise = upper_incomplete_gamma(df / 2, half);
  const char* failure = nullptr;
  if (a <= single_parameter_limit && !(x == 0 && half > 0)) {
    const float result = upper_gamma_steps(a, x, failure);
    if (!failure && agrees_to_three_digits(result, precise)) return result;
  }
  return to_float(precise);
}

float t_two_sided_tail(double t, std::int32_t df) {
  const beta_weights weights = student_weights(df, t);
  return beta_tail(to_float(0.5 * df), 0.5f, to_float(weights.x), 0.5 * df, 0.5, weights.x, weights.y);
}

namespace {

// P(T ≤ t) by the finite trigonometric series in `result`, finite t, with z = df/(df + t²) the
// x of student_weights; false when the series gave way after tprob_term_limit terms without
// ending.
bool student_series(double t, std::int32_t df, double z, double& result) {
  const double w = t / std::sqrt(static_cast<double>(df));
  // w √z = t/√(df + t²), the sine of θ; where t² overflows it is ±1 (df/t² is then below
  // 1e-299), which w √z would leave as 0·∞ and a probability of one half.
  const bool overflows = std::isinf(t * t);
  const double sine = std::copysign(1.0, t);
  const int j = df % 2;
  double s = 1;
  double u = 1;
  std::int32_t terms = 0;
  for (std::int32_t k = j + 2; k <= df - 2; k += 2) {
    if (terms == tprob_term_limit) return false;
    ++terms;
    u = u * z * (k - 1) / k;
    const double before = s;
    s = s + u;
    if (s == before) break;
  }
  if (j == 0) {
    result = overflows ? 0.5 + 0.5 * sine * s : 0.5 + (0.5 * w) * std::sqrt(z) * s;
    return true;
  }
  if (df == 1) s = 0;
  result = (std::atan(w) + w * z * s) * 0.3183098861837907 + 0.5;
  return true;
}

}  // namespace

double tprob(double t, std::int32_t df) {
  if (df < 1) run_time_error("tprob function is mishandled");
  if (std::isinf(t)) return t > 0 ? 1.0 : 0.0;
  // The lower tail below −|t| is half of I_x(df/2, 1/2) with x = df/(df + t²).
  const beta_weights weights = student_weights(df, t);
  const double half_tail = 0.5 * incomplete_beta(0.5 * df, 0.5, weights.x, weights.y);
  const double precise = t < 0 ? half_tail : 1 - half_tail;
  double series = 0;
  if (student_series(t, df, weights.x, series) && agrees_to_three_digits(series, precise)) return series;
  return precise;
}

double twice_density_complement(double z) {
  return 2 * (1 - std::exp(-z * z / 2) * (1 / std::sqrt(6.2831853)));
}

double normal_cdf(double x) {
  static constexpr double n1[] = {0.0116111066365377, 0.3951404679838207, 28.46603853776254, 188.742618842651,
                                  3209.377589138469};
  static constexpr double d1[] = {0.1767766952966369, 8.34431643857962, 172.5514762600375, 1813.893686502485,
                                  8044.716608901563};
  static constexpr double n2[] = {2.1531153547440383e-8, 0.5641884969886701, 8.883149794388377,
                                  66.11919063714163,     298.6351381974001,  881.952221241769,
                                  1712.0476126340707,    2051.0783778260716, 1230.3393547979972};
  static constexpr double d2[] = {1,
                                  15.744926110709835,
                                  117.6939508913125,
                                  537.1811018620099,
                                  1621.3895745666903,
                                  3290.7992357334597,
                                  4362.619090143247,
                                  3439.3676741437216,
                                  1230.3393548037495};
  static constexpr double n3[] = {0.016315387137302097, 0.30532663496123236,  0.36034489994980445,
                                  0.12578172611122926,  0.016083785148742275, 0.0006587491615298378};
  static constexpr double d3[] = {1, 2.568520192289822, 1.8729528499234604, 0.5279051029514285, 0.06051834131244132,
                                  0.0023352049762686918};
  constexpr double sqrt2 = 1.4142135623730951;

  if (std::isnan(x)) return std::numeric_limits<double>::quiet_NaN();
  if (std::isinf(x)) return x < 0 ? 0.0 : 1.0;
  const double y = std::fabs(x);
  if (y <= 0.6629126073623883) {
    const double q = y * y;
    return 0.5 + x * polynomial(n1, q) / polynomial(d1, q);
  }
  double e = std::exp(-y * y / 2) / 2;
  double r;
  if (y <= 4) {
    const double w = y / sqrt2;
    r = e * polynomial(n2, w) / polynomial(d2, w);
  } else {
    e = e * sqrt2 / y;
    const double v = 2 / (y * y);
    r = (0.5641895835477563 - v * polynomial(n3, v) / polynomial(d3, v)) * e;
  }
  return x < 0 ? r : 1 - r;
}

double normal_quantile(double p) {
  static constexpr double na[] = {-25.44106049637, 41.39119773534, -18.61500062529, 2.50662823884};
  static constexpr double da[] = {3.13082909833, -21.06224101826, 23.08336743743, -8.4735109309, 1};
  static constexpr double tail[] = {3.960315187e-7,     2.888167364e-7,     3.21767881768e-5,
                                    0.0003951896511919, 0.0038405729373609, 0.0276438810333863,
                                    0.1607979714918209, 0.9761690190917186, 0.3374754822726147};
  const double y = p - 0.5;
  if (std::fabs(y) < 0.42) {
    const double r = y * y;
    return y * polynomial(na, r) / polynomial(da, r);
  }
  double r = y <= 0 ? p : 1 - p;
  r = std::log(-std::log(r));
  const double x = polynomial(tail, r);
  return y < 0 ? -x : x;
}

}  // namespace heartwood
