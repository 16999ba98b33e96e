// Alias tables, Poisson, binomial and negative binomial generators. The large Poisson and
// binomial cases and the negative binomial are rejection generators over a step density: the
// probability of k spread evenly over [k, k + 1), so that the floor of a draw is discrete.
// Probabilities below about 4e-18 (a log below -40) count as 0, which ends their tables.
#include "random/discrete.h"

#include <cmath>
#include <new>

#include <newmat/myexcept.h>

namespace heartwood {
namespace {

template <typename T>
std::unique_ptr<T[]> new_array(int count) {
  std::unique_ptr<T[]> array(new (std::nothrow) T[count]);
  if (!array) ThrowOutOfSpace();
  return array;
}

template <typename Generator, typename... Arguments>
std::unique_ptr<Generator> make_generator(Arguments... arguments) {
  std::unique_ptr<Generator> generator(new (std::nothrow) Generator(arguments...));
  if (!generator) ThrowOutOfSpace();
  return generator;
}

constexpr int small_table_size = 40;

// ---- DiscreteGen ----------------------------------------------------------------------------

// The unfilled cells of an alias table in a binary heap ordered by what each still has to place
// (`owed`), with the cell's position in the heap kept so that one cell can be moved or taken
// out. `Before`(a, b) is true when cell a belongs nearer the top than cell b.
template <typename Before>
class CellHeap {
 public:
  // Holds the cells j of 0 .. n - 1 for which `holds`(j) is true.
  template <typename Holds>
  CellHeap(int n, const double* owed, Before before, Holds holds)
      : cells_(new_array<int>(n)), places_(new_array<int>(n)), size_(0), owed_(owed), before_(before) {
    for (int j = 0; j < n; ++j) {
      places_[j] = -1;  // not held
      if (holds(j)) Place(j, size_++);
    }
    for (int at = size_ / 2 - 1; at >= 0; --at) SiftDown(at);
  }

  bool Empty() const { return size_ == 0; }
  int Top() const { return cells_[0]; }

  // Takes the cell out; a cell the heap does not hold is passed over.
  void Remove(int cell) {
    const int at = places_[cell];
    if (at < 0) return;
    places_[cell] = -1;
    --size_;
    if (at == size_) return;
    Place(cells_[size_], at);
    Restore(at);
  }

  // After the cell's `owed` changed; a cell the heap does not hold is passed over.
  void Update(int cell) {
    if (places_[cell] >= 0) Restore(places_[cell]);
  }

 private:
  bool Above(int a, int b) const { return before_(owed_[a], a, owed_[b], b); }

  void Place(int cell, int at) {
    cells_[at] = cell;
    places_[cell] = at;
  }

  void Restore(int at) {
    if (at > 0 && Above(cells_[at], cells_[(at - 1) / 2]))
      SiftUp(at);
    else
      SiftDown(at);
  }

  void SiftUp(int at) {
    const int cell = cells_[at];
    while (at > 0 && Above(cell, cells_[(at - 1) / 2])) {
      Place(cells_[(at - 1) / 2], at);
      at = (at - 1) / 2;
    }
    Place(cell, at);
  }

  void SiftDown(int at) {
    const int cell = cells_[at];
    for (;;) {
      int child = 2 * at + 1;
      if (child >= size_) break;
      if (child + 1 < size_ && Above(cells_[child + 1], cells_[child])) ++child;
      if (!Above(cells_[child], cell)) break;
      Place(cells_[child], at);
      at = child;
    }
    Place(cell, at);
  }

