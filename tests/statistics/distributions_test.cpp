// Special functions and distribution tails: the documented values, the fatal checks, the
// quiet NaN outside the gamma and beta domains, and a grid against independent references.
#include "statistics/distributions.h"

#include "reference_functions.h"
#include "stepwise_gamma_beta.h"
#include "console_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace heartwood {
namespace {

using testing::fatal_text;
using testing::run_in_child;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Digits agree to `digits` significant figures.
void expect_significant(double expected, double actual, int digits, const std::string& what) {
  const double tolerance = 0.5 * std::pow(10.0, -(digits - 1)) * std::fabs(expected);
  EXPECT_NEAR(actual, expected, tolerance) << what;
}

TEST(SingleprecisionFamily, DocumentedValues) {
  struct case_row {
    const char* what;
    std::function<float()> compute;
    double expected;
    int digits;
  };
  const std::vector<case_row> cases = {
      {"gammq(1, 2)", [] { return gammq(1, 2); }, 0.135335, 6},
      {"gammp(1, 2)", [] { return gammp(1, 2); }, 0.864665, 6},
      {"chi_square_upper_tail(3.841459, 1)", [] { return chi_square_upper_tail(3.841459, 1); }, 0.05, 6},
      {"f_upper_tail(1, 10, 4.964603)", [] { return f_upper_tail(1, 10, 4.964603f); }, 0.05, 6},
      {"betai(2, 3, 0.5)", [] { return betai(2, 3, 0.5f); }, 0.6875, 7},
      {"lngamma(1)", [] { return lngamma(1); }, 0, 0},
      {"lngamma(10)", [] { return lngamma(10); }, 12.8018274800814696, 7},
      {"lngamma(0.5)", [] { return lngamma(0.5f); }, 0.5723649429247001, 7},
  };
  for (const case_row& row : cases) {
    const double got = row.compute();
    if (row.digits == 0)
      EXPECT_NEAR(got, row.expected, 1e-6) << row.what;
    else
      expect_significant(row.expected, got, row.digits, row.what);
  }
}

TEST(SingleprecisionFamily, ExactEnds) {
  for (float a : {0.1f, 1.0f, 2.5f, 40.0f}) {
    EXPECT_EQ(gammp(a, 0), 0.0f) << a;
    EXPECT_EQ(gammq(a, 0), 1.0f) << a;
    EXPECT_EQ(betai(a, 3, 0), 0.0f) << a;
    EXPECT_EQ(betai(a, 3, 1), 1.0f) << a;
  }
  EXPECT_EQ(f_upper_tail(1, 10, 0), 1.0f);
  EXPECT_EQ(chi_square_upper_tail(0, 3), 1.0f);
  EXPECT_EQ(chi_square_upper_tail(-4, 3), 1.0f);
  EXPECT_EQ(chi_square_upper_tail(nan_value, 3), 1.0f);
  float value = -1;
  float log_gamma = 0;
  gser(value, 2.5f, 0, log_gamma);
  EXPECT_EQ(value, 0.0f);
  EXPECT_NEAR(log_gamma, 0.2846828704729192, 1e-6);  // ln Γ(2.5), written on every path
}

// The single-precision result of the chi-square tail is the float rounding of a computation
// whose own error shows in the eighth significant digit: close to, but not equal to, the exact
// tail.
TEST(SingleprecisionFamily, ResultsAreSinglePrecision) {
  const double exact = static_cast<double>(
      1 - testing::reference_lower_gamma(0.5L, static_cast<long double>(static_cast<float>(3.841459 / 2))));
  const double got = chi_square_upper_tail(3.841459, 1);
  EXPECT_EQ(static_cast<double>(static_cast<float>(got)), got);
  EXPECT_NE(got, exact);
  EXPECT_NEAR(got, exact, 1e-7);
}

// Outside the gamma and beta domains the functions give a quiet NaN instead of garbage.
TEST(SingleprecisionFamily, QuietNanOutsideTheDomain) {
  for (float x : {0.0f, -1.0f, -2.5f, std::numeric_limits<float>::quiet_NaN()})
    EXPECT_TRUE(std::isnan(lngamma(x))) << x;
  struct parameters {
    float a;
    float b;
    float x;
  };
  for (const parameters& p : std::vector<parameters>{{0, 1, 0.5f}, {1, 0, 0.5f}, {-1, 2, 0.3f}, {2, -3, 0.9f},
                                                     {0, 0, 0}, {0, 2, 1}}) {
    EXPECT_TRUE(std::isnan(betai(p.a, p.b, p.x))) << p.a << " " << p.b << " " << p.x;
    EXPECT_TRUE(std::isnan(betacf(p.a, p.b, p.x))) << p.a << " " << p.b << " " << p.x;
  }
  // Zero degrees of freedom reach betai with a or b equal to 0.
  EXPECT_TRUE(std::isnan(f_upper_tail(0, 10, 2)));
  EXPECT_TRUE(std::isnan(f_upper_tail(3, 0, 2)));
}

// Every named quantity of the family is a float: each expression is evaluated in double and
// rounded where it is assigned. The library agrees bit for bit with those steps written out,
// over a grid on which keeping the quantities in double would change many results.
TEST(SingleprecisionFamily, EveryAssignmentRoundsToFloat) {
  using as_float = testing::stepwise_gamma_beta<float>;
  using as_double = testing::stepwise_gamma_beta<double>;
  int compared = 0;
  int double_differs = 0;
  const auto check = [&](float got, float stepwise, double kept_in_double, const std::string& what) {
    ASSERT_FALSE(std::isnan(stepwise)) << what;
    EXPECT_EQ(got, stepwise) << what;
    ++compared;
    double_differs += static_cast<float>(kept_in_double) != stepwise;
  };
  for (float x : {1e-4f, 0.01f, 0.3f, 0.9f, 1.7f, 2.0f, 3.3f, 11.0f, 47.5f, 300.0f, 1e4f})
    check(lngamma(x), as_float::lngamma(x), as_double::lngamma(x), "lngamma " + std::to_string(x));
  for (float a : {0.05f, 0.3f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.5f, 7.5f, 12.0f, 20.0f, 33.3f, 60.0f}) {
    for (float x : {0.0f, 0.001f, 0.03f, 0.1f, 0.7f, 1.0f, 1.9f, 2.5f, 4.2f, 6.0f, 9.9f, 15.0f, 30.0f, 55.0f, 80.0f}) {
      const std::string what = " a=" + std::to_string(a) + " x=" + std::to_string(x);
      check(gammp(a, x), as_float::gammp(a, x), as_double::gammp(a, x), "gammp" + what);
      check(gammq(a, x), as_float::gammq(a, x), as_double::gammq(a, x), "gammq" + what);
    }
  }
  for (float a : {0.2f, 0.5f, 1.0f, 2.0f, 4.5f, 12.0f, 40.0f}) {
    for (float b : {0.3f, 0.5f, 1.0f, 3.0f, 9.0f, 25.0f}) {
      for (float x : {0.0f, 0.001f, 0.05f, 0.2f, 0.5f, 0.73f, 0.95f, 0.999f, 1.0f}) {
        const std::string what = " a=" + std::to_string(a) + " b=" + std::to_string(b) + " x=" + std::to_string(x);
        check(betai(a, b, x), as_float::betai(a, b, x), as_double::betai(a, b, x), "betai" + what);
        if (x < (a + 1.0) / (static_cast<double>(a) + b + 2.0))  // where betai uses it as it stands
          check(betacf(a, b, x), as_float::betacf(a, b, x), as_double::betacf(a, b, x), "betacf" + what);
      }
    }
  }
  for (int df1 : {1, 2, 3, 7, 20}) {
    for (int df2 : {1, 4, 10, 30, 120}) {
      for (float f : {0.0f, 0.05f, 0.5f, 1.0f, 2.2f, 4.964603f, 15.0f}) {
        check(f_upper_tail(df1, df2, f), as_float::f_upper_tail(df1, df2, f), as_double::f_upper_tail(df1, df2, f),
              "F " + std::to_string(df1) + "," + std::to_string(df2) + " " + std::to_string(f));
      }
    }
  }
  for (double df : {1.0, 2.0, 5.0, 13.0, 40.0}) {
    for (double statistic : {-1.0, 0.0, 0.01, 0.5, 3.841459, 9.0, 25.0, 70.0}) {
      check(chi_square_upper_tail(statistic, df), as_float::chi_square_upper_tail(statistic, df),
            as_double::chi_square_upper_tail(statistic, df),
            "chi " + std::to_string(df) + " " + std::to_string(statistic));
    }
  }
  // The grid can tell the two precisions apart.
  EXPECT_GT(double_differs, compared / 10);
}

// The series and the two continued fractions allow 100 rounds each: meeting the tolerance in
// the hundredth is still success, while arguments that need a hundred and first end the engine
// (see the failures below).
TEST(SingleprecisionFamily, HundredthIterationStillConverges) {
  using as_float = testing::stepwise_gamma_beta<float>;
  struct case_row {
    const char* what;
    std::function<float()> call;
    float stepwise;
  };
  const std::vector<case_row> cases = {
      {"series", [] { return gammp(650.5f, 617.974976f); }, as_float::gammp(650.5f, 617.974976f)},
      {"continued fraction", [] { return gammq(6741.14404f, 6743.14404f); },
       as_float::gammq(6741.14404f, 6743.14404f)},
      {"beta continued fraction", [] { return betai(18577, 18577, 0.5f); }, as_float::betai(18577, 18577, 0.5f)},
  };
  for (const case_row& row : cases) {
    ASSERT_FALSE(std::isnan(row.stepwise)) << row.what;
    // In a child first: a routine that gave up one round early would end the test program.
    const auto result = run_in_child([&row] { row.call(); });
    ASSERT_EQ(result.status, 0) << row.what;
    ASSERT_EQ(result.err, "") << row.what;
    EXPECT_EQ(row.call(), row.stepwise) << row.what;
  }
}

TEST(DoublePrecisionFunctions, DocumentedValues) {
  struct case_row {
    const char* what;
    double got;
    double expected;
  };
  const std::vector<case_row> cases = {
      {"tprob(1, 1)", tprob(1, 1), 0.75},
      {"tprob(1, 2)", tprob(1, 2), 0.7886751346},
      {"tprob(1, 3)", tprob(1, 3), 0.8044988905},
      {"tprob(1, 4)", tprob(1, 4), 0.8130495168},
      {"tprob(-2, 5)", tprob(-2, 5), 0.05096973941},
      {"tprob(2, 5)", tprob(2, 5), 0.9490302606},
      {"twice_density_complement(0)", twice_density_complement(0), 1.202115439},
      {"normal_cdf(1)", normal_cdf(1), 0.8413447461},
      {"normal_cdf(-1)", normal_cdf(-1), 0.1586552539},
      {"normal_quantile(0.975)", normal_quantile(0.975), 1.959963985},
  };
  for (const case_row& row : cases) expect_significant(row.expected, row.got, 10, row.what);
  for (int df : {1, 2, 3, 4, 5, 6, 17, 100}) EXPECT_DOUBLE_EQ(tprob(0, df), 0.5) << df;
  EXPECT_EQ(normal_cdf(0), 0.5);
  EXPECT_EQ(normal_quantile(0.5), 0.0);
}

// The double-precision functions are their approximations, not the exact functions: the
// expected values below are those approximations (the constant 6.2831853, the switch to the
// asymptotic tail from |x| = 4, the quantile's central and tail polynomials) evaluated at high
// precision. Each differs from the exact function by far more than the tolerance, as the
// second column shows.
TEST(DoublePrecisionFunctions, FollowTheirApproximations) {
  struct case_row {
    const char* what;
    double got;
    double approximation;
    double exact;
  };
  const std::vector<case_row> cases = {
      {"twice_density_complement(0)", twice_density_complement(0), 1.2021154387412767, 1.2021154391971347},
      {"twice_density_complement(1.5)", twice_density_complement(1.5), 1.7409648085202212, 1.7409648086682166},
      {"normal_cdf(-4.2)", normal_cdf(-4.2), 1.3345749015847879e-05, 1.3345749015906327e-05},
      {"normal_cdf(-4.5)", normal_cdf(-4.5), 3.3976731247281591e-06, 3.3976731247300603e-06},
      {"normal_quantile(1e-12)", normal_quantile(1e-12), -7.0344838253017956, -7.0344838253011321},
      {"normal_quantile(0.001)", normal_quantile(0.001), -3.0902323063275299, -3.0902323061678136},
      {"normal_quantile(0.05)", normal_quantile(0.05), -1.6448536269972698, -1.6448536269514726},
      {"normal_quantile(0.2)", normal_quantile(0.2), -0.84162123489799445, -0.84162123357291418},
      {"normal_quantile(0.7)", normal_quantile(0.7), 0.52440051190665249, 0.52440051270804067},
      {"normal_quantile(0.975)", normal_quantile(0.975), 1.9599639845188943, 1.9599639845400538},
      {"normal_quantile(0.999999)", normal_quantile(0.999999), 4.7534243088916872, 4.7534243088170873},
  };
  for (const case_row& row : cases) {
    const double tolerance = 4e-15 * std::fabs(row.approximation);
    EXPECT_NEAR(row.got, row.approximation, tolerance) << row.what;
    EXPECT_GT(std::fabs(row.approximation - row.exact), 20 * tolerance) << row.what;
  }
}

TEST(DoublePrecisionFunctions, SpecialArguments) {
  EXPECT_EQ(normal_cdf(infinity), 1.0);
  EXPECT_EQ(normal_cdf(-infinity), 0.0);
  EXPECT_TRUE(std::isnan(normal_cdf(nan_value)));
  EXPECT_EQ(normal_quantile(0), -infinity);
  EXPECT_EQ(normal_quantile(1), infinity);
  for (double p : {-0.5, 1.5, -infinity, nan_value}) EXPECT_TRUE(std::isnan(normal_quantile(p))) << p;
  EXPECT_NEAR(twice_density_complement(40), 2.0, 1e-15);
  EXPECT_DOUBLE_EQ(twice_density_complement(-1.5), twice_density_complement(1.5));
}

// Relative agreement with a reference, with a floor for values near zero.
void expect_close(long double reference, double got, double relative, double absolute, const std::string& what) {
  const double expected = static_cast<double>(reference);
  EXPECT_NEAR(got, expected, relative * std::fabs(expected) + absolute) << what;
}

// The arguments of the single-precision routines are floats: the references take the same
// float values, so the comparison measures the routines' own error (a few units in the
// seventh significant digit, more where a large exponent is rounded to float).
TEST(ReferenceGrid, IncompleteGamma) {
  for (float a : {0.05f, 0.5f, 1.0f, 1.5f, 3.0f, 7.5f, 20.0f, 60.0f}) {
    for (float x : {0.001f, 0.1f, 0.7f, 1.0f, 2.5f, 6.0f, 15.0f, 30.0f, 55.0f, 80.0f}) {
      const long double lower = testing::reference_lower_gamma(a, x);
      const long double upper = 1 - lower;
      const std::string what = "a=" + std::to_string(a) + " x=" + std::to_string(x);
      if (lower > 1e-30L) expect_close(lower, gammp(a, x), 2e-5, 1e-37, "P " + what);
      if (upper > 1e-12L) expect_close(upper, gammq(a, x), 2e-5, 1e-37, "Q " + what);
    }
  }
}

TEST(ReferenceGrid, LogGamma) {
  for (float x : {1e-4f, 0.01f, 0.3f, 0.9f, 1.7f, 2.0f, 3.3f, 11.0f, 47.5f, 300.0f, 1e4f, 1e6f}) {
    const long double reference = testing::reference_lngamma(x);
    expect_close(reference, lngamma(x), 3e-7, 2e-7, "lngamma " + std::to_string(x));
  }
}

TEST(ReferenceGrid, IncompleteBeta) {
  for (float a : {0.2f, 0.5f, 1.0f, 2.0f, 4.5f, 12.0f, 40.0f}) {
    for (float b : {0.3f, 0.5f, 1.0f, 3.0f, 9.0f, 25.0f}) {
      for (float x : {0.001f, 0.05f, 0.2f, 0.5f, 0.73f, 0.95f, 0.999f}) {
        const long double reference = testing::reference_betai(a, b, x, 1.0L - x);
        const std::string what = "a=" + std::to_string(a) + " b=" + std::to_string(b) + " x=" + std::to_string(x);
        if (reference > 1e-30L) expect_close(reference, betai(a, b, x), 2e-5, 1e-37, what);
      }
    }
  }
}

TEST(ReferenceGrid, Tails) {
  for (int df1 : {1, 2, 3, 7, 20}) {
    for (int df2 : {1, 4, 10, 30, 120}) {
      for (float f : {0.05f, 0.5f, 1.0f, 2.2f, 4.96f, 15.0f}) {
        const float x = static_cast<float>(df2 / (df2 + static_cast<double>(df1) * f));
        const long double one_minus_x = 1.0L - x;
        const long double reference = testing::reference_betai(0.5L * df2, 0.5L * df1, x, one_minus_x);
        expect_close(reference, f_upper_tail(df1, df2, f), 2e-5, 1e-12,
                     "F " + std::to_string(df1) + "," + std::to_string(df2) + " " + std::to_string(f));
      }
    }
  }
  for (double df : {1.0, 2.0, 5.0, 13.0, 40.0}) {
    for (double statistic : {0.01, 0.5, 3.841459, 9.0, 25.0, 70.0}) {
      const long double reference =
          1 - testing::reference_lower_gamma(static_cast<float>(df / 2), static_cast<float>(statistic / 2));
      if (reference > 1e-12L)
        expect_close(reference, chi_square_upper_tail(statistic, df), 2e-5, 1e-12,
                     "chi " + std::to_string(df) + " " + std::to_string(statistic));
    }
  }
}

TEST(ReferenceGrid, StudentT) {
  for (int df : {1, 2, 3, 4, 5, 6, 9, 10, 25, 60, 301}) {
    for (double t : {0.05, 0.3, 1.0, 1.96, 3.5, 12.0, 80.0}) {
      const long double lt = t;
      const long double half_tail = 0.5L * testing::reference_betai(0.5L * df, 0.5L, df / (df + lt * lt),
                                                                      lt * lt / (df + lt * lt));
      const std::string what = "df=" + std::to_string(df) + " t=" + std::to_string(t);
      expect_close(1 - half_tail, tprob(t, df), 1e-12, 1e-15, what);
      expect_close(half_tail, tprob(-t, df), 1e-9, 1e-15, what + " (lower)");
    }
  }
}

TEST(ReferenceGrid, Normal) {
  for (double x = -12; x <= 12; x += 0.37) {
    const long double reference = testing::reference_normal_cdf(x);
    // Cody's approximations are good to about 1e-15 relative. The switch to the asymptotic
    // form at |x| = 4 comes before that form's own range (from |x| = 4√2), which costs accuracy
    // in between: up to about 2e-11 relative just beyond 4.
    const bool early_asymptotic = std::fabs(x) > 4 && std::fabs(x) < 5.66;
    expect_close(reference, normal_cdf(x), early_asymptotic ? 5e-11 : 1e-14, 1e-300, "cdf " + std::to_string(x));
  }
  for (double p : {1e-12, 1e-8, 1e-4, 0.001, 0.01, 0.05, 0.08, 0.1, 0.3, 0.5, 0.7, 0.9, 0.92, 0.975, 0.999,
                   0.99999}) {
    const long double reference = testing::reference_normal_quantile(p);
    // The central and tail approximations are good to a few units in the ninth decimal.
    EXPECT_NEAR(normal_quantile(p), static_cast<double>(reference), 1e-8) << p;
  }
}

// ---- The tails beyond the single-precision steps ----------------------------------------

constexpr std::int32_t largest_df = 2147483647;

// A float tail against a reference: to 1e-6 relative, and to the float rounding of values below
// the normal floats.
void expect_tail(long double reference, float got, const std::string& what) {
  expect_close(reference, got, 1e-6, 1e-44, what);
}

// The F tail with an even numerator d.f., where I_x(df2/2, df1/2) is a finite sum. Beyond 2^17
// d.f. the single-precision steps either run out of rounds (an end of the engine today) or meet
// their tolerance with a wrong value (today −9.1 at 10 and 10^7 d.f. for F = 1).
TEST(FallbackTails, FTailAtLargeDegreesOfFreedom) {
  for (int df1 : {2, 4, 10}) {
    for (std::int32_t df2 : {131072, 200000, 1000000, 10000000, 100000000, largest_df}) {
      for (float f : {0.5f, 1.0f, 1.001f, 1.01f, 2.0f, 3.84f, 20.0f}) {
        const long double scaled = static_cast<long double>(df1) * f;
        const long double total = df2 + scaled;
        const long double reference = testing::reference_betai_whole_b(0.5L * df2, df1 / 2, df2 / total, scaled / total);
        const std::string what = "F " + std::to_string(df1) + "," + std::to_string(df2) + " " + std::to_string(f);
        expect_tail(reference, f_upper_tail(df1, df2, f), what);
        const double x = static_cast<double>(df2 / total);
        const double y = static_cast<double>(scaled / total);
        expect_close(reference, incomplete_beta(0.5 * df2, 0.5 * df1, x, y), 1e-9, 1e-300, what + " (double)");
      }
    }
  }
}

// Both parameters large: the continued fraction in double takes its thousands of rounds, and
// I_(1/2)(a, a) is 1/2 exactly.
TEST(FallbackTails, BothParametersLarge) {
  for (double a : {5e4, 1e6, 1e8, 0.5 * largest_df})
    EXPECT_NEAR(incomplete_beta(a, a, 0.5, 0.5), 0.5, 1e-14) << a;
  // F(df, df) is symmetric about 1 on the log scale: P(F ≥ f) = 1 − P(F ≥ 1/f).
  for (std::int32_t df : {200000, 10000000, largest_df}) {
    const double f = static_cast<float>(1 + 3 / std::sqrt(static_cast<double>(df)));
    const double upper = incomplete_beta(0.5 * df, 0.5 * df, 1 / (1 + f), f / (1 + f));
    const double lower = incomplete_beta(0.5 * df, 0.5 * df, f / (1 + f), 1 / (1 + f));
    EXPECT_NEAR(upper + lower, 1.0, 1e-13) << df;
    EXPECT_NEAR(upper, static_cast<double>(testing::reference_normal_cdf(-1.5L)), 1e-3) << df;
    EXPECT_EQ(f_upper_tail(df, df, static_cast<float>(f)), static_cast<float>(upper)) << df;
  }
}

// The chi-square tail with an even d.f., where Q is a finite Poisson sum; around the mean the
// single-precision steps run out of rounds (today "a too large, ITMAX too small ..."), or from
// 2^17 d.f. they meet their tolerance with a wrong value (today 4.9 at 2·10^7 d.f.). From
// Q(a, x) with a = 10^6 the asymptotic form takes over from the iterations.
TEST(FallbackTails, ChiSquareTailAtLargeDegreesOfFreedom) {
  for (long long df : {1000LL, 131072LL, 1999998LL, 2000000LL, 20000000LL, 2147483646LL}) {
    for (double z : {-4.0, -1.0, 0.0, 0.5, 2.0, 5.0, 9.0}) {
      const double statistic = static_cast<double>(df) + z * std::sqrt(2.0 * static_cast<double>(df));
      const long double reference = testing::reference_upper_gamma_whole_a(df / 2, statistic / 2.0L);
      const std::string what = "chi " + std::to_string(df) + " z=" + std::to_string(z);
      if (df > 131072) expect_tail(reference, chi_square_upper_tail(statistic, static_cast<double>(df)), what);
      expect_close(reference, upper_incomplete_gamma(static_cast<double>(df / 2), statistic / 2), 1e-8, 1e-300,
                   what + " (double)");
    }
  }
  // Q for a below 10 and at the switch between series and fraction.
  for (long long a : {1LL, 3LL, 9LL, 10LL, 40LL}) {
    for (double x : {0.25, 1.0, static_cast<double>(a), a + 0.999, a + 1.0, 3.0 * a + 7}) {
      expect_close(testing::reference_upper_gamma_whole_a(a, x), upper_incomplete_gamma(static_cast<double>(a), x),
                   1e-13, 1e-300, "Q(" + std::to_string(a) + ", " + std::to_string(x) + ")");
    }
  }
}

// tprob sums its series in full up to 131074 d.f.; beyond, once 65536 terms have not ended it,
// the incomplete beta function gives the same probability (today's series takes df/2 terms:
// seconds at 2·10^9 d.f.).
TEST(FallbackTails, StudentTBeyondItsSeries) {
  // The series, summed in full to 131074 (even) and 131075 (odd) d.f., keeps its own rounding:
  // in the far lower tail, where 0.5 + w √z s cancels, a few 1e-7 relative. The fall-back beyond
  // is good to far better.
  for (std::int32_t df : {131073, 131074, 131075, 131076, 131077, 400001}) {
    const bool summed = df <= 131075;
    for (double t : {-5.0, -1.96, -0.3, 0.0, 0.01, 1.0, 3.5}) {
      const long double reference = testing::reference_student_t_series(t, df);
      expect_close(reference, tprob(t, df), summed ? 1e-6 : 1e-9, 1e-300,
                   "df=" + std::to_string(df) + " t=" + std::to_string(t));
    }
  }
  for (std::int32_t df : {10000000, 100000000, largest_df}) {
    for (double t : {-5.0, -1.96, -0.76, -0.01, 0.0, 1.0, 3.0}) {
      const long double reference = testing::reference_student_t_large(t, df);
      const std::string what = "df=" + std::to_string(df) + " t=" + std::to_string(t);
      expect_close(reference, tprob(t, df), 1e-9, 1e-300, what);
      // The t test's two-sided tail, past the float rounding of x = df/(df + t²) onto 1.
      const long double two_sided = 2 * (t < 0 ? reference : 1 - reference);
      expect_tail(two_sided, t_two_sided_tail(t, df), what + " (two-sided)");
    }
  }
  // 2·10^7 d.f. and t = −0.76: x rounds to 1 in float, which gave a p of 1.
  EXPECT_NEAR(t_two_sided_tail(-0.76, 19999998), 0.4472546, 1e-6);
}

// The single-precision steps are kept where they converge and agree with the double-precision
// value to three significant digits, up to parameters of 2^16 (2^17 d.f.); just beyond, the
// double-precision value takes over.
TEST(FallbackTails, SinglePrecisionKeptUpToTheLimit) {
  using as_float = testing::stepwise_gamma_beta<float>;
  // F(1, df2) at F = 30: the fraction converges in single precision at every df2 here, but the
  // float rounding of ln Γ leaves it 2 to 5 per cent off a tail of 4.3e-8, so the
  // double-precision value comes instead. (This asserted the single-precision value before.)
  for (std::int32_t df2 : {131000, 131070, 131071, 131072, 131073, 140000}) {
    const double total = df2 + 30.0;
    const double precise = incomplete_beta(0.5 * df2, 0.5, df2 / total, 30 / total);
    const float single = as_float::f_upper_tail(1, df2, 30);
    if (df2 < 131072) {
      EXPECT_GT(std::fabs(single - precise), 1e-2 * precise) << df2;
    }
    EXPECT_EQ(f_upper_tail(1, df2, 30), static_cast<float>(precise)) << df2;
  }
  // Chi-square at half its d.f.: the series converges in a few dozen rounds, to a tail near 1.
  for (double df : {131000.0, 131072.0}) {
    ASSERT_FALSE(std::isnan(as_float::chi_square_upper_tail(df / 2, df)));
    EXPECT_EQ(chi_square_upper_tail(df / 2, df), as_float::chi_square_upper_tail(df / 2, df)) << df;
  }
  for (double df : {131074.0, 140000.0})
    EXPECT_EQ(chi_square_upper_tail(df / 2, df), static_cast<float>(upper_incomplete_gamma(df / 2, df / 4))) << df;
  // Where the steps run out of rounds below the limit, the double-precision value comes instead.
  EXPECT_EQ(chi_square_upper_tail(20000, 20000), static_cast<float>(upper_incomplete_gamma(10000, 10000)));
  EXPECT_TRUE(std::isnan(as_float::chi_square_upper_tail(20000, 20000)));
}

// Which value a tail returns, decided per call: the single-precision steps' value bit for bit
// where it is within 1e-3 relative, or 1e-12 absolute, of the double-precision value; the
// double-precision value, rounded to float, elsewhere.
TEST(FallbackTails, SinglePrecisionKeptWhereRightToThreeDigits) {
  using as_float = testing::stepwise_gamma_beta<float>;
  int kept = 0;
  int replaced = 0;
  const auto expected = [&](float single, double precise) {
    const bool agrees = std::fabs(single - precise) <= std::max(1e-3 * precise, 1e-12);
    (agrees ? kept : replaced) += 1;
    return agrees ? single : static_cast<float>(precise);
  };
  for (std::int32_t df : {30, 1000, 10000, 30000, 65535}) {
    for (double t : {0.5, 1.0, 1.96, 3.0}) {
      const std::string what = "t=" + std::to_string(t) + " df=" + std::to_string(df);
      const double total = df + t * t;
      EXPECT_EQ(t_two_sided_tail(t, df),
                expected(as_float::betai(static_cast<float>(0.5 * df), 0.5f, static_cast<float>(df / total)),
                         incomplete_beta(0.5 * df, 0.5, df / total, t * t / total)))
          << what;
      const float f = static_cast<float>(t * t);
      const double f_total = df + static_cast<double>(f);
      EXPECT_EQ(f_upper_tail(1, df, f), expected(as_float::f_upper_tail(1, df, f),
                                                 incomplete_beta(0.5 * df, 0.5, df / f_total, f / f_total)))
          << what;
    }
  }
  // The grid sees both outcomes: small d.f. keep their bytes, large ones are mended.
  EXPECT_GT(kept, 4);
  EXPECT_GT(replaced, 4);
}

// An argument that rounding to float moves onto an end of its range: x = 1 in the F tail and
// the t test (today a tail of exactly 1), a statistic that rounds to 0 or to infinity in the
// chi-square tail.
TEST(FallbackTails, ArgumentsRoundedOntoAnEnd) {
  // P(F(1, 100) ≥ 1e-9) = 1 − P(|T| < √1e-9), T with 100 d.f.
  const float tiny_f = 1e-9f;
  const double below = 2 * static_cast<double>(testing::reference_student_t_series(std::sqrt(tiny_f), 100)) - 1;
  expect_tail(1 - below, f_upper_tail(1, 100, tiny_f), "F(1, 100) at 1e-9");
  EXPECT_LT(f_upper_tail(1, 100, tiny_f), 1.0f);
  const double t_below = 2 * static_cast<double>(testing::reference_student_t_series(1e-5L, 10)) - 1;
  expect_tail(1 - t_below, t_two_sided_tail(1e-5, 10), "t = 1e-5 with 10 d.f.");
  // F = 0 and t = 0 lie on the end exactly.
  EXPECT_EQ(f_upper_tail(1, largest_df, 0), 1.0f);
  EXPECT_EQ(t_two_sided_tail(0, largest_df), 1.0f);
  // Q(0.01, 1e-46): P is about 0.35.
  const double tiny_statistic = 2e-46;
  expect_tail(1 - testing::reference_lower_gamma(0.01L, 1e-46L), chi_square_upper_tail(tiny_statistic, 0.02),
              "chi-square of 2e-46 with 0.02 d.f.");
  // A finite statistic beyond the floats, and d.f. beyond them.
  EXPECT_EQ(chi_square_upper_tail(1e39, 4), 0.0f);
  EXPECT_NEAR(chi_square_upper_tail(1e39, 1e39), 0.5, 1e-6);
}

// A slightly negative F, whose x = df2/(df2 + df1 F) rounds onto 1 in float, keeps the tail of 1
// that betai gives for x = 1. Such an F comes from ordinary use: a regression whose slope is
// zero leaves its sum of squares a rounding residue below 0 (y = 0.8, 0.8, 0.7, 0.7, 0.8, 0.8
// on x = 1 .. 6 gives F = -1.3e-13). Mended: this ended the engine with "Bad x".
TEST(FallbackTails, SlightlyNegativeFRoundedOntoOne) {
  struct row {
    std::int32_t df1, df2;
    float f;
  };
  for (const row& r : {row{1, 4, -1.3e-13f}, row{1, 1, -1e-9f}, row{3, 20, -1e-8f}, row{1, 10000, -1e-5f},
                       row{1, largest_df, -3.0f}}) {
    EXPECT_EQ(f_upper_tail(r.df1, r.df2, r.f), 1.0f) << r.df1 << " " << r.df2 << " " << r.f;
  }
}

// Infinite statistics give tails of exactly 0 (or 1 below), at every d.f.
TEST(FallbackTails, InfiniteStatistics) {
  for (double df : {1.0, 2.0, 7.0, 1e4, 1e6, 2147483647.0}) {
    EXPECT_EQ(chi_square_upper_tail(infinity, df), 0.0f) << df;  // today "a too large, ITMAX too small in gcf"
    EXPECT_EQ(chi_square_upper_tail(-infinity, df), 1.0f) << df;
    EXPECT_EQ(upper_incomplete_gamma(df / 2, infinity), 0.0) << df;
  }
  for (std::int32_t df : {1, 2, 3, 10, 131075, largest_df}) {
    EXPECT_EQ(f_upper_tail(1, df, std::numeric_limits<float>::infinity()), 0.0f) << df;
    EXPECT_EQ(f_upper_tail(df, df, std::numeric_limits<float>::infinity()), 0.0f) << df;
    EXPECT_EQ(t_two_sided_tail(infinity, df), 0.0f) << df;
    EXPECT_EQ(t_two_sided_tail(-infinity, df), 0.0f) << df;
    EXPECT_EQ(tprob(infinity, df), 1.0) << df;  // today a NaN
    EXPECT_EQ(tprob(-infinity, df), 0.0) << df;
  }
  EXPECT_EQ(incomplete_beta(3, 4, 0, 1), 0.0);
  EXPECT_EQ(incomplete_beta(3, 4, 1, 0), 1.0);
}

// The double-precision forms refuse arguments outside their domain with a NaN, never an end.
TEST(FallbackTails, DoubleFormsOutsideTheDomain) {
  for (double a : {0.0, -1.0, nan_value}) {
    EXPECT_TRUE(std::isnan(upper_incomplete_gamma(a, 1))) << a;
    EXPECT_TRUE(std::isnan(incomplete_beta(a, 2, 0.5, 0.5))) << a;
    EXPECT_TRUE(std::isnan(incomplete_beta(2, a, 0.5, 0.5))) << a;
  }
  EXPECT_TRUE(std::isnan(upper_incomplete_gamma(1, -1)));
  EXPECT_TRUE(std::isnan(upper_incomplete_gamma(infinity, infinity)));
  EXPECT_TRUE(std::isnan(incomplete_beta(2, 3, 1.5, -0.5)));
  EXPECT_TRUE(std::isnan(incomplete_beta(2, 3, nan_value, 0.5)));
  EXPECT_TRUE(std::isnan(tprob(nan_value, largest_df)));
}

// ---- Accuracy against an independent reference ----------------------------------------------

// The tails and the double-precision functions against reference values from R (pbeta, pgamma,
// pf, pchisq, and Student's t through pbeta), at the ends of the range of degrees of freedom and
// statistics. A tail is right within 1e-3 relative or 1e-12 absolute; the double-precision
// incomplete beta and gamma within 1e-8 relative. Every value lies in [0, 1].
TEST(ReferenceTable, TailsAndDoubleFormsAcrossTheRange) {
  enum class routine { beta, gamma, f, chi, t_two_sided, tprob };
  struct tolerance {
    double relative;
    double absolute;
  };
  constexpr tolerance tail_tolerance{1e-3, 1e-12};
  constexpr tolerance double_tolerance{1e-8, 0};
  struct reference_row {
    const char* what;
    routine kind;
    std::vector<double> arguments;
    double reference;
    tolerance allowed;
  };
  using enum routine;
  const std::vector<reference_row> rows = {
      {"I_x far below a/(a + b)", beta, {0.5, 50, 1.578669844609597e-14, 0.9999999999999842}, 1.0000000000000002e-06,
       double_tolerance},
      {"F(10^6, 1) near 1e-8", f, {1000000, 1, 6.3661974e15f}, 9.9999976303134524e-09, tail_tolerance},
      {"F(10^6, 1) at p = 1e-7", f, {1000000, 1, 6.36619766e+13f}, 9.9999975512526796e-08, tail_tolerance},
      {"F(10^6, 1) at p = 1e-9", f, {1000000, 1, 6.36619775e+17f}, 9.9999974785168579e-10, tail_tolerance},
      {"F(1000, 1) at 1e30", f, {1000, 1, 1.00000002e+30f}, 7.9768510862614829e-16, tail_tolerance},
      {"t of -1e30 with 1 d.f.", t_two_sided, {-1e30, 1}, 6.3661977236758117e-31, tail_tolerance},
      {"t squared overflows, even d.f.", tprob, {1e200, 2}, 1, tail_tolerance},
      {"t squared overflows, lower tail", tprob, {-1e200, 2}, 0, tail_tolerance},
      {"t squared overflows, odd d.f.", tprob, {1e200, 3}, 1, tail_tolerance},
      {"series cancels below 0", tprob, {-9.337614976327155, 131065}, 5.0000039570419772e-21, tail_tolerance},
      {"series cancels below 0 at 3 d.f.", tprob, {-13016380892.071453, 3}, 5.0000000000000276e-31, tail_tolerance},
      {"t = 1, 1000 d.f.", t_two_sided, {1, 1000}, 0.31755241808467266, tail_tolerance},
      {"t = 1, 10000 d.f.", t_two_sided, {1, 10000}, 0.31733470433042943, tail_tolerance},
      {"t = 1, 65535 d.f.", t_two_sided, {1, 65535}, 0.31731420008541322, tail_tolerance},
      {"t = 1, 65537 d.f.", t_two_sided, {1, 65537}, 0.31731419997273769, tail_tolerance},
      {"t = 1, 100000 d.f.", t_two_sided, {1, 100000}, 0.31731292756411023, tail_tolerance},
      {"t = 1.96, 10000 d.f.", t_two_sided, {1.96, 10000}, 0.050023520231833089, tail_tolerance},
      {"t = 1.96, 65535 d.f.", t_two_sided, {1.96, 65535}, 0.050000021475892248, tail_tolerance},
      {"tprob(-1.96), 30000 d.f.", tprob, {-1.96, 30000}, 0.025002516686008443, tail_tolerance},
      {"tprob(-1.96), 65535 d.f.", tprob, {-1.96, 65535}, 0.025000010737946124, tail_tolerance},
      {"chi-square at 1.02 x 10000 d.f.", chi, {10200, 10000}, 0.079328881077618985, tail_tolerance},
      {"chi-square at 1.02 x 65536 d.f.", chi, {66846.720000000001, 65536}, 0.00016011082253949768, tail_tolerance},
      {"chi-square at 1.02 x 100000 d.f.", chi, {102000, 100000}, 4.411939255120309e-06, tail_tolerance},
      {"F(1, 10000) at 1", f, {1, 10000, 1}, 0.31733470433042943, tail_tolerance},
      {"F(1, 65535) at 3.8416", f, {1, 65535, 3.84159994f}, 0.05000002322756119, tail_tolerance},
      {"F(10000, 10000) at 1.02", f, {10000, 10000, 1.01999998f}, 0.16106321098873677, tail_tolerance},
      {"F(60000, 60000) at 1.01", f, {60000, 60000, 1.00999999f}, 0.11148797704594368, tail_tolerance},
      {"F(3, 65000) at 2.6", f, {3, 65000, 2.5999999f}, 0.050340306110823116, tail_tolerance},
      {"I_x(2^30 - 1/2, 5e8) near 1e-250", beta, {1073741823.5, 500000000, 0.68188910572848604, 0.31811089427151396},
       9.9999999985989245e-251, double_tolerance},
      {"I_x(1/2, 2^30 - 1/2) near 1e-100", beta, {0.5, 1073741823.5, 7.3145904014450695e-210, 1},
       9.9999999999998898e-101, double_tolerance},
      {"I_x(2^30 - 1/2, 1/2) near 1e-100", beta, {1073741823.5, 0.5, 0.99999978861630212, 2.1138369787898625e-07},
       9.9999996436895136e-101, double_tolerance},
      {"I_x(2^30 - 1/2, 2^30 - 1/2) near 1e-20", beta, {1073741823.5, 1073741823.5, 0.4999000631191402,
       0.50009993688085985}, 9.9999999998701933e-21, double_tolerance},
      {"I_x(5e8, 50000) near 1e-100", beta, {500000000, 50000, 0.99989019437724158, 0.00010980562275841876},
       9.9999999863582646e-101, double_tolerance},
      {"I_x(1/2, 1/2) near 1e-150", beta, {0.5, 0.5, 2.4674011002723407e-300, 1}, 1e-150, double_tolerance},
      {"I_x(5000, 1/2) near 1e-290", beta, {5000, 0.5, 0.87564715459085996, 0.12435284540914004},
       9.9999999999992374e-291, double_tolerance},
      {"I_x(2.5, 65535.5) near 0.3", beta, {2.5, 65535.5, 4.6266682127260594e-05, 0.99995373331787274},
       0.70000000000028917, double_tolerance},
      {"Q(2^30 - 1/2, x) = 1e-280", gamma, {1073741823.5, 1074914801.1750262}, 9.9999999994080311e-281,
       double_tolerance},
      {"Q(2^30 - 1/2, x) = 1 - 1e-9", gamma, {1073741823.5, 1073545299.017527}, 0.99999999899999992,
       double_tolerance},
      {"Q(10^6, x) = 1e-300", gamma, {1000000, 1037505.6569794014}, 1.0000000000016152e-300, double_tolerance},
      {"Q(10^6 - 1/2, x) = 0.3", gamma, {999999.5, 1000523.6586156299}, 0.29999999999999888, double_tolerance},
      {"Q(65536.5, x) = 1e-30", gamma, {65536.5, 68514.929919961636}, 1.0000000000000437e-30, double_tolerance},
      {"Q(1/2, x) = 1e-250", gamma, {0.5, 571.89855511515793}, 9.9999999999991167e-251, double_tolerance},
      {"Q(32767.5, x) = 1 - 1e-5", gamma, {32767.5, 32001.200590382337}, 0.99999000000000005, double_tolerance},
  };
  for (const reference_row& row : rows) {
    const std::vector<double>& v = row.arguments;
    double got = 0;
    switch (row.kind) {
      case beta: got = incomplete_beta(v[0], v[1], v[2], v[3]); break;
      case gamma: got = upper_incomplete_gamma(v[0], v[1]); break;
      case f:
        got = f_upper_tail(static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]), static_cast<float>(v[2]));
        break;
      case chi: got = chi_square_upper_tail(v[0], v[1]); break;
      case t_two_sided: got = t_two_sided_tail(v[0], static_cast<std::int32_t>(v[1])); break;
      case tprob: got = heartwood::tprob(v[0], static_cast<std::int32_t>(v[1])); break;
    }
    EXPECT_NEAR(got, row.reference, std::max(row.allowed.relative * row.reference, row.allowed.absolute)) << row.what;
    EXPECT_TRUE(got >= 0 && got <= 1) << row.what << ": " << got;
  }
}

