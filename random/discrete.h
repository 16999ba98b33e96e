// Generators of discrete distributions: a general finite distribution drawn by Walker's alias
// method, the Poisson and the binomial (each behind a front that picks a method by its
// parameters) and the negative binomial. Every draw is a double holding a whole number, or for
// a DiscreteGen with values, one of those values.
#pragma once

#include <memory>

#include "random/rejection.h"

namespace heartwood {

// Outcome i of n has the given probability; the outcomes are 0 .. n - 1, or the given values.
class DiscreteGen : public Random {
 public:
  DiscreteGen(int n, const double* probabilities);
  DiscreteGen(int n, const double* probabilities, const double* values);
  double Next() override;
  const char* ClassName() override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 protected:
  // Cell i answers with Alias[i] instead of i with probability AliasProbability[i].
  void BuildAliasTable(int n, const double* probabilities);

  std::unique_ptr<double[]> AliasProbability;
  std::unique_ptr<int[]> Alias;
  int Count = 0;
  std::unique_ptr<double[]> Values;  // none when the outcomes are 0 .. Count - 1
  double MeanValue = 0.0;
  double VarianceValue = 0.0;
};

// Poisson: by rejection when the mean is above 8, from a 40-outcome table otherwise.
class Poisson : public Random {
 public:
  explicit Poisson(double mean);
  double Next() override;
  const char* ClassName() override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 protected:
  std::unique_ptr<Random> Method;
};

class PoissonLarge : public AsymGen {
 public:
  explicit PoissonLarge(double mean);
  double Next() override;
  double DensityAt(double x) override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 protected:
  double Mu;
  double LogMu;
};

class PoissonSmall : public Random {
 public:
  explicit PoissonSmall(double mean);
  double Next() override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 protected:
  std::unique_ptr<DiscreteGen> Table;
};

// Binomial: by rejection when n >= 40 and n p > 8, from a table of at most 40 outcomes otherwise.
class Binomial : public Random {
 public:
  Binomial(int n, double p);
  double Next() override;
  const char* ClassName() override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 protected:
  std::unique_ptr<Random> Method;
};

class BinomialLarge : public AsymGen {
 public:
  BinomialLarge(int n, double p);
  double Next() override;
  double DensityAt(double x) override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 protected:
  double SuccessProb;
  double FailureProb;
  double LogSuccessProb;
  double LogFailureProb;
  double LogFactorialTrials;
  int Trials;
};

class BinomialSmall : public Random {
 public:
  BinomialSmall(int n, double p);
  double Next() override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 protected:
  std::unique_ptr<DiscreteGen> Table;
};

// Negative binomial with size N and scale P: mean N P, variance N P (1 + P).
class NegativeBinomial : public AsymGen {
 public:
  NegativeBinomial(double N, double P);
  double Next() override;
  const char* ClassName() override;
  double DensityAt(double x) override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 protected:
  double SizeParameter;
  double Scale;
  double OnePlusScale;
  double InverseOnePlusScale;
  double LogTailRatio;
  double LogConstant;
};

}  // namespace heartwood