  std::unique_ptr<int[]> cells_;
  std::unique_ptr<int[]> places_;
  int size_;
  const double* owed_;
  Before before_;
};

}  // namespace

// Each of the n steps fills the unfilled cell with the least still to place (jlow), topping it
// up from the one with the most (jhigh); ties go to the later cell on both sides. Heaps find the
// two in logarithmic time and give the same cells as a scan of every unfilled cell would.
// A probability that is not a number is never the least, so its cell is never filled and the
// table fails in one of its steps. In a scan such a cell does take the most, and the cell after
// it takes the most whatever it has to place; so the last such cell, L, decides: the most is
// the greatest among the unfilled cells after L, or L itself when none is left after it. The
// failure is found in the same step, with the same message, as by the scan.
void DiscreteGen::BuildAliasTable(int n, const double* probabilities) {
  // A table of no cells would leave every draw reading outside it.
  if (n < 1) throw RBD_COMMON::Logic_error("Random: illegal parameters");
  Count = n;
  AliasProbability = new_array<double>(n);
  Alias = new_array<int>(n);
  const double r = 1.0 / n;
  double last = 0.0;
  int last_not_a_number = -1;
  for (int j = 0; j < n; ++j) {
    AliasProbability[j] = 0.0;
    Alias[j] = -1;  // not yet filled
    if (std::isnan(probabilities[j])) last_not_a_number = j;
  }
  // What each unfilled cell still has to place. Until its own cell is filled, the entry of
  // jhigh in AliasProbability counts what it has given to other cells.
  std::unique_ptr<double[]> owed = new_array<double>(n);
  for (int j = 0; j < n; ++j) owed[j] = probabilities[j] - AliasProbability[j];
  const auto is_number = [&](int j) { return !std::isnan(probabilities[j]); };
  CellHeap most(
      n, owed.get(), [](double a, int i, double b, int j) { return a > b || (a == b && i > j); },
      [&](int j) { return j > last_not_a_number && is_number(j); });
  CellHeap least(
      n, owed.get(), [](double a, int i, double b, int j) { return a < b || (a == b && i > j); }, is_number);
  for (int step = 0; step < n; ++step) {
    int jhigh = last_not_a_number;
    if (!most.Empty()) {
      jhigh = most.Top();
      // A scan starts from a high of -1; only a cell not a number lifts that floor.
      if (last_not_a_number < 0 && -1.0 > owed[jhigh]) jhigh = -1;
    }
    // A scan starts from a low of 1.
    if (jhigh < 0 || least.Empty() || !(1.0 >= owed[least.Top()]))
      throw RBD_COMMON::Runtime_error("Random: method fails");
    const int jlow = least.Top();
    const double low = owed[jlow];
    Alias[jlow] = jhigh;
    last = r - low;
    AliasProbability[jhigh] += last;
    last = n * last;
    AliasProbability[jlow] = last;
    if (!(last >= -0.00001 && last <= 1.00001)) throw RBD_COMMON::Runtime_error("Random: probs don't add to 1 (a)");
    most.Remove(jlow);
    least.Remove(jlow);
    if (jhigh != jlow) {
      owed[jhigh] = probabilities[jhigh] - AliasProbability[jhigh];
      most.Update(jhigh);
      least.Update(jhigh);
    }
  }
  if (last > 0.00001) throw RBD_COMMON::Runtime_error("Random: probs don't add to 1 (b)");
}

DiscreteGen::DiscreteGen(int n, const double* probabilities) {
  BuildAliasTable(n, probabilities);
  double mean = 0.0;
  for (int i = 0; i < n; ++i) mean += i * probabilities[i];
  double variance = 0.0;
  for (int i = 0; i < n; ++i) variance += (i - mean) * (i - mean) * probabilities[i];
  MeanValue = mean;
  VarianceValue = variance;
}

DiscreteGen::DiscreteGen(int n, const double* probabilities, const double* values) {
  BuildAliasTable(n, probabilities);
  Values = new_array<double>(n);
  for (int i = 0; i < n; ++i) Values[i] = values[i];
  double mean = 0.0;
  for (int i = 0; i < n; ++i) mean += values[i] * probabilities[i];
  double variance = 0.0;
  for (int i = 0; i < n; ++i) variance += (values[i] - mean) * (values[i] - mean) * probabilities[i];
  MeanValue = mean;
  VarianceValue = variance;
}

double DiscreteGen::Next() {
  int i = static_cast<int>(Random::Next() * Count);
  if (Random::Next() < AliasProbability[i]) i = Alias[i];
  return Values ? Values[i] : i;
}

const char* DiscreteGen::ClassName() { return "DiscreteGen"; }
ExtendedReal DiscreteGen::PopulationMean() { return MeanValue; }
ExtendedReal DiscreteGen::PopulationVariance() { return VarianceValue; }

// ---- Poisson --------------------------------------------------------------------------------

Poisson::Poisson(double mean) {
  if (mean > 8.0)
    Method = make_generator<PoissonLarge>(mean);
  else
    Method = make_generator<PoissonSmall>(mean);
}

double Poisson::Next() { return Method->Next(); }
const char* Poisson::ClassName() { return "Poisson"; }
ExtendedReal Poisson::PopulationMean() { return Method->PopulationMean(); }
ExtendedReal Poisson::PopulationVariance() { return Method->PopulationVariance(); }

PoissonLarge::PoissonLarge(double mean) : AsymGen(mean), Mu(mean), LogMu(std::log(mean)) {}

double PoissonLarge::Next() { return std::floor(AsymGen::Next()); }

double PoissonLarge::DensityAt(double x) {
  if (x < 0.0) return 0.0;
  const double k = std::floor(x);
  const double l = k * LogMu - Mu - LogGamma(k + 1.0);
  if (l < -40.0) return 0.0;
  return std::exp(l);
}

ExtendedReal PoissonLarge::PopulationMean() { return Mu; }
ExtendedReal PoissonLarge::PopulationVariance() { return Mu; }

PoissonSmall::PoissonSmall(double mean) {
  double probabilities[small_table_size];
  probabilities[0] = std::exp(-mean);
  for (int i = 1; i < small_table_size; ++i) probabilities[i] = mean * probabilities[i - 1] / i;
  Table = make_generator<DiscreteGen>(small_table_size, static_cast<const double*>(probabilities));
}

double PoissonSmall::Next() { return Table->Next(); }
ExtendedReal PoissonSmall::PopulationMean() { return Table->PopulationMean(); }
ExtendedReal PoissonSmall::PopulationVariance() { return Table->PopulationVariance(); }

// ---- Binomial -------------------------------------------------------------------------------

Binomial::Binomial(int n, double p) {
  if (n >= 40 && n * p > 8.0)
    Method = make_generator<BinomialLarge>(n, p);
  else
    Method = make_generator<BinomialSmall>(n, p);
}

double Binomial::Next() { return Method->Next(); }
const char* Binomial::ClassName() { return "Binomial"; }
ExtendedReal Binomial::PopulationMean() { return Method->PopulationMean(); }
ExtendedReal Binomial::PopulationVariance() { return Method->PopulationVariance(); }

BinomialLarge::BinomialLarge(int n, double p)
    : AsymGen((n + 1.0) * p),  // in floating point: n + 1 overflows an int at the largest n
      SuccessProb(p),
      FailureProb(1.0 - p),
      LogSuccessProb(std::log(p)),
      LogFailureProb(std::log(1.0 - p)),
      LogFactorialTrials(LogGamma(n + 1.0)),
      Trials(n) {}

double BinomialLarge::Next() { return std::floor(AsymGen::Next()); }

double BinomialLarge::DensityAt(double x) {
  const double k = std::floor(x);
  const double n = Trials;
  if (k < 0.0 || k > n) return 0.0;
  const double l = LogFactorialTrials - LogGamma(k + 1.0) - LogGamma(n - k + 1.0) +
                   k * LogSuccessProb + (n - k) * LogFailureProb;
  if (l < -40.0) return 0.0;
  return std::exp(l);
}

ExtendedReal BinomialLarge::PopulationMean() { return Trials * SuccessProb; }
ExtendedReal BinomialLarge::PopulationVariance() { return SuccessProb * FailureProb * Trials; }

BinomialSmall::BinomialSmall(int n, double p) {
  const double q = 1.0 - p;
  const int top = n < small_table_size ? n : small_table_size - 1;
  // The recurrences start at the index n p, which must lie within the table; outside it (n
  // negative, p outside [0, 1], or not a number) the parameters cannot describe a binomial.
  const double start = n * p;
  if (!(start >= 0.0 && start < top + 1.0)) throw RBD_COMMON::Logic_error("Random: illegal parameters");
  const int m = static_cast<int>(start);
  double probabilities[small_table_size];
  // Fills the table from the probability at index m, by the recurrences up and down.
  const auto fill_from = [&](double at_start) {
    probabilities[m] = at_start;
    for (int i = m + 1; i <= top; ++i)
      probabilities[i] = p * probabilities[i - 1] * (n - i + 1) / q / i;
    for (int i = m - 1; i >= 0; --i)
      probabilities[i] = q * probabilities[i + 1] * (i + 1) / p / (n - i);
  };
  fill_from(std::exp(LogGamma(n + 1.0) - LogGamma(m + 1.0) - LogGamma(n - m + 1.0) + m * std::log(p) +
                     (n - m) * std::log(q)));
  try {
    Table = make_generator<DiscreteGen>(top + 1, static_cast<const double*>(probabilities));
  } catch (const RBD_COMMON::Runtime_error&) {
    // From about 10^9 trials ln Γ(n + 1) is near 10^10, and its rounding alone (some 1e-6)
    // moves the whole table off a sum of 1 by more than the alias table allows. The table is
    // built again with ln of the binomial coefficient as the sum of its m factors' logarithms,
    // which keeps those digits; parameters that cannot make a table fail again, as before.
    double log_choose = -LogGamma(m + 1.0);
    for (int i = 0; i < m; ++i) log_choose += std::log(static_cast<double>(n - i));
    fill_from(std::exp(log_choose + m * std::log(p) + (n - m) * std::log1p(-p)));
    Table = make_generator<DiscreteGen>(top + 1, static_cast<const double*>(probabilities));
  }
}

double BinomialSmall::Next() { return Table->Next(); }
ExtendedReal BinomialSmall::PopulationMean() { return Table->PopulationMean(); }
ExtendedReal BinomialSmall::PopulationVariance() { return Table->PopulationVariance(); }

// ---- Negative binomial ----------------------------------------------------------------------

NegativeBinomial::NegativeBinomial(double N, double P)
    : AsymGen(0.0),
      SizeParameter(N),
      Scale(P),
      OnePlusScale(1.0 + P),
      InverseOnePlusScale(1.0 / OnePlusScale),
      LogTailRatio(std::log(1.0 - 1.0 / OnePlusScale)),
      LogConstant(N * std::log(1.0 / OnePlusScale) - LogGamma(N)) {
  Mode = (N - 1.0) * P;
  if (Mode < 1.0) Mode = 0.0;
}

double NegativeBinomial::Next() { return std::floor(AsymGen::Next()); }
const char* NegativeBinomial::ClassName() { return "NegativeBinomial"; }

double NegativeBinomial::DensityAt(double x) {
  if (x < 0.0) return 0.0;
  const double k = std::floor(x);
  const double l = LogGamma(k + SizeParameter) + LogConstant - LogGamma(k + 1.0) + k * LogTailRatio;
  if (l < -40.0) return 0.0;
  return std::exp(l);
}

ExtendedReal NegativeBinomial::PopulationMean() { return SizeParameter * Scale; }
ExtendedReal NegativeBinomial::PopulationVariance() { return SizeParameter * Scale * OnePlusScale; }

}  // namespace heartwood
