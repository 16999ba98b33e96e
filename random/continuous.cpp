// Densities, draws, means and variances of the continuous generators, and the sharing of the
// normal strip table.
#include "random/continuous.h"

#include <cmath>
#include <new>

#include <newmat/myexcept.h>

namespace heartwood {
namespace {

// Allocates a sub-generator; an allocation that yields nothing is the library's out-of-space.
template <typename Generator, typename... Arguments>
std::unique_ptr<Random> make_source(Arguments... arguments) {
  // The arguments arrive by value and are forwarded as copies. Nothrow new yields a null pointer
  // instead of throwing bad_alloc, and the next line turns that into the library's out-of-space
  // error; exceptions from the generator's own constructor still pass through.
  std::unique_ptr<Random> source(new (std::nothrow) Generator(arguments...));
  if (!source) ThrowOutOfSpace();
  return source;
}

}  // namespace

// ---- Normal ---------------------------------------------------------------------------------

double Normal::SharedStripCount = 0.0;
double* Normal::SharedStripEdges = nullptr;
double* Normal::SharedStripHeights = nullptr;
// Counts live Normal objects, including the Normal inside each ChiSqOneDf. The constructor tests
// this count, not the pointers, to decide whether a table must be built.
int Normal::NormalUseCount = 0;

// The first live Normal builds the strip table and publishes its pointers in the statics. Later
// ones copy those pointers, so every instance draws from the same arrays until the count returns
// to zero.
Normal::Normal() {
  if (NormalUseCount != 0) {
    StripCount = SharedStripCount;
    StripEdges = SharedStripEdges;
    StripHeights = SharedStripHeights;
    TablesPending = false;
  } else {
    BuildTables(true);
    SharedStripCount = StripCount;
    SharedStripEdges = StripEdges;
    SharedStripHeights = StripHeights;
  }
  // Counted only after building, so a failure in BuildTables leaves the count at zero and the next
  // constructor tries again.
  ++NormalUseCount;
}

Normal::~Normal() {
  // Once this reaches zero, the next Normal built starts a fresh table. That is why the last one
  // also clears the shared pointers, rather than leaving them aimed at freed arrays.
  --NormalUseCount;
  if (NormalUseCount > 0) {
    TablesPending = true;  // others still draw from the arrays: the base leaves them alone
  } else {
    SharedStripEdges = nullptr;  // the base destructor frees them
    SharedStripHeights = nullptr;
  }
}

const char* Normal::ClassName() { return "Normal"; }

// This is the standard normal density exp(-x²/2)/√(2π), cut to zero beyond |x| = 8. For example, x
// = 1 gives exp(-0.5)·0.39894 ≈ 0.242.
double Normal::DensityAt(double x) {
  if (std::fabs(x) > 8.0) return 0.0;
  return std::exp((-x) * x / 2.0) * 0.39894228;
}

ExtendedReal Normal::PopulationMean() { return 0.0; }
ExtendedReal Normal::PopulationVariance() { return 1.0; }

// ---- Chi-square -----------------------------------------------------------------------------

ChiSqOneDf::ChiSqOneDf(double noncentrality)
    : Noncentrality(noncentrality), RootNoncentrality(std::sqrt(noncentrality)) {}

double ChiSqOneDf::Next() {
  // SymGen draws from Normal's shared table. With noncentrality 4, z = N + 2, so E[z²] = 1 + 4 =
  // 5, which matches PopulationMean.
  const double z = SymGen::Next() + RootNoncentrality;
  return z * z;
}

ExtendedReal ChiSqOneDf::PopulationMean() { return 1.0 + Noncentrality; }
ExtendedReal ChiSqOneDf::PopulationVariance() { return 2.0 + 4.0 * Noncentrality; }

ChiSq::ChiSq(int degrees_of_freedom, double noncentrality) {
  const int df = degrees_of_freedom;
  const double d = noncentrality;
  // The negated comparison rejects a NaN noncentrality as well as a negative one.
  if (df <= 0 || !(d >= 0.0)) throw RBD_COMMON::Logic_error("Random: illegal parameters");
  if (df == 1) {
    Composition = 0;
    FirstSource = make_source<ChiSqOneDf>(d);
  } else if (d == 0.0) {
    if (df == 2) {
      Composition = 1;
      FirstSource = make_source<Exponential>();
    } else {
      Composition = 2;
      FirstSource = make_source<GammaLargeShape>(df * 0.5);
    }
  } else if (df == 2) {
    Composition = 3;
    // Two independent one-degree draws, each with noncentrality d/2, sum to two degrees with
    // noncentrality d.
    FirstSource = make_source<ChiSqOneDf>(d / 2);
  } else if (df == 3) {
    Composition = 4;
    FirstSource = make_source<Exponential>();
    SecondSource = make_source<ChiSqOneDf>(d);
  } else {
    Composition = 5;
    // 2·Gamma((df−1)/2) is a central chi-square on df−1 degrees; adding one noncentral degree
    // gives df. For df = 5, d = 3: mean 4 + 4 = 8 = df + d.
    FirstSource = make_source<GammaLargeShape>((df - 1) * 0.5);
    SecondSource = make_source<ChiSqOneDf>(d);
  }
  MeanValue = df + d;
  VarianceValue = 2.0 * df + 4.0 * d;
}

double ChiSq::Next() {
  switch (Composition) {
    case 0: return FirstSource->Next();
    case 1:
    case 2: return 2.0 * FirstSource->Next();
    case 3: {
      // Drawing into a local fixes which draw comes first, which the operands of + alone would
      // leave unspecified.
      const double first = FirstSource->Next();
      return first + FirstSource->Next();
    }
    default: {
      const double first = 2.0 * FirstSource->Next();
      return first + SecondSource->Next();
    }
  }
}

const char* ChiSq::ClassName() { return "ChiSq"; }
ExtendedReal ChiSq::PopulationMean() { return MeanValue; }
ExtendedReal ChiSq::PopulationVariance() { return VarianceValue; }

// ---- Exponential ----------------------------------------------------------------------------

const char* Exponential::ClassName() { return "Exponential"; }

double Exponential::DensityAt(double x) {
  // The cut at 40 drops densities below about 4e-18, the same bound the log-density cuts at −40
  // use.
  if (x > 40.0 || x < 0.0) return 0.0;
  return std::exp(-x);
}

ExtendedReal Exponential::PopulationMean() { return 1.0; }
ExtendedReal Exponential::PopulationVariance() { return 1.0; }

// ---- Gamma ----------------------------------------------------------------------------------

GammaSmallShape::GammaSmallShape(double shape)
    : LogGammaShapePlusOne(LogGamma(shape + 1.0)), InverseShape(1.0 / shape), Shape(shape) {}

double GammaSmallShape::Next() { return std::pow(PosGen::Next(), InverseShape); }

double GammaSmallShape::DensityAt(double x) {
  // This is the density of y = x^shape, exp(−y^(1/shape))/Γ(shape+1). With shape 0.5 at y = 1, it
  // gives exp(−1)/0.886 ≈ 0.415.
  const double l = -std::pow(x, InverseShape) - LogGammaShapePlusOne;
  if (l < -40.0) return 0.0;
  return std::exp(l);
}

ExtendedReal GammaSmallShape::PopulationMean() { return Shape; }
ExtendedReal GammaSmallShape::PopulationVariance() { return Shape; }

GammaLargeShape::GammaLargeShape(double shape)
    : AsymGen(shape - 1.0), Shape(shape), LogGammaShape(LogGamma(shape)) {}

double GammaLargeShape::DensityAt(double x) {
  if (x <= 0.0) return 0.0;
  const double l = std::log(x) * (Shape - 1.0) - x - LogGammaShape;
  if (l < -40.0) return 0.0;
  return std::exp(l);
}

ExtendedReal GammaLargeShape::PopulationMean() { return Shape; }
ExtendedReal GammaLargeShape::PopulationVariance() { return Shape; }

Gamma::Gamma(double shape) {
  // Shapes below 1 and any shape that fails the comparison go to GammaSmallShape. Exactly 1 is the
  // unit exponential.
  if (!(shape >= 1.0))
    Method = make_source<GammaSmallShape>(shape);
  else if (shape != 1.0)
    Method = make_source<GammaLargeShape>(shape);
  else
    Method = make_source<Exponential>();
}

double Gamma::Next() { return Method->Next(); }
const char* Gamma::ClassName() { return "Gamma"; }
ExtendedReal Gamma::PopulationMean() { return Method->PopulationMean(); }
ExtendedReal Gamma::PopulationVariance() { return Method->PopulationVariance(); }

// ---- Pareto ---------------------------------------------------------------------------------

Pareto::Pareto(double shape) : Shape(shape), NegInverseShape(0.0) {
  if (!(shape > 0.0)) throw RBD_COMMON::Logic_error("Random: illegal parameter");
  // Set only after the check. Shape 2 gives −0.5, so a uniform draw of 0.25 becomes 0.25^−0.5 = 2.
  NegInverseShape = -1.0 / shape;
}

double Pareto::Next() { return std::pow(Random::Next(), NegInverseShape); }
const char* Pareto::ClassName() { return "Pareto"; }

ExtendedReal Pareto::PopulationMean() {
  // Shape 3 gives mean 3/2 = 1.5 and variance 3/(2²·1) = 0.75.
  if (Shape > 1.0) return Shape / (Shape - 1.0);
  return ExtendedReal::PosInfinity;
}

ExtendedReal Pareto::PopulationVariance() {
  if (Shape > 2.0) return Shape / ((Shape - 1.0) * (Shape - 1.0)) / (Shape - 2.0);
  return ExtendedReal::PosInfinity;
}

// ---- Cauchy ---------------------------------------------------------------------------------

double Cauchy::Next() { return std::tan(3.14159265358979323846 * (Random::Next() - 0.5)); }
const char* Cauchy::ClassName() { return "Cauchy"; }

// This is the standard Cauchy density 1/(π(1 + x²)), zero beyond 1e15. For example, x = 1 gives
// 0.159.
double Cauchy::DensityAt(double x) {
  if (std::fabs(x) > 1e15) return 0.0;
  return 0.31830988618 / (x * x + 1.0);
}

ExtendedReal Cauchy::PopulationMean() { return ExtendedReal::Undefined; }
ExtendedReal Cauchy::PopulationVariance() { return ExtendedReal::PosInfinity; }

}  // namespace heartwood
