// Every distribution's draws against its reported mean and variance and, by Pearson's
// statistic, against its distribution. Seeds are fixed, so each check has one outcome; the
// thresholds are the upper 0.1% points, which a sound generator passes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "random/random_library.h"
#include "random_test_support.h"

namespace heartwood {
namespace {

using namespace heartwood::testing;

// Number of draws used for every distribution below.
constexpr int sample_size = 200000;
constexpr double pi = 3.14159265358979323846;

// Standard normal distribution function, Φ(x) = ½ erfc(-x/√2).
double NormalDistribution(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// Treats the noncentral chi-square as a Poisson mixture of central ones. Weight j is e^(-d/2)
// (d/2)^j / j!, applied to the gamma distribution of shape df/2 + j at x/2, summed over 200 terms.
// With d = 0, j log(d/2) at j = 0 would be 0 × -∞, which is NaN, so that case takes the central
// form directly.
double NoncentralChiSquareDistribution(double df, double d, double x) {
  if (d == 0.0) return GammaDistribution(df / 2, x / 2);
  double sum = 0.0;
  for (int j = 0; j < 200; ++j) {
    const double weight = std::exp(-d / 2 + j * std::log(d / 2) - std::lgamma(j + 1.0));
    sum += weight * GammaDistribution(df / 2 + j, x / 2);
  }
  return sum;
}

// Draws of a per-call routine as a generator.
class Calls : public Random {
 public:
  // Wraps a per-call drawing routine as a Random by overriding only Next. This lets the per-call
  // generators go through DrawSample and the fit statistics. Their moments are always given
  // explicitly, never taken from Reported.
  explicit Calls(std::function<double()> draw) : draw_(std::move(draw)) {}
  double Next() override { return draw_(); }

 private:
  std::function<double()> draw_;
};

struct Moment {
  double mean, variance;
};

// Moments of the sample against the given ones: the mean within five standard errors, the
// variance within `variance_tolerance` relative (unchecked when 0).
void ExpectMoments(const std::string& name, const std::vector<double>& sample, Moment expected,
                   double variance_tolerance) {
  const Moments m = SampleMoments(sample);
  // The mean must lie within five standard errors, 5 √(variance / n). For a unit variance and
  // 200000 draws that is about 5 × 0.00224 ≈ 0.0112.
  EXPECT_NEAR(m.mean, expected.mean, 5.0 * std::sqrt(expected.variance / sample.size())) << name;
  if (variance_tolerance > 0.0) {
    // Compared as a ratio, so a tolerance of 0.02 allows the sample variance to be off by 2% of
    // the expected one.
    EXPECT_NEAR(m.variance / expected.variance, 1.0, variance_tolerance) << name << " variance " << m.variance;
  }
}

// Both reported moments must be numbers. Otherwise a failure is recorded, yet finite_value is
// still returned.
Moment Reported(Random& generator) {
  const ExtendedReal mean = generator.PopulationMean(), variance = generator.PopulationVariance();
  EXPECT_EQ(mean.kind, ExtendedReal::Number) << generator.ClassName();
  EXPECT_EQ(variance.kind, ExtendedReal::Number) << generator.ClassName();
  return {mean.finite_value, variance.finite_value};
}

// ---- Continuous -----------------------------------------------------------------------------

struct ContinuousCase {
  std::string name;
  std::function<std::unique_ptr<Random>()> make;
  std::vector<double> edges;
  std::function<double(double)> distribution;
  // Zero for Gamma 0.05, Pareto 2.5 and Cauchy, whose sample variances are not checked.
  double variance_tolerance;  // 0: the variance is infinite or too heavy-tailed to check
};

// Laplace density, cut to zero beyond |x| = 40. Its mean is 0 and its variance 2.
double laplace(double x) { return std::fabs(x) > 40.0 ? 0.0 : 0.5 * std::exp(-std::fabs(x)); }
double laplace_distribution(double x) { return x < 0 ? 0.5 * std::exp(x) : 1.0 - 0.5 * std::exp(-x); }
// A triangle on [-1, 2] with its mode at 0.
double triangle(double x) {
  if (x < -1.0 || x > 2.0) return 0.0;
  // Rises as 2/3 (1 + x) and falls as 2/3 (1 - x/2). The peak is 2/3 at 0, so the area is ½ × 3 ×
  // 2/3 = 1.
  return x < 0.0 ? 2.0 / 3.0 * (1.0 + x) : 2.0 / 3.0 * (1.0 - x / 2.0);
}
double triangle_distribution(double x) {
  if (x <= -1.0) return 0.0;
  if (x >= 2.0) return 1.0;
  // Both branches give 1/3 at x = 0: (1 + 0)²/3 on the left, and 1 - 4/6 on the right.
  return x < 0.0 ? (1.0 + x) * (1.0 + x) / 3.0 : 1.0 - (2.0 - x) * (2.0 - x) / 6.0;
}

std::vector<ContinuousCase> ContinuousCases() {
  // Turns a shape into the matching gamma distribution function, used as the expected
  // distribution.
  const auto gamma = [](double a) { return [a](double x) { return GammaDistribution(a, x); }; };
  const auto chi = [](double df, double d) {
    return [df, d](double x) { return NoncentralChiSquareDistribution(df, d, x); };
  };
  return {
      {"Uniform", [] { return std::make_unique<Uniform>(); }, Edges(0, 1, 20), [](double x) { return x; }, 0.02},
      {"Normal", [] { return std::make_unique<Normal>(); }, Edges(-3, 3, 24), NormalDistribution, 0.02},
      {"Exponential", [] { return std::make_unique<Exponential>(); }, Edges(0, 5, 20),
       [](double x) { return 1.0 - std::exp(-x); }, 0.03},
      {"Gamma 0.5", [] { return std::make_unique<Gamma>(0.5); }, Edges(0, 3, 20), gamma(0.5), 0.05},
      {"Gamma 0.05", [] { return std::make_unique<Gamma>(0.05); }, Edges(0, 0.2, 10), gamma(0.05), 0},
      {"Gamma 1", [] { return std::make_unique<Gamma>(1.0); }, Edges(0, 5, 20), gamma(1.0), 0.03},
      {"Gamma 2.5", [] { return std::make_unique<Gamma>(2.5); }, Edges(0, 8, 24), gamma(2.5), 0.03},
      {"Gamma 40", [] { return std::make_unique<Gamma>(40.0); }, Edges(25, 55, 30), gamma(40.0), 0.03},
      {"ChiSq 1", [] { return std::make_unique<ChiSq>(1, 0.0); }, Edges(0, 6, 24), chi(1, 0), 0.05},
      {"ChiSq 2", [] { return std::make_unique<ChiSq>(2, 0.0); }, Edges(0, 10, 20), chi(2, 0), 0.03},
      {"ChiSq 5", [] { return std::make_unique<ChiSq>(5, 0.0); }, Edges(0, 15, 30), chi(5, 0), 0.03},
      {"ChiSq 1, 2", [] { return std::make_unique<ChiSq>(1, 2.0); }, Edges(0, 12, 24), chi(1, 2), 0.03},
      {"ChiSq 2, 1.5", [] { return std::make_unique<ChiSq>(2, 1.5); }, Edges(0, 12, 24), chi(2, 1.5), 0.03},
      {"ChiSq 3, 1", [] { return std::make_unique<ChiSq>(3, 1.0); }, Edges(0, 14, 28), chi(3, 1), 0.03},
      {"ChiSq 6, 2", [] { return std::make_unique<ChiSq>(6, 2.0); }, Edges(0, 20, 40), chi(6, 2), 0.03},
      {"Pareto 2.5", [] { return std::make_unique<Pareto>(2.5); }, Edges(1, 5, 20),
       [](double x) { return 1.0 - std::pow(x, -2.5); }, 0},
      {"Cauchy", [] { return std::make_unique<Cauchy>(); }, Edges(-10, 10, 40),
       [](double x) { return 0.5 + std::atan(x) / pi; }, 0},
      {"SymGenX Laplace", [] { return std::make_unique<SymGenX>(laplace); }, Edges(-4, 4, 32),
       laplace_distribution, 0.05},
      {"PosGenX uniform", [] { return std::make_unique<PosGenX>([](double x) { return x >= 0 && x <= 1 ? 1.0 : 0.0; }); },
       Edges(0, 1, 20), [](double x) { return x; }, 0.02},
      {"AsymGenX triangle", [] { return std::make_unique<AsymGenX>(triangle, 0.0); }, Edges(-1, 2, 30),
       triangle_distribution, 0.02},
  };
}

// Reseeding before each case makes its draws independent of the order and number of cases.
TEST(DistributionFit, Continuous) {
  for (const ContinuousCase& c : ContinuousCases()) {
    Random::SetSeed(0.5);
    std::unique_ptr<Random> generator = c.make();
    const std::vector<double> sample = DrawSample(*generator, sample_size);
    const double statistic = ContinuousFitStatistic(sample, c.edges, c.distribution);
    EXPECT_LT(statistic, ChiSquareCritical(static_cast<int>(c.edges.size()))) << c.name;
    const ExtendedReal mean = generator->PopulationMean();
    // Moments are checked only when both reported ones are numbers, which leaves out the Cauchy
    // and the table generators.
    if (mean.IsNumber() && generator->PopulationVariance().IsNumber())
      ExpectMoments(c.name, sample, Reported(*generator), c.variance_tolerance);
  }
}

// Moments where the reported ones are not numbers: the ones known from the distribution.
TEST(DistributionFit, MomentsOfTheTableGenerators) {
  Random::SetSeed(0.5);
  SymGenX symmetric(laplace);
  // The triangle on [-1, 0, 2] has mean (-1 + 0 + 2)/3 = 1/3. Its variance is (a² + b² + c² - ab -
  // ac - bc)/18 = (5 + 2)/18 = 7/18.
  ExpectMoments("Laplace", DrawSample(symmetric, sample_size), {0.0, 2.0}, 0.05);
  AsymGenX asymmetric(triangle, 0.0);
  ExpectMoments("triangle", DrawSample(asymmetric, sample_size), {1.0 / 3.0, 7.0 / 18.0}, 0.02);
  Pareto pareto(2.5);
  // With tolerance 0, only the Pareto mean is checked, against the reported 2.5/1.5.
  ExpectMoments("Pareto", DrawSample(pareto, sample_size), Reported(pareto), 0);
}

TEST(DistributionFit, CombinationsAndMixtures) {
  Random::SetSeed(0.5);
  Normal N;
  Exponential E;
  Uniform X, Y;
  {
    // Draws from N with probability 0.3 and from E with probability 0.7, as the expected
    // distribution below states.
    MixedRandom mixture(N(0.3) + E(0.7));
    const std::vector<double> sample = DrawSample(mixture, sample_size);
    const auto distribution = [](double x) {
      return 0.3 * NormalDistribution(x) + 0.7 * (x > 0 ? 1.0 - std::exp(-x) : 0.0);
    };
    EXPECT_LT(ContinuousFitStatistic(sample, Edges(-3, 5, 32), distribution), ChiSquareCritical(31));
    ExpectMoments("mixture", sample, Reported(mixture), 0.03);
  }
  {
    // The sum of two uniforms has distribution x²/2 below 1 and 1 - (2 - x)²/2 above, with mean 1
    // and variance 1/6.
    Random& sum = X + Y;  // triangular on [0, 2]
    const std::vector<double> sample = DrawSample(sum, sample_size);
    const auto distribution = [](double x) { return x < 1 ? x * x / 2 : 1 - (2 - x) * (2 - x) / 2; };
    EXPECT_LT(ContinuousFitStatistic(sample, Edges(0, 2, 20), distribution), ChiSquareCritical(19));
    ExpectMoments("X + Y", sample, Reported(sum), 0.02);
    // The operator-built expression is passed to DeleteTree once its draws are done.
    sum.DeleteTree();
  }
  {
    // Moments are checked against the ones the expression reports for itself.
    Random& expression = 2.0 * N(3) - E + 1.0;
    ExpectMoments("2 N(3) - E + 1", DrawSample(expression, sample_size), Reported(expression), 0.03);
    expression.DeleteTree();
  }
  {
    Random& product = X * N;
    ExpectMoments("X N", DrawSample(product, sample_size), Reported(product), 0.03);
    product.DeleteTree();
  }
}

TEST(DistributionFit, LogNormalPerCall) {
  Random::SetSeed(0.5);
  LogNormalPerCall lognormal;
  // Draw(2.0, 1.0) is checked as a log-normal of mean 2 and variance 1.
  Calls calls([&] { return lognormal.Draw(2.0, 1.0); });
  const std::vector<double> sample = DrawSample(calls, sample_size);
  // For mean m and variance v, σ² = ln(1 + v/m²) = ln 1.25 and μ = ln m - σ²/2.
  const double s2 = std::log(1.25), mu = std::log(2.0) - s2 / 2;
  const auto distribution = [&](double x) { return x > 0 ? NormalDistribution((std::log(x) - mu) / std::sqrt(s2)) : 0.0; };
  EXPECT_LT(ContinuousFitStatistic(sample, Edges(0.2, 6, 29), distribution), ChiSquareCritical(29));
  ExpectMoments("log-normal", sample, {2.0, 1.0}, 0.05);
}

// ---- Discrete -------------------------------------------------------------------------------

std::vector<double> PoissonProbabilities(double m, int size) {
  // The first size - 1 cells are exact Poisson probabilities. The last cell takes the remaining
  // mass, so the vector sums to 1.
  std::vector<double> p(size);
  double total = 0.0;
  // The log form keeps m^k and k! from overflowing, for example with m = 100 and k up to 199.
  for (int k = 0; k + 1 < size; ++k) total += p[k] = std::exp(k * std::log(m) - m - std::lgamma(k + 1.0));
  p[size - 1] = 1.0 - total;
  return p;
}

std::vector<double> BinomialProbabilities(int n, double q) {
  // All n + 1 cells are exact, so no remainder cell is needed. log1p(-q) gives ln(1 - q), and the
  // lgamma form keeps coefficients such as C(1000, k) from overflowing.
  std::vector<double> p(n + 1);
  for (int k = 0; k <= n; ++k)
    p[k] = std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) + k * std::log(q) +
                    (n - k) * std::log1p(-q));
  return p;
}

// p(k) = Γ(k + N)/(Γ(N) k!) (1 + P)^-N (P/(1 + P))^k, giving mean N P and variance N P (1 + P).
// For example, (2, 0.4) gives 0.8 and 1.12, and (5, 2) gives 10 and 30. The last cell again takes
// the remaining mass.
std::vector<double> NegativeBinomialProbabilities(double N, double P, int size) {
  std::vector<double> p(size);
  double total = 0.0;
  for (int k = 0; k + 1 < size; ++k)
    total += p[k] = std::exp(std::lgamma(k + N) - std::lgamma(N) - std::lgamma(k + 1.0) - N * std::log1p(P) +
                             k * std::log(P / (1 + P)));
  p[size - 1] = 1.0 - total;
  return p;
}

struct DiscreteCase {
  std::string name;
  std::function<std::unique_ptr<Random>()> make;
  std::vector<double> probabilities;
  Moment moments;  // known from the distribution
};

std::vector<DiscreteCase> DiscreteCases() {
  // Static, so the pointer the lambda passes to DiscreteGen stays valid after DiscreteCases
  // returns. Mean 0.2 + 0.6 + 1.2 = 2 and E[X²] = 5 give variance 1.
  static const double four[] = {0.1, 0.2, 0.3, 0.4};
  return {
      {"DiscreteGen", [] { return std::make_unique<DiscreteGen>(4, four); }, {0.1, 0.2, 0.3, 0.4}, {2.0, 1.0}},
      {"Poisson 0.5", [] { return std::make_unique<Poisson>(0.5); }, PoissonProbabilities(0.5, 10), {0.5, 0.5}},
      {"Poisson 3", [] { return std::make_unique<Poisson>(3.0); }, PoissonProbabilities(3, 20), {3, 3}},
      {"Poisson 8", [] { return std::make_unique<Poisson>(8.0); }, PoissonProbabilities(8, 40), {8, 8}},
      {"Poisson 8.0001", [] { return std::make_unique<Poisson>(8.0001); }, PoissonProbabilities(8.0001, 40),
       {8.0001, 8.0001}},
      {"Poisson 20", [] { return std::make_unique<Poisson>(20.0); }, PoissonProbabilities(20, 60), {20, 20}},
      {"Poisson 100", [] { return std::make_unique<Poisson>(100.0); }, PoissonProbabilities(100, 200), {100, 100}},
      {"Binomial 20, 0.3", [] { return std::make_unique<Binomial>(20, 0.3); }, BinomialProbabilities(20, 0.3),
       {6, 4.2}},
      {"Binomial 39, 0.9", [] { return std::make_unique<Binomial>(39, 0.9); }, BinomialProbabilities(39, 0.9),
       {35.1, 3.51}},
      {"Binomial 64, 0.125", [] { return std::make_unique<Binomial>(64, 0.125); },
       BinomialProbabilities(64, 0.125), {8, 7}},
      {"Binomial 64, 0.1875", [] { return std::make_unique<Binomial>(64, 0.1875); },
       BinomialProbabilities(64, 0.1875), {12, 9.75}},
      {"Binomial 100, 0.4", [] { return std::make_unique<Binomial>(100, 0.4); }, BinomialProbabilities(100, 0.4),
       {40, 24}},
      {"Binomial 1000, 0.97", [] { return std::make_unique<Binomial>(1000, 0.97); },
       BinomialProbabilities(1000, 0.97), {970, 29.1}},
      {"NegativeBinomial 2, 0.4", [] { return std::make_unique<NegativeBinomial>(2.0, 0.4); },
       NegativeBinomialProbabilities(2, 0.4, 20), {0.8, 1.12}},
      {"NegativeBinomial 5, 2", [] { return std::make_unique<NegativeBinomial>(5.0, 2.0); },
       NegativeBinomialProbabilities(5, 2, 60), {10, 30}},
  };
}

void ExpectDiscreteFit(const std::string& name, const std::vector<double>& sample,
                       const std::vector<double>& probabilities) {
  int df = 0;
  // DiscreteFitStatistic sets df through its reference argument, and the critical value is looked
  // up with that df.
  const double statistic = DiscreteFitStatistic(sample, probabilities, df);
  EXPECT_LT(statistic, ChiSquareCritical(df)) << name << " with " << df << " degrees of freedom";
}

TEST(DistributionFit, Discrete) {
  for (const DiscreteCase& c : DiscreteCases()) {
    Random::SetSeed(0.5);
    std::unique_ptr<Random> generator = c.make();
    const std::vector<double> sample = DrawSample(*generator, sample_size);
    // Every draw of a discrete generator must be a whole number.
    for (double v : sample) { ASSERT_EQ(v, std::floor(v)) << c.name; }
    ExpectDiscreteFit(c.name, sample, c.probabilities);
    ExpectMoments(c.name, sample, c.moments, 0.03);
    const Moment reported = Reported(*generator);
    // The reported moments must match the distribution's to about 1e-8 relative, while the sample
    // only needs to match within the statistical tolerances.
    EXPECT_NEAR(reported.mean, c.moments.mean, 1e-8 * (1 + c.moments.mean)) << c.name;
    EXPECT_NEAR(reported.variance, c.moments.variance, 1e-8 * (1 + c.moments.variance)) << c.name;
  }
}

TEST(DistributionFit, PoissonPerCall) {
  struct Case {
    double mean;
    bool exact;  // drawn exactly, not by the normal approximation
  };
  // Means of 400 and 10^6 have exact set to false, so only their moments are checked.
  for (const Case& c : {Case{0.7, true}, Case{3, true}, Case{9.99, true}, Case{10, true}, Case{50, true},
                        Case{99.5, true}, Case{150, true}, Case{250, true}, Case{400, false},
                        Case{1e6, false}}) {
    Random::SetSeed(0.5);
    PoissonPerCall poisson;
    Calls calls([&] { return poisson.Draw(c.mean); });
    const std::vector<double> sample = DrawSample(calls, sample_size);
    const std::string name = "Poisson per call " + std::to_string(c.mean);
    // Exact cases are fitted over 2m + 30 cells; for example, mean 0.7 gives 31 cells with the
    // remainder in the last.
    if (c.exact) ExpectDiscreteFit(name, sample, PoissonProbabilities(c.mean, static_cast<int>(c.mean * 2 + 30)));
    ExpectMoments(name, sample, {c.mean, c.mean}, 0.03);
  }
}

TEST(DistributionFit, BinomialPerCall) {
  struct Case {
    int n;
    double p;
    bool exact;
  };
  // Every case is checked against mean n p and variance n p (1 - p); for example, (2000, 0.3)
  // gives 600 and 420. Only the cases marked exact are also fitted against all n + 1
  // probabilities.
  for (const Case& c : {Case{20, 0.3, true}, Case{30, 0.8, true}, Case{100, 0.1, true}, Case{500, 0.2, true},
                        Case{1000, 0.15, true}, Case{400, 0.5, true}, Case{2000, 0.3, false},
                        Case{100000, 0.9, false}}) {
    Random::SetSeed(0.5);
    BinomialPerCall binomial;
    Calls calls([&] { return binomial.Draw(c.n, c.p); });
    const std::vector<double> sample = DrawSample(calls, sample_size);
    const std::string name = "binomial per call " + std::to_string(c.n) + ", " + std::to_string(c.p);
    if (c.exact) ExpectDiscreteFit(name, sample, BinomialProbabilities(c.n, c.p));
    ExpectMoments(name, sample, {c.n * c.p, c.n * c.p * (1 - c.p)}, 0.03);
  }
}

}  // namespace
}  // namespace heartwood
