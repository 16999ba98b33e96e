// The process-wide uniform source, the base generator's default operations, Uniform, Constant,
// SumRandom, LogGamma and ThrowOutOfSpace.
#include "random/random.h"

#include <cmath>
#include <cstdint>

#include <newmat/myexcept.h>

namespace heartwood {
namespace {

constexpr double seed_scale = 2147483648.0;
constexpr int shuffle_slots = 128;

// 0.0 until the first SetSeed; afterwards an integer in 1 .. 2147483647.
double seed_state = 0.0;
double shuffle_table[shuffle_slots];

}  // namespace

// 127773 and 2836 are the quotient and remainder of 2147483647 by 16807, which lets each product
// fit in 32 bits.
double Random::RawUniform() {
  // Schrage's factorisation of 16807 s mod (2^31 - 1), free of overflow in 32 bits.
  std::int32_t s = static_cast<std::int32_t>(seed_state);
  const std::int32_t hi = s / 127773;
  const std::int32_t lo = s - hi * 127773;
  s = 16807 * lo - 2836 * hi;
  if (s <= 0) s += 2147483647;
  seed_state = s;
  return s * 4.656612875e-10;
}

// One raw draw picks a slot in 0 .. 127. The stored value is returned and the slot is refilled
// with a fresh raw draw. Before the first SetSeed the state is 0.0, so this throws.
double Random::Next() {
  if (seed_state == 0.0) throw RBD_COMMON::Logic_error("Random number generator not initialised");
  const int slot = static_cast<int>(RawUniform() * shuffle_slots);
  const double result = shuffle_table[slot];
  shuffle_table[slot] = RawUniform();
  return result;
}

void Random::SetSeed(double s) {
  if (!(s > 0.0 && s < 1.0)) throw RBD_COMMON::Logic_error("Random: seed out of range");
  // A seed of 0.5 gives the state 1073741824. All 128 slots are then filled before any draw.
  seed_state = static_cast<std::int32_t>(s * seed_scale);
  for (double& slot : shuffle_table) slot = RawUniform();
}

// Reports the state as it stands now, after any draws since SetSeed.
double Random::GetSeed() { return seed_state / seed_scale; }

const char* Random::ClassName() { return "Random"; }

double Random::DensityAt(double) { throw RBD_COMMON::Logic_error("density function not defined"); }

// The base draws uniformly, so it reports the uniform moments.
ExtendedReal Random::PopulationMean() { return 0.5; }

ExtendedReal Random::PopulationVariance() { return 1.0 / 12.0; }

void Random::DeleteTree() {}

int Random::CountTerms() { return 1; }

// A plain generator cannot be a mixture term.
void Random::FillTerms(int&, double*, Random**) {
  throw RBD_COMMON::Logic_error("Random: illegal combination");
}

double Uniform::Next() { return Random::Next(); }

const char* Uniform::ClassName() { return "Uniform"; }

double Uniform::DensityAt(double x) { return (x >= 0.0 && x <= 1.0) ? 1.0 : 0.0; }

ExtendedReal Uniform::PopulationMean() { return 0.5; }

ExtendedReal Uniform::PopulationVariance() { return 1.0 / 12.0; }

double Constant::Next() { return Value; }

const char* Constant::ClassName() { return "Constant"; }

ExtendedReal Constant::PopulationMean() { return Value; }

ExtendedReal Constant::PopulationVariance() { return 0.0; }

const char* SumRandom::ClassName() { return "SumRandom"; }

void ThrowOutOfSpace() { throw RBD_COMMON::Bad_alloc("Random: out of space"); }

// For x >= 1 this is the six-coefficient series. Below 1 it uses reflection: for x = 0.5, z = pi/2
// and sin z = 1, so the result is ln(pi/2) - LogGamma(1.5).
double LogGamma(double x) {
  if (x < 1.0) {
    // Reflection: Γ(x) Γ(2 - x) = (1 - x) π / sin((1 - x) π).
    const double z = (1.0 - x) * 3.14159265359;
    return std::log(z / std::sin(z)) - LogGamma(2.0 - x);
  }
  static const double coefficients[6] = {76.18009173,  -86.50532033,   24.01409822,
                                         -1.231739516, 0.00120858003, -5.36382e-06};
  double y = x - 1.0;
  double t = y + 5.5;
  t = t - (y + 0.5) * std::log(t);
  double sum = 1.0;
  for (double c : coefficients) {
    y = y + 1.0;
    sum = sum + c / y;
  }
  return -t + std::log(2.50662827465 * sum);
}

}  // namespace heartwood
