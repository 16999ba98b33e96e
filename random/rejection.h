// Rejection generators over a table of equal-area strips built on the first draw: PosGen for a
// density falling from 0, SymGen for a density symmetric about 0, AsymGen for a unimodal
// density falling on both sides of a mode, and their X forms that take the density as a plain
// function.
#pragma once

#include "random/random.h"

namespace heartwood {

// A density given as a plain function.
using DensityFn = double (*)(double);

class PosGen : public Random {
 public:
  PosGen() = default;
  ~PosGen() override;
  double Next() override;
  const char* ClassName() override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 protected:
  // Builds the strips over DensityAt, with strip area 0.01 when symmetric (each side of a
  // SymGen) and 0.02 otherwise. On failure nothing is kept and the tables stay pending, so a
  // later draw tries again and fails the same way.
  void BuildTables(bool symmetric);
  // One attempt in strip i: a point placed uniformly in the strip and a height under the
  // strip's top; true with the point in x when the height lies under the density.
  bool TryStrip(int i, double& x);

  double StripCount = 0.0;          // strips to choose from (both sides for a SymGen)
  double* StripEdges = nullptr;     // 60 edges, 0 = x0 < x1 < ...
  double* StripHeights = nullptr;   // the density at each edge
  bool TablesPending = true;        // the arrays exist exactly when this is false
};

class SymGen : public PosGen {
 public:
  double Next() override;
  const char* ClassName() override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;
};

class AsymGen : public Random {
 public:
  explicit AsymGen(double mode) : Mode(mode) {}
  ~AsymGen() override;
  double Next() override;
  const char* ClassName() override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 protected:
  // Entries 0 .. RightLast are the strips right of the mode, from the mode outwards; entry
  // RightLast + 1 holds the mode again and begins the left strips, up to entry StripCount;
  // entry 120 holds the point where the density gave out on the right, with height 0.
  void BuildTables();

  double StripCount = 0.0;
  double* StripEdges = nullptr;     // 121 entries
  double* StripHeights = nullptr;   // 121 entries
  int RightLast = 0;
  bool TablesPending = true;
  double Mode;
};

class PosGenX : public PosGen {
 public:
  explicit PosGenX(DensityFn density) : DensityFunction(density) {}
  const char* ClassName() override;
  double DensityAt(double x) override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 private:
  DensityFn DensityFunction;
};

class SymGenX : public SymGen {
 public:
  explicit SymGenX(DensityFn density) : DensityFunction(density) {}
  const char* ClassName() override;
  double DensityAt(double x) override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 private:
  DensityFn DensityFunction;
};

class AsymGenX : public AsymGen {
 public:
  AsymGenX(DensityFn density, double mode) : AsymGen(mode), DensityFunction(density) {}
  const char* ClassName() override;
  double DensityAt(double x) override;
  ExtendedReal PopulationMean() override;
  ExtendedReal PopulationVariance() override;

 private:
  DensityFn DensityFunction;
};

}  // namespace heartwood
