// Special functions and distribution tails. The gamma and beta family keeps every named
// quantity in single precision: each expression is evaluated in double and rounded to float
// where it is assigned, so the probabilities carry about seven significant digits.
#include "statistics/distributions.h"

#include "engine/error_reporting.h"

#include <cmath>
#include <limits>

namespace heartwood {
namespace {

constexpr int max_iterations = 100;
constexpr double tolerance = 3e-7;
constexpr double floor_value = 1e-30;

constexpr float quiet_nan = std::numeric_limits<float>::quiet_NaN();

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

void gser(float& gamser, float a, float x, float& gln) {
  gln = lngamma(a);
  if (!(x > 0)) {
    if (x == 0) {
      gamser = 0;
      return;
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
      return;
    }
  }
  run_time_error("a too large, ITMAX too small in routine gser");
}

void gcf(float& gammcf, float a, float x, float& gln) {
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
  if (i > max_iterations) run_time_error("a too large, ITMAX too small in gcf");
  gammcf = to_float(std::exp(-static_cast<double>(x) + a * std::log(static_cast<double>(x)) - gln) * h);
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
  float result = 0;
  float gln = 0;
  if (x < a + 1.0) {
    gser(result, a, x, gln);
    return to_float(1.0 - result);
  }
  gcf(result, a, x, gln);
  return result;
}

float betacf(float a, float b, float x) {
  if (!(a > 0 && b > 0)) return quiet_nan;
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
  if (m > max_iterations) run_time_error("a or b too big, or MAXIT too small in betacf function");
  return h;
}

float betai(float a, float b, float x) {
  if (!(x >= 0 && x <= 1)) run_time_error("Bad x in routine betai function");
  if (!(a > 0 && b > 0)) return quiet_nan;
  float bt = 0;
  if (x != 0 && x != 1) {
    const float head = to_float(static_cast<double>(lngamma(to_float(static_cast<double>(a) + b))) - lngamma(a));
    bt = to_float(std::exp(head - static_cast<double>(lngamma(b)) + a * std::log(static_cast<double>(x)) +
                           b * std::log(1.0 - x)));
  }
  if (x < (a + 1.0) / (static_cast<double>(a) + b + 2.0))
    return to_float(static_cast<double>(bt) * betacf(a, b, x) / a);
  return to_float(1.0 - static_cast<double>(bt) * betacf(b, a, to_float(1.0 - x)) / b);
}

float f_upper_tail(std::int32_t df1, std::int32_t df2, float f) {
  const float numerator_df = static_cast<float>(df1);
  const float denominator_df = static_cast<float>(df2);
  const float x = to_float(denominator_df / (denominator_df + static_cast<double>(numerator_df) * f));
  return betai(to_float(0.5 * denominator_df), to_float(0.5 * numerator_df), x);
}

float chi_square_upper_tail(double statistic, double df) {
  const double half = statistic >= 0 ? statistic / 2 : 0;
  return gammq(to_float(df / 2), to_float(half));
}

double tprob(double t, std::int32_t df) {
  if (df < 1) run_time_error("tprob function is mishandled");
  const double w = t / std::sqrt(static_cast<double>(df));
  const double z = df / (df + t * t);
  const int j = df % 2;
  double s = 1;
  double u = 1;
  for (std::int32_t k = j + 2; k <= df - 2; k += 2) {
    u = u * z * (k - 1) / k;
    const double before = s;
    s = s + u;
    if (s == before) break;
  }
  if (j == 0) return 0.5 + (0.5 * w) * std::sqrt(z) * s;
  if (df == 1) s = 0;
  return (std::atan(w) + w * z * s) * 0.3183098861837907 + 0.5;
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
