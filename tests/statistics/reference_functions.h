// Reference values for the special-function tests, computed in long double by methods other
// than the library's: Stirling's series for ln Γ, power series for the incomplete gamma and
// beta functions and for Φ, Laplace's continued fraction for the normal tail, finite sums for
// whole-number parameters, and Fisher's expansion of Student's t about the normal.
#pragma once

#include <cmath>

namespace heartwood::testing {

inline constexpr long double reference_pi = 3.141592653589793238462643383279502884L;

// ln Γ(x), x > 0: shifted up to 20 by the recurrence, then Stirling's series.
inline long double reference_lngamma(long double x) {
  long double shift = 0;
  while (x < 20) {
    shift += std::log(x);
    x += 1;
  }
  const long double z = 1 / x;
  const long double z2 = z * z;
  const long double series =
      z * (1.0L / 12 - z2 * (1.0L / 360 - z2 * (1.0L / 1260 - z2 * (1.0L / 1680 - z2 * (1.0L / 1188)))));
  return (x - 0.5L) * std::log(x) - x + 0.5L * std::log(2 * reference_pi) + series - shift;
}

// P(a, x) = x^a e^(−x)/Γ(a + 1) · Σ x^n/((a + 1)…(a + n)).
inline long double reference_lower_gamma(long double a, long double x) {
  if (x == 0) return 0;
  long double term = 1;
  long double sum = 1;
  for (int n = 1; n < 100000; ++n) {
    term *= x / (a + n);
    sum += term;
    if (term < sum * 1e-21L && n > x) break;
  }
  return std::exp(a * std::log(x) - x - reference_lngamma(a + 1)) * sum;
}

// I_x(a, b) from the hypergeometric series x^a (1 − x)^b/(a B(a, b)) · Σ (a + b)_n/(a + 1)_n x^n,
// with I_x(a, b) = 1 − I_(1−x)(b, a) on the side where the series is slow. `one_minus_x` is
// 1 − x, passed separately so that it keeps its own precision.
inline long double reference_betai(long double a, long double b, long double x, long double one_minus_x) {
  if (x == 0) return 0;
  if (one_minus_x == 0) return 1;
  if (x > (a + 1) / (a + b + 2)) return 1 - reference_betai(b, a, one_minus_x, x);
  long double term = 1;
  long double sum = 1;
  for (int n = 1; n < 1000000; ++n) {
    term *= (a + b + n - 1) / (a + n) * x;
    sum += term;
    if (term < sum * 1e-21L) break;
  }
  const long double log_beta = reference_lngamma(a) + reference_lngamma(b) - reference_lngamma(a + b);
  return std::exp(a * std::log(x) + b * std::log(one_minus_x) - log_beta) / a * sum;
}

// I_x(a, b) for a whole number b: the finite sum x^a Σ_{j<b} (a)_j/j! y^j, with y = 1 − x passed
// separately so that it keeps its own precision.
inline long double reference_betai_whole_b(long double a, int b, long double x, long double y) {
  long double term = 1;
  long double sum = 1;
  for (int j = 1; j < b; ++j) {
    term *= (a + j - 1) / j * y;
    sum += term;
  }
  return std::exp(a * std::log(x)) * sum;
}

// Q(a, x) for a whole number a: the Poisson sum e^(−x) Σ_{k<a} x^k/k!, taken from k = a − 1
// downwards until the terms no longer count.
inline long double reference_upper_gamma_whole_a(long long a, long double x) {
  const long double log_top = -x + (a - 1) * std::log(x) - std::lgamma(static_cast<long double>(a));
  long double term = 1;
  long double sum = 1;
  for (long long k = a - 1; k >= 1; --k) {
    term *= k / x;
    sum += term;
    if (term < sum * 1e-22L) break;
  }
  return std::exp(log_top) * sum;
}

// P(T ≤ t) for Student's t by the finite trigonometric series in long double, every term taken.
inline long double reference_student_t_series(long double t, long long df) {
  const long double z = df / (df + t * t);
  const long double w = t / std::sqrt(static_cast<long double>(df));
  long double u = 1;
  long double s = 1;
  for (long long k = df % 2 + 2; k <= df - 2; k += 2) {
    u *= z * (k - 1) / k;
    s += u;
  }
  if (df % 2 == 0) return 0.5L + 0.5L * w * std::sqrt(z) * s;
  if (df == 1) s = 0;
  return (std::atan(w) + w * z * s) / reference_pi + 0.5L;
}

inline long double reference_normal_density(long double x) {
  return std::exp(-x * x / 2) / std::sqrt(2 * reference_pi);
}

// Φ(x): the series 0.5 + φ(x) Σ x^(2n+1)/(2n+1)!! near the centre, Laplace's continued
// fraction φ(y)/(y + 1/(y + 2/(y + …))) for the tail beyond |x| = 3.
inline long double reference_normal_cdf(long double x) {
  const long double y = std::fabs(x);
  if (y < 3) {
    long double term = x;
    long double sum = x;
    for (int n = 1; n < 1000; ++n) {
      term *= x * x / (2 * n + 1);
      sum += term;
      if (std::fabs(term) < std::fabs(sum) * 1e-21L) break;
    }
    return 0.5L + reference_normal_density(x) * sum;
  }
  long double fraction = y;
  for (int k = 2000; k >= 1; --k) fraction = y + k / fraction;
  const long double tail = reference_normal_density(y) / fraction;
  return x < 0 ? tail : 1 - tail;
}

// P(T ≤ t) for Student's t with many degrees of freedom, by Fisher's expansion about the
// normal distribution to the second order in 1/df: for df of 10^7 and more, and |t| up to 5, its
// error is below 1e-12 relative.
inline long double reference_student_t_large(long double t, long double df) {
  const long double t2 = t * t;
  const long double t3 = t2 * t;
  const long double t5 = t3 * t2;
  const long double t7 = t5 * t2;
  return reference_normal_cdf(t) - reference_normal_density(t) * ((t3 + t) / (4 * df) +
                                                                   (3 * t7 + 19 * t5 + 17 * t3 - 15 * t) / (96 * df * df));
}

// Φ⁻¹(p) by bisection on reference_normal_cdf.
inline long double reference_normal_quantile(long double p) {
  long double low = -40;
  long double high = 40;
  for (int i = 0; i < 200; ++i) {
    const long double middle = (low + high) / 2;
    if (reference_normal_cdf(middle) < p)
      low = middle;
    else
      high = middle;
  }
  return (low + high) / 2;
}

}  // namespace heartwood::testing
