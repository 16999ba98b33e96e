// Special functions of the statistics library: the log-gamma function, the regularized
// incomplete gamma and beta functions with the F and chi-square upper tails built on them
// (single precision), and Student's t, the normal distribution function and its inverse
// (double precision). Bad arguments and failed iterations end the engine through
// run_time_error. The tails fall back on double-precision forms of the same functions where
// the single-precision steps run out of rounds, rounding an argument to float moves it onto
// an end of its range, or their value is not right to three significant digits, so that every
// degree of freedom gets a value within 1e-3 relative (or 1e-12 absolute) of the exact tail.
#pragma once

#include <cstdint>

namespace heartwood {

// ln Γ(x) by the Lanczos approximation; a quiet NaN for x ≤ 0 or x not a number.
float lngamma(float x);

// The regularized lower incomplete gamma P(a, x) by its series; ln Γ(a) in `gln`.
void gser(float& gamser, float a, float x, float& gln);
// The regularized upper incomplete gamma Q(a, x) by its continued fraction; ln Γ(a) in `gln`.
void gcf(float& gammcf, float a, float x, float& gln);

// P(a, x) and Q(a, x) = 1 − P(a, x), for a > 0 and x ≥ 0.
float gammp(float a, float x);
float gammq(float a, float x);

// The continued fraction of the incomplete beta function; a quiet NaN unless a > 0 and b > 0.
float betacf(float a, float b, float x);
// The regularized incomplete beta function I_x(a, b), 0 ≤ x ≤ 1; a quiet NaN unless a > 0
// and b > 0.
float betai(float a, float b, float x);

// P(F(df1, df2) ≥ f): the upper tail of the F distribution. betai's single-precision value
// where (df1 + df2)/2 is at most 2^16, its continued fraction converges, x = df2/(df2 + df1 f),
// rounded to float, is not moved onto 0 or 1 by the rounding, and the value lies within 1e-3
// relative, or 1e-12 absolute, of incomplete_beta's; elsewhere incomplete_beta's, rounded to
// float.
float f_upper_tail(std::int32_t df1, std::int32_t df2, float f);
// P(χ²(df) ≥ statistic); a negative statistic, or one that is not a number, counts as 0.
// gammq's single-precision value where df/2 is at most 2^16, its iterations converge and the
// value lies within 1e-3 relative, or 1e-12 absolute, of upper_incomplete_gamma's; elsewhere
// (large arguments, an infinite statistic, a positive statistic that rounds to 0 in float, or
// a single-precision value off in its third digit) upper_incomplete_gamma's, rounded to float.
float chi_square_upper_tail(double statistic, double df);
// The two-sided probability of Student's t with df degrees of freedom, I_x(df/2, 1/2) with
// x = df/(df + t²): betai's value for x rounded to float, with the same fall-back as
// f_upper_tail.
float t_two_sided_tail(double t, std::int32_t df);

// Double-precision forms for the fall-backs and the checks, good to about 1e-10 relative at
// parameters near 2^30 and better at smaller ones, down to values of 1e-300.
// I_x(a, b) for a, b > 0 and 0 ≤ x ≤ 1, with y = 1 − x passed as well so that x near 1 keeps its
// digits; by the continued fraction with as many rounds as it needs, its front factor written
// so that large a and b, and an x far from a/(a + b), lose no digits. A NaN outside the domain.
double incomplete_beta(double a, double b, double x, double y);
// Q(a, x) for a > 0 and x ≥ 0, either of them possibly infinite: by the series or the
// continued fraction, and from a = 1e6 by the leading term of the uniform asymptotic
// expansion, whose neglected terms are below 1e-10 relative there. A NaN outside the domain.
double upper_incomplete_gamma(double a, double x);

// P(T ≤ t) for Student's t with df ≥ 1 degrees of freedom: the finite series where it ends
// within 65536 terms, lies in [0, 1] and agrees with 1 − I_x(df/2, 1/2)/2 (for t ≥ 0; its mirror
// for t < 0) by incomplete_beta to 1e-3 relative or 1e-12 absolute; that value elsewhere, so
// that the time stays bounded at any df and a series that cancels below 0 never shows.
double tprob(double t, std::int32_t df);
// 2·(1 − e^(−z²/2)/√6.2831853).
double twice_density_complement(double z);
// Φ(x), the standard normal distribution function.
double normal_cdf(double x);
// Φ⁻¹(p) for 0 < p < 1; −∞ at 0, +∞ at 1, a NaN outside [0, 1].
double normal_quantile(double p);

}  // namespace heartwood
