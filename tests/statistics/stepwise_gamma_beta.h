// The gamma and beta family and its two tails written out step by step, with every named
// working quantity of type Real: each expression is evaluated in double and rounded to Real
// where it is assigned. With Real = float these are the library's own rules, so the library
// must agree with them bit for bit; with Real = double the same steps keep the extra digits,
// which tells a grid of arguments whether it can see the difference.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace heartwood::testing {

template <class Real>
struct stepwise_gamma_beta {
  // Rounds a double result to Real; with Real = double it changes nothing.
  static Real keep(double value) { return static_cast<Real>(value); }
  // Replaces any magnitude below 1e-30 by +1e-30, so the following reciprocal never divides by
  // zero; a tiny negative value also becomes positive.
  static Real floored(Real value) { return std::fabs(static_cast<double>(value)) < 1e-30 ? keep(1e-30) : value; }
  // Quiet NaN marks an iteration that did not converge within 100 steps.
  static Real failed() { return std::numeric_limits<Real>::quiet_NaN(); }

  // Works wholly in double from a six-term coefficient series and rounds to Real only once, on
  // return.
  static Real lngamma(Real x) {
    const double c[6] = {76.18009172947146,  -86.50532032941678,    24.01409824083091,
                         -1.231739572450155, 0.001208650973866179, -5.395239384953e-6};
    const double xx = x;
    double t = xx + 5.5;
    t = t - (xx + 0.5) * std::log(t);
    double s = 1.000000000190015;
    // The divisor is raised before each use, so the coefficients are divided by x + 1 up to x + 6.
    double divisor = xx;
    for (double cj : c) {
      divisor = divisor + 1;
      s = s + cj / divisor;
    }
    return keep(-t + std::log(2.5066282746310007 * s / xx));
  }

  // P(a, x) by the series.
  static Real series(Real a, Real x) {
    // ln Γ(a) is computed before the x == 0 check, so it is evaluated even when the result is 0.
    const Real log_gamma = lngamma(a);
    if (x == 0) return 0;
    Real ap = a;
    // The sum starts at 1/a and each step multiplies the term by x/(a + n), giving Σ xⁿ/(a(a +
    // 1)…(a + n)); it stops once a term is below 3e-7 of the sum and is then scaled by e^(−x)
    // x^a/Γ(a).
    Real term = keep(1 / static_cast<double>(a));
    Real sum = term;
    for (int n = 1; n <= 100; ++n) {
      ap = keep(static_cast<double>(ap) + 1);
      term = keep(static_cast<double>(x) / static_cast<double>(ap) * static_cast<double>(term));
      sum = keep(static_cast<double>(sum) + static_cast<double>(term));
      if (std::fabs(static_cast<double>(term)) < std::fabs(static_cast<double>(sum)) * 3e-7)
        return keep(static_cast<double>(sum) * std::exp(-static_cast<double>(x) +
                                                        static_cast<double>(a) * std::log(static_cast<double>(x)) -
                                                        static_cast<double>(log_gamma)));
    }
    return failed();
  }

  // Q(a, x) by the continued fraction.
  static Real fraction(Real a, Real x) {
    const Real log_gamma = lngamma(a);
    // Lentz's evaluation of the continued fraction: c starts huge at 1/1e-30 and d at 1/b, and h
    // accumulates the product of the d·c corrections.
    Real b = keep(static_cast<double>(x) + 1 - static_cast<double>(a));
    Real c = keep(1 / 1e-30);
    Real d = keep(1 / static_cast<double>(b));
    Real h = d;
    for (int i = 1;; ++i) {
      if (i > 100) return failed();
      const Real an = keep(-i * (i - static_cast<double>(a)));
      b = keep(static_cast<double>(b) + 2);
      d = floored(keep(static_cast<double>(an) * static_cast<double>(d) + static_cast<double>(b)));
      c = floored(keep(static_cast<double>(b) + static_cast<double>(an) / static_cast<double>(c)));
      d = keep(1 / static_cast<double>(d));
      const Real del = keep(static_cast<double>(d) * static_cast<double>(c));
      h = keep(static_cast<double>(h) * static_cast<double>(del));
      // Converged once a correction lies within 3e-7 of 1; past 100 steps the result is NaN.
      if (std::fabs(static_cast<double>(del) - 1) < 3e-7) break;
    }
    return keep(std::exp(-static_cast<double>(x) + static_cast<double>(a) * std::log(static_cast<double>(x)) -
                         static_cast<double>(log_gamma)) *
                static_cast<double>(h));
  }

