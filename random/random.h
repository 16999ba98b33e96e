// The generator base Random with its process-wide shuffled uniform source, the Uniform
// generator, the Constant and SumRandom kinds, LogGamma and the library's out-of-memory failure.
#pragma once

// Failures are thrown as the matrix library's Logic_error, Runtime_error and Bad_alloc.
#include <newmat/myexcept.h>

#include "random/extended_real.h"

namespace heartwood {

class RandomMixTerm;
class RandomRepeatSum;

// The base of every generator. All generators draw from one process-wide source: a
// multiplicative congruential generator (16807, modulus 2^31 - 1) passed through a 128-slot
// shuffle table. Generators are not copied: a generator is a source with an identity, and some
// share tables or hang in expressions by reference.
class Random {
 public:
  Random() = default;
  Random(const Random&) = delete;
  Random& operator=(const Random&) = delete;

  // The virtual operations, in this order.
  virtual double Next();                       // one shuffled uniform value in (0, 1)
  virtual const char* ClassName();             // the kind name
  virtual double DensityAt(double x);          // throws where no density is defined
  virtual ~Random() = default;
  virtual ExtendedReal PopulationMean();
  virtual ExtendedReal PopulationVariance();
  virtual void DeleteTree();                   // frees an expression's nodes; leaves do nothing
  virtual int CountTerms();                    // the number of terms of a mixture expression
  virtual void FillTerms(int& index, double* probabilities, Random** generators);

  // Seeds the source with s strictly between 0 and 1; must precede the first draw.
  static void SetSeed(double s);
  // The current state of the source divided by 2^31.
  static double GetSeed();

  // X(n): the sum of n draws of this generator; X(p): this generator as a term of weight p in
  // a mixture expression (see combination.h). Both allocate a node freed by DeleteTree.
  RandomRepeatSum& operator()(int repeats);
  RandomMixTerm& operator()(double probability);

 private:
  static double RawUniform();  // one unshuffled draw
};

// Uniform on (0, 1): the base draw, with its density, mean 1/2 and variance 1/12.
class Uniform : public Random {
 public:
  double Next() override;
  const char* ClassName() override;
  double DensityAt(double x) override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;
};

// Always draws the one value it was given.
class Constant : public Random {
 public:
  explicit Constant(double value) : Value(value) {}
  double Next() override;
  const char* ClassName() override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 private:
  double Value;
};

// A kind name only; every other operation is the base's.
class SumRandom : public Random {
 public:
  const char* ClassName() override;
};

// Throws Bad_alloc "Random: out of space"; called wherever an allocation of the library fails.
[[noreturn]] void ThrowOutOfSpace();

// ln Γ(x) for x > 0 (a six-term series, reflected below 1).
double LogGamma(double x);

}  // namespace heartwood
