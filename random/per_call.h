// Poisson, binomial and log-normal draws whose parameters are given anew at every call, for
// callers whose parameters change from draw to draw.
#pragma once

#include "random/continuous.h"
#include "random/discrete.h"

namespace heartwood {

class PoissonPerCall {
 public:
  PoissonPerCall() : Poisson100(100.0), Poisson200(200.0) {}
  // A Poisson variable with mean m >= 0.
  int Draw(double m);

 private:
  int DrawByInversion(double m);
  int DrawFromMode(double m);
  int DrawByNormalApproximation(double m);

  Uniform UniformSource;
  Normal NormalSource;
  Poisson Poisson100;
  Poisson Poisson200;
};

class BinomialPerCall {
 public:
  // A binomial variable of n >= 0 trials with success probability p in [0, 1].
  int Draw(int n, double p);

 private:
  int DrawByInversion(int n, double p);
  int DrawFromMode(int n, double p);
  int DrawByNormalApproximation(int n, double p);

  Uniform UniformSource;
  Normal NormalSource;
};

class LogNormalPerCall {
 public:
  // A log-normal variable with the given mean and standard deviation.
  double Draw(double mean, double sd);

 private:
  Normal NormalSource;
};

}  // namespace heartwood