  static Real gammp(Real a, Real x) {
    // The series serves x < a + 1 and the fraction the rest, each tail got from the other by 1 −
    // …; for example a = 2, x = 2.5 gives 2.5 < 3, so the series.
    if (static_cast<double>(x) < static_cast<double>(a) + 1) return series(a, x);
    return keep(1 - static_cast<double>(fraction(a, x)));
  }

  static Real gammq(Real a, Real x) {
    if (static_cast<double>(x) < static_cast<double>(a) + 1) return keep(1 - static_cast<double>(series(a, x)));
    return fraction(a, x);
  }

  static Real betacf(Real a, Real b, Real x) {
    const double da = a;
    const double db = b;
    const double dx = x;
    // These three are rounded to Real once and then reused in every step.
    const Real qab = keep(da + db);
    const Real qap = keep(da + 1);
    const Real qam = keep(da - 1);
    Real c = 1;
    Real d = floored(keep(1 - static_cast<double>(qab) * dx / static_cast<double>(qap)));
    d = keep(1 / static_cast<double>(d));
    Real h = d;
    for (int m = 1;; ++m) {
      if (m > 100) return failed();
      const double dm = m;
      const double m2 = 2 * m;
      // Even step of the fraction: m(b − m)x/((a − 1 + 2m)(a + 2m)).
      Real aa = keep(dm * (db - dm) * dx / ((static_cast<double>(qam) + m2) * (da + m2)));
      d = floored(keep(1 + static_cast<double>(aa) * static_cast<double>(d)));
      c = floored(keep(1 + static_cast<double>(aa) / static_cast<double>(c)));
      d = keep(1 / static_cast<double>(d));
      h = keep(static_cast<double>(h) * static_cast<double>(d) * static_cast<double>(c));
      // Odd step: −(a + m)(a + b + m)x/((a + 2m)(a + 1 + 2m)); only this step's correction decides
      // convergence.
      aa = keep(-(da + dm) * (static_cast<double>(qab) + dm) * dx / ((da + m2) * (static_cast<double>(qap) + m2)));
      d = floored(keep(1 + static_cast<double>(aa) * static_cast<double>(d)));
      c = floored(keep(1 + static_cast<double>(aa) / static_cast<double>(c)));
      d = keep(1 / static_cast<double>(d));
      const Real del = keep(static_cast<double>(d) * static_cast<double>(c));
      h = keep(static_cast<double>(h) * static_cast<double>(del));
      if (std::fabs(static_cast<double>(del) - 1) < 3e-7) return h;
    }
  }

  static Real betai(Real a, Real b, Real x) {
    const double da = a;
    const double db = b;
    const double dx = x;
    // bt stays 0 at x = 0 and x = 1, which yields 0 and 1 once the fraction converges at its first
    // step.
    Real bt = 0;
    if (dx != 0 && dx != 1) {
      // ln Γ(a + b) − ln Γ(a) is rounded to Real before ln Γ(b) is subtracted, and that order
      // matters for bit agreement.
      const Real head = keep(static_cast<double>(lngamma(keep(da + db))) - static_cast<double>(lngamma(a)));
      bt = keep(std::exp(static_cast<double>(head) - static_cast<double>(lngamma(b)) + da * std::log(dx) +
                         db * std::log(1 - dx)));
    }
    // Below (a + 1)/(a + b + 2) the fraction is used directly; above it the code uses I_x(a, b) =
    // 1 − I_(1−x)(b, a), with 1 − x rounded to Real first.
    if (dx < (da + 1) / (da + db + 2)) return keep(static_cast<double>(bt) * static_cast<double>(betacf(a, b, x)) / da);
    const Real y = keep(1 - dx);
    return keep(1 - static_cast<double>(bt) * static_cast<double>(betacf(b, a, y)) / db);
  }

  // P(F > f) = I_x(df2/2, df1/2) with x = df2/(df2 + df1·f); for example df1 = 1, df2 = 3 and f =
  // 4.5 give x = 3/7.5 = 0.4 and betai(1.5, 0.5, 0.4).
  static Real f_upper_tail(std::int32_t df1, std::int32_t df2, float f) {
    const double numerator_df = static_cast<float>(df1);
    const double denominator_df = static_cast<float>(df2);
    const Real x = keep(denominator_df / (denominator_df + numerator_df * static_cast<double>(f)));
    return betai(keep(0.5 * denominator_df), keep(0.5 * numerator_df), x);
  }

  static Real chi_square_upper_tail(double statistic, double df) {
    // A negative statistic is clamped to 0, where the series branch gives Q = 1 − 0 = 1.
    return gammq(keep(df / 2), keep(statistic >= 0 ? statistic / 2 : 0));
  }
};

}  // namespace heartwood::testing
