// Table building and drawing of the rejection generators. Each strip is the rectangle over
// [x(i), x(i+1)] whose height is the density at its inner edge, its width chosen so that all
// strips have the same area; a strip chosen uniformly and a point chosen uniformly in it, kept
// when it lies under the density, draw exactly from a density falling away from the start.
#include "random/rejection.h"

#include <memory>
#include <new>

#include <newmat/myexcept.h>

namespace heartwood {
namespace {

constexpr int pos_entries = 60;
constexpr int asym_entries = 121;
constexpr int asym_right_end = 120;  // entry holding the point where the right side gave out

std::unique_ptr<double[]> new_doubles(int count) {
  std::unique_ptr<double[]> array(new (std::nothrow) double[count]);
  if (!array) ThrowOutOfSpace();
  return array;
}

}  // namespace

// ---- PosGen and SymGen ----------------------------------------------------------------------

PosGen::~PosGen() {
  if (!TablesPending) {
    delete[] StripEdges;
    delete[] StripHeights;
  }
}

void PosGen::BuildTables(bool symmetric) {
  std::unique_ptr<double[]> edges = new_doubles(pos_entries);
  std::unique_ptr<double[]> heights = new_doubles(pos_entries);
  const double area = symmetric ? 0.01 : 0.02;
  double x = 0.0;
  for (int i = 0; i < pos_entries; ++i) {
    edges[i] = x;
    const double f = DensityAt(x);
    heights[i] = f;
    if (!(f > 0.0)) {
      if (i < 50) throw RBD_COMMON::Runtime_error("Random: area too small");
      StripCount = symmetric ? 2 * i : i;
      StripEdges = edges.release();
      StripHeights = heights.release();
      TablesPending = false;
      return;
    }
    x = x + area / f;
  }
  throw RBD_COMMON::Runtime_error("Random: area too large");
}

bool PosGen::TryStrip(int i, double& x) {
  x = StripEdges[i] + Random::Next() * (StripEdges[i + 1] - StripEdges[i]);
  const double y = Random::Next() * StripHeights[i];
  return y < StripHeights[i + 1] || DensityAt(x) > y;
}

double PosGen::Next() {
  if (TablesPending) BuildTables(false);
  for (;;) {
    const int i = static_cast<int>(Random::Next() * StripCount);
    double x;
    if (TryStrip(i, x)) return x;
  }
}

const char* PosGen::ClassName() { return "PosGen"; }
ExtendedReal PosGen::PopulationMean() { return ExtendedReal::Absent; }
ExtendedReal PosGen::PopulationVariance() { return ExtendedReal::Absent; }

double SymGen::Next() {
  if (TablesPending) BuildTables(true);
  for (;;) {
    double sign = 1.0;
    double u = Random::Next();
    if (u > 0.5) {
      sign = -1.0;
      u = 1.0 - u;
    }
    // u is at most 0.5, so the strip is one of one side's StripCount / 2.
    const int i = static_cast<int>(u * StripCount);
    double x;
    if (TryStrip(i, x)) return sign * x;
  }
}

const char* SymGen::ClassName() { return "SymGen"; }
ExtendedReal SymGen::PopulationMean() { return ExtendedReal::Absent; }
ExtendedReal SymGen::PopulationVariance() { return ExtendedReal::Absent; }

// ---- AsymGen --------------------------------------------------------------------------------

AsymGen::~AsymGen() {
  if (!TablesPending) {
    delete[] StripEdges;
    delete[] StripHeights;
  }
}

void AsymGen::BuildTables() {
  std::unique_ptr<double[]> edges = new_doubles(asym_entries);
  std::unique_ptr<double[]> heights = new_doubles(asym_entries);
  // Right side, from the mode outwards.
  double x = Mode;
  int i = 0;
  for (;; ++i) {
    if (i == asym_right_end) throw RBD_COMMON::Runtime_error("Random: area too large (a)");
    edges[i] = x;
    const double f = DensityAt(x);
    heights[i] = f;
    if (!(f > 0.0)) break;
    x = x + 0.01 / f;
  }
  const int right_last = i - 1;
  edges[asym_right_end] = x;
  heights[asym_right_end] = 0.0;
  // Left side, from the mode outwards, starting on the entry that held the right end point.
  x = Mode;
  for (;;) {
    if (i == asym_right_end) throw RBD_COMMON::Runtime_error("Random: area too large (b)");
    edges[i] = x;
    const double f = DensityAt(x);
    heights[i] = f;
    if (!(f > 0.0)) break;
    x = x - 0.01 / f;
    ++i;
  }
  if (i < 100) throw RBD_COMMON::Runtime_error("Random: area too small");
  StripCount = i;
  RightLast = right_last;
  StripEdges = edges.release();
  StripHeights = heights.release();
  TablesPending = false;
}

double AsymGen::Next() {
  if (TablesPending) BuildTables();
  for (;;) {
    const int i = static_cast<int>(Random::Next() * StripCount);
    const int j = i == RightLast ? asym_right_end : i + 1;
    // Left strips have a negative width.
    const double x = StripEdges[i] + Random::Next() * (StripEdges[j] - StripEdges[i]);
    const double y = Random::Next() * StripHeights[i];
    if (y < StripHeights[j] || DensityAt(x) > y) return x;
  }
}

const char* AsymGen::ClassName() { return "AsymGen"; }
ExtendedReal AsymGen::PopulationMean() { return ExtendedReal::Absent; }
ExtendedReal AsymGen::PopulationVariance() { return ExtendedReal::Absent; }

// ---- Generators over a density function -----------------------------------------------------

namespace {

double call_density(DensityFn density, double x) {
  if (density == nullptr) throw RBD_COMMON::Logic_error("density function not defined");
  return density(x);
}

}  // namespace

const char* PosGenX::ClassName() { return "PosGenX"; }
double PosGenX::DensityAt(double x) { return call_density(DensityFunction, x); }
ExtendedReal PosGenX::PopulationMean() { return ExtendedReal::Absent; }
ExtendedReal PosGenX::PopulationVariance() { return ExtendedReal::Absent; }

const char* SymGenX::ClassName() { return "SymGenX"; }
double SymGenX::DensityAt(double x) { return call_density(DensityFunction, x); }
ExtendedReal SymGenX::PopulationMean() { return ExtendedReal::Absent; }
ExtendedReal SymGenX::PopulationVariance() { return ExtendedReal::Absent; }

const char* AsymGenX::ClassName() { return "AsymGenX"; }
double AsymGenX::DensityAt(double x) { return call_density(DensityFunction, x); }
ExtendedReal AsymGenX::PopulationMean() { return ExtendedReal::Absent; }
ExtendedReal AsymGenX::PopulationVariance() { return ExtendedReal::Absent; }

}  // namespace heartwood