// Every tail lies in [0, 1] and falls as its statistic grows (tprob rises), from 1 to 2^31 − 1
// d.f. and statistics from 0 to 1e300. Monotone up to the tolerance of the values: a tail that
// keeps its single-precision value there may sit up to 1e-3 (or 1e-12) from the exact one, on
// either side, so two neighbours may be out of order by at most twice that, never more.
TEST(PropertySweep, TailsStayInTheUnitIntervalAndMonotone) {
  // Offsets in standard deviations: the bulk by steps of a twentieth, then out to 1e300.
  std::vector<double> offsets;
  for (int i = -80; i <= 400; ++i) offsets.push_back(i / 20.0);
  for (double far = 30; far < 1e300; far *= 8) offsets.push_back(far);
  // A value of a falling sequence after `earlier`: in [0, 1], and above it by no more than twice
  // the tolerance.
  const auto check_falls = [](double earlier, double later, const std::string& what) {
    EXPECT_TRUE(later >= 0 && later <= 1) << what << ": " << later;
    EXPECT_LE(later, earlier + std::max(2e-3 * earlier, 2e-12)) << what;
  };
  for (std::int32_t df : {1, 2, 3, 10, 1000, 30000, 65535, 65537, 131075, 1000000, largest_df}) {
    const double spread = std::sqrt(2.0 * df);
    double chi = 1;
    double f = 1;
    double two_sided = 1;
    double upper = 1;  // 1 − tprob(t), t rising from −1e300
    for (double offset : offsets) {
      const std::string what = "df=" + std::to_string(df) + " offset=" + std::to_string(offset);
      double next = chi_square_upper_tail(std::max(0.0, df + offset * spread), df);
      check_falls(chi, next, "chi-square " + what);
      chi = next;
      next = f_upper_tail(7, df, static_cast<float>(std::max(0.0, 1 + offset * std::sqrt(2.0 / df + 2.0 / 7))));
      check_falls(f, next, "F " + what);
      f = next;
      if (offset >= 0) {
        next = t_two_sided_tail(offset, df);
        check_falls(two_sided, next, "two-sided t " + what);
        two_sided = next;
      }
    }
    // t from −1e300 to 1e300.
    std::vector<double> t_values;
    for (auto it = offsets.rbegin(); it != offsets.rend() && *it > 20; ++it) t_values.push_back(-*it);
    for (int i = -400; i <= 400; ++i) t_values.push_back(i / 20.0);
    for (double far = 30; far < 1e300; far *= 8) t_values.push_back(far);
    for (double t : t_values) {
      const double lower = tprob(t, df);
      EXPECT_TRUE(lower >= 0 && lower <= 1) << "tprob df=" << df << " t=" << t << ": " << lower;
      // Rising: its complement falls, and on the lower side the value itself is compared.
      const double earlier_lower = 1 - upper;
      if (lower <= 0.5)
        EXPECT_GE(lower, earlier_lower - std::max(2e-3 * lower, 2e-12)) << "tprob df=" << df << " t=" << t;
      else
        check_falls(upper, 1 - lower, "tprob df=" + std::to_string(df) + " t=" + std::to_string(t));
      upper = 1 - lower;
    }
  }
}

