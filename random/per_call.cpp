// Per-call Poisson, binomial and log-normal draws. Small means are drawn by inversion from 0,
// middling ones by summing the probabilities outwards from the mode, large ones from a normal
// approximation.
#include "random/per_call.h"

#include <climits>
#include <cmath>

#include <newmat/myexcept.h>

namespace heartwood {
namespace {

constexpr double one_twelfth = 1.0 / 12.0;
constexpr double one_third = 1.0 / 3.0;

// Thrown for a NaN or negative Poisson mean, a mean at or past INT_MAX, a NaN binomial
// probability, or a negative n or p.
[[noreturn]] void throw_illegal_parameters() {
  throw RBD_COMMON::Logic_error("Random: illegal parameters");
}

// A whole double as an int, kept within the int range.
int to_int(double x) {
  // Clamps rather than overflowing the cast, e.g. 3e9 gives INT_MAX.
  if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(x);
}

}  // namespace

// ---- Poisson --------------------------------------------------------------------------------

int PoissonPerCall::Draw(double m) {
  if (std::isnan(m)) throw_illegal_parameters();
  if (m <= 0.0) {
    if (m == 0.0) return 0;
    throw_illegal_parameters();
  }
  // A sum of independent Poisson draws is Poisson with the summed mean, so m = 150 is drawn as
  // Poisson100 plus a mode draw with mean 50. Means of 300 and above use the normal approximation.
  if (m < 10.0) return DrawByInversion(m);
  if (m < 100.0) return DrawFromMode(m);
  if (m < 200.0) {
    const int base = static_cast<int>(Poisson100.Next());
    return base + DrawFromMode(m - 100.0);
  }
  if (m < 300.0) {
    const int base = static_cast<int>(Poisson200.Next());
    return base + DrawFromMode(m - 200.0);
  }
  // A mean beyond the int range has no int result.
  if (m >= static_cast<double>(INT_MAX)) throw_illegal_parameters();
  return DrawByNormalApproximation(m);
}

// Walks k up from 0 and accumulates P(k) with P(k) = P(k-1) m / k until the sum reaches u. For m =
// 1, P(0) = 0.368; with u = 0.5, adding P(1) = 0.368 gives 0.736, so the result is 1.
int PoissonPerCall::DrawByInversion(double m) {
  if (m == 0.0) return 0;
  double p = std::exp(-m);
  int k = 0;
  const double u = UniformSource.Next();
  double c = p;
  // Once p has underflowed the sum can grow no more.
  while (c < u && p > 0.0) {
    ++k;
    p = (m / k) * p;
    c = c + p;
  }
  return k;
}

// Starts at k = floor(m) and adds terms alternately above and below k until the sum passes u. The
// order only rearranges the intervals that split [0, 1], so each outcome keeps its probability.
int PoissonPerCall::DrawFromMode(double m) {
  if (m < 10.0) return DrawByInversion(m);
  const int k = static_cast<int>(m);
  const double u = UniformSource.Next();
  const double p = std::exp(k * std::log(m) - m - LogGamma(k + 1.0));
  if (p > u) return k;
  int up = k, down = k;
  double p_up = p, p_down = p, c = p;
  for (;;) {
    ++up;
    p_up = (m / up) * p_up;
    c = c + p_up;
    if (c > u) return up;
    if (down > 0) {
      // Uses P(k-1) = P(k) k / m, computed before down is decremented.
      p_down = (down / m) * p_down;
      --down;
      c = c + p_down;
      if (c > u) return down;
    } else if (p_up == 0.0) {
      return up;  // rounding left the whole sum below u; nothing more can be added
    }
  }
}

// With probability 2/3 this squares a normal with mean sqrt(b) and spread d. Otherwise it rounds a
// normal with mean m and variance m - 1/12. Negative values are clipped to 0.
int PoissonPerCall::DrawByNormalApproximation(double m) {
  const double u = UniformSource.Next();
  double x;
  if (u > one_third) {
    const double a = (m - one_twelfth) * 0.5;
    const double b = std::sqrt(m * m - a);
    const double d = std::sqrt(a / (m + b));
    const double z = NormalSource.Next();
    const double root = std::sqrt(b) + z * d;
    x = std::floor(root * root + 0.5);
  } else {
    const double z = NormalSource.Next();
    x = std::floor(std::sqrt(m - one_twelfth) * z + m + 0.5);
  }
  if (x < 0.0) return 0;
  return to_int(x);
}

// ---- Binomial -------------------------------------------------------------------------------

int BinomialPerCall::Draw(int n, double p) {
  if (std::isnan(p)) throw_illegal_parameters();
  // Counts failures at 1 - p and returns n minus that count, so the helpers only ever see p <= 0.5
  // and r = p / q <= 1.
  if (p > 0.5) return n - Draw(n, 1.0 - p);
  if (n > 0 && p > 0.0) {
    const double np = n * p;
    if (np <= 10.0) return DrawByInversion(n, p);
    if (np <= 200.0) return DrawFromMode(n, p);
    return DrawByNormalApproximation(n, p);
  }
  // Only n = 0 or p = 0 reaches the final return of 0 without throwing.
  if (n < 0 || p < 0.0) throw_illegal_parameters();
  return 0;
}

int BinomialPerCall::DrawByInversion(int n, double p) {
  const double q = 1.0 - p;
  if (q == 0.0) return n;
  const double r = p / q;
  double term = std::pow(q, n);
  double c = term;
  const double u = UniformSource.Next();
  for (int i = 0; i <= n; ++i) {
    if (c >= u) return i;
    term = ((n - i) * r / (i + 1)) * term;
    if (term == 0.0) break;  // the sum can grow no more
    c = c + term;
  }
  return 0;
}

int BinomialPerCall::DrawFromMode(int n, double p) {
  const double q = 1.0 - p;
  const double r = p / q;
  const double u = UniformSource.Next();
  // n r / (r + 1) equals n p, so k = floor(n p). For n = 100 and p = 0.2, r = 0.25 and k = 20.
  const int k = static_cast<int>(n * r / (r + 1.0));
  const double p_k = std::exp(LogGamma(n + 1.0) - LogGamma(k + 1.0) - LogGamma(n - k + 1.0) +
                              k * std::log(p) + (n - k) * std::log(q));
  if (p_k >= u) return k;
  int up = k, down = k;
  double p_up = p_k, p_down = p_k, c = p_k;
  for (;;) {
    if (up < n) {
      p_up = (static_cast<double>(n - up) * r / (up + 1)) * p_up;
      ++up;
      c = c + p_up;
      if (c >= u) return up;
    }
    if (down > 0) {
      --down;
      // Steps down with P(d) = P(d + 1) (d + 1) / ((n - d) r).
      p_down = (static_cast<double>(down + 1) / (n - down)) / r * p_down;
      c = c + p_down;
      if (c >= u) return down;
    }
    // Every outcome added (or every term left too small to count) and still below u.
    const bool up_done = up >= n || p_up == 0.0;
    const bool down_done = down <= 0 || p_down == 0.0;
    if (up_done && down_done) return 0;
  }
}

// Rounds a normal with mean n p and variance n p q - 1/12 to the nearest integer.
int BinomialPerCall::DrawByNormalApproximation(int n, double p) {
  const double np = n * p;
  const double s = std::sqrt((1.0 - p) * np - one_twelfth);
  const double z = NormalSource.Next();
  return to_int(std::floor(z * s + np + 0.5));
}

// ---- Log-normal -----------------------------------------------------------------------------

double LogNormalPerCall::Draw(double mean, double sd) {
  // Uses s2 = ln(1 + (sd/mean)^2). Since E[exp(s Z - s2/2)] = 1, the result has the given mean.
  // For example, sd = mean gives s2 = ln 2.
  const double ratio = sd / mean;
  const double s2 = std::log(ratio * ratio + 1.0);
  const double z = NormalSource.Next();
  return mean * std::exp(std::sqrt(s2) * z - 0.5 * s2);
}

}  // namespace heartwood
