// Special functions of the statistics library: the log-gamma function, the regularized
// incomplete gamma and beta functions with the F and chi-square upper tails built on them
// (single precision), and Student's t, the normal distribution function and its inverse
// (double precision). Bad arguments and failed iterations end the engine through
// run_time_error.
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

// P(F(df1, df2) ≥ f): the upper tail of the F distribution.
float f_upper_tail(std::int32_t df1, std::int32_t df2, float f);
// P(χ²(df) ≥ statistic); a negative statistic, or one that is not a number, counts as 0.
float chi_square_upper_tail(double statistic, double df);

// P(T ≤ t) for Student's t with df ≥ 1 degrees of freedom.
double tprob(double t, std::int32_t df);
// 2·(1 − e^(−z²/2)/√6.2831853).
double twice_density_complement(double z);
// Φ(x), the standard normal distribution function.
double normal_cdf(double x);
// Φ⁻¹(p) for 0 < p < 1; −∞ at 0, +∞ at 1, a NaN outside [0, 1].
double normal_quantile(double p);

}  // namespace heartwood