// Every check of the family ends the engine with run_time_error's three lines and status 1.
TEST(SpecialFunctionFailures, FatalMessages) {
  struct case_row {
    const char* what;
    std::function<void()> call;
    const char* message;
  };
  const std::vector<case_row> cases = {
      {"gser x < 0", [] { float v, g; gser(v, 1, -1, g); }, "x less than 0 in routine gser"},
      {"gser x NaN", [] { float v, g; gser(v, 1, std::numeric_limits<float>::quiet_NaN(), g); },
       "x less than 0 in routine gser"},
      {"gser iterations", [] { gammp(1000, 999); }, "a too large, ITMAX too small in routine gser"},
      {"gser 101 iterations", [] { gammp(669.5f, 636.024963f); }, "a too large, ITMAX too small in routine gser"},
      {"gcf iterations", [] { gammq(1e4f, 1e4f + 2); }, "a too large, ITMAX too small in gcf"},
      {"gcf 101 iterations", [] { gammq(6945.40674f, 6946.40674f); }, "a too large, ITMAX too small in gcf"},
      {"gammp a = 0", [] { gammp(0, 1); }, "Invalid arguments in routine gammp"},
      {"gammp x < 0", [] { gammp(1, -0.5f); }, "Invalid arguments in routine gammp"},
      {"gammp a NaN", [] { gammp(std::numeric_limits<float>::quiet_NaN(), 1); }, "Invalid arguments in routine gammp"},
      {"gammq a < 0", [] { gammq(-2, 1); }, "Invalid arguments in routine gammq"},
      {"gammq x NaN", [] { gammq(1, std::numeric_limits<float>::quiet_NaN()); }, "Invalid arguments in routine gammq"},
      {"betacf iterations", [] { betai(1e5f, 1e5f, 0.5f); }, "a or b too big, or MAXIT too small in betacf function"},
      {"betacf 101 iterations", [] { betai(17590, 17590, 0.5f); },
       "a or b too big, or MAXIT too small in betacf function"},
      {"betai x < 0", [] { betai(2, 3, -0.1f); }, "Bad x in routine betai function"},
      {"betai x > 1", [] { betai(2, 3, 1.1f); }, "Bad x in routine betai function"},
      {"betai x NaN", [] { betai(2, 3, std::numeric_limits<float>::quiet_NaN()); }, "Bad x in routine betai function"},
      {"betai x checked before a", [] { betai(0, 3, 2); }, "Bad x in routine betai function"},
      {"F negative", [] { f_upper_tail(1, 10, -3); }, "Bad x in routine betai function"},
      {"chi-square df = 0", [] { chi_square_upper_tail(2, 0); }, "Invalid arguments in routine gammq"},
      {"chi-square df < 0", [] { chi_square_upper_tail(2, -3); }, "Invalid arguments in routine gammq"},
      {"F tail negative at large d.f.", [] { f_upper_tail(1, largest_df, -1e9f); }, "Bad x in routine betai function"},
      {"t tail of NaN", [] { t_two_sided_tail(nan_value, largest_df); }, "Bad x in routine betai function"},
      {"chi-square df = 0 with an infinite statistic", [] { chi_square_upper_tail(infinity, 0); },
       "Invalid arguments in routine gammq"},
      {"tprob df = 0", [] { tprob(1, 0); }, "tprob function is mishandled"},
      {"tprob df < 0", [] { tprob(1, -4); }, "tprob function is mishandled"},
  };
  for (const case_row& row : cases) {
    const auto result = run_in_child(row.call);
    EXPECT_EQ(result.status, 1) << row.what;
    EXPECT_EQ(result.err, fatal_text(row.message)) << row.what;
    EXPECT_EQ(result.out, "") << row.what;
  }
}

}  // namespace
}  // namespace heartwood
