// Generators of continuous distributions: the standard normal (one strip table shared by every
// live Normal), the non-central chi-square, the exponential, the gamma (small and large shapes
// behind one front class), the Pareto and the Cauchy.
#pragma once

#include <memory>

#include "random/rejection.h"

namespace heartwood {

class Normal : public SymGen {
 public:
  Normal();
  ~Normal() override;
  const char* ClassName() override;
  double DensityAt(double x) override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 protected:
  // The one symmetric table of every live Normal; built by the first, freed by the last.
  static double SharedStripCount;
  static double* SharedStripEdges;
  static double* SharedStripHeights;
  static int NormalUseCount;
};

// The square of a normal variable shifted by the square root of the noncentrality.
class ChiSqOneDf : public Normal {
 public:
  explicit ChiSqOneDf(double noncentrality);
  double Next() override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 protected:
  double Noncentrality;
  double RootNoncentrality;
};

// Chi-square with any positive number of degrees of freedom and a noncentrality >= 0, drawn by
// one of six compositions of the generators below.
class ChiSq : public Random {
 public:
  ChiSq(int degrees_of_freedom, double noncentrality);
  double Next() override;
  const char* ClassName() override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 protected:
  std::unique_ptr<Random> FirstSource;
  std::unique_ptr<Random> SecondSource;  // compositions 4 and 5 only
  int Composition;
  double MeanValue;
  double VarianceValue;
};

class Exponential : public PosGen {
 public:
  const char* ClassName() override;
  double DensityAt(double x) override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;
};

// Gamma with 0 < shape < 1: the table is built over the falling density of y = x^shape, and
// each accepted y is raised to the power 1/shape.
class GammaSmallShape : public PosGen {
 public:
  explicit GammaSmallShape(double shape);
  double Next() override;
  double DensityAt(double x) override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 protected:
  double LogGammaShapePlusOne;
  double InverseShape;
  double Shape;
};

// Gamma with shape > 1, its table starting at the mode shape - 1.
class GammaLargeShape : public AsymGen {
 public:
  explicit GammaLargeShape(double shape);
  double DensityAt(double x) override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 protected:
  double Shape;
  double LogGammaShape;
};

// Gamma of any shape: a GammaSmallShape below 1, an Exponential at 1, a GammaLargeShape above.
class Gamma : public Random {
 public:
  explicit Gamma(double shape);
  double Next() override;
  const char* ClassName() override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 protected:
  std::unique_ptr<Random> Method;
};

// Pareto with shape > 0 on [1, infinity): u^(-1/shape).
class Pareto : public Random {
 public:
  explicit Pareto(double shape);
  double Next() override;
  const char* ClassName() override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 protected:
  double Shape;
  double NegInverseShape;
};

// The standard Cauchy, drawn by inverting its distribution function: tan(pi (u - 1/2)). It has
// no mean (indefinite) and an infinite second moment.
class Cauchy : public Random {
 public:
  double Next() override;
  const char* ClassName() override;
  double DensityAt(double x) override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;
};

}  // namespace heartwood
