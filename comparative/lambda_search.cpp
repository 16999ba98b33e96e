// The lambda and selection-strength grid searches and their tree drivers: the grids, their
// reports, and the routes that fit their points (on the tree, through an eigendecomposition,
// or with each point's matrix built straight into a fitter's buffer and factored once).
#include "comparative/lambda_search.h"

#include "comparative/gls_fit.h"
#include "comparative/tree_gls.h"
#include "engine/error_reporting.h"
#include "engine/platform/console.h"
#include "statistics/distributions.h"

#include <string>

#include <newmat/newmatap.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

namespace heartwood {
namespace {

// y and V must go together: V square with as many rows as y. When they do not, `first_step`
// runs the search's first fit through the separately inverting estimators, which raises the
// matrix library's own exception exactly where that fit meets the shapes (the transform's
// element access, the inversion of a matrix that is not square, or a product of sizes that do
// not fit). A matrix without rows is refused: the library cannot decompose it.
template <typename first_step_type>
void require_conformable(const char* routine, const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v,
                         const first_step_type& first_step) {
  if (v.Nrows() != v.Ncols() || y.Nrows() != v.Nrows()) {
    first_step();
    const NEWMAT::Matrix product = v.i() * y;  // not reached: the step has raised the exception
    (void)product;
  }
  if (v.Nrows() == 0) run_time_error((std::string(routine) + ": the covariance matrix has no rows...").c_str());
}

// A covariance matrix with a value that is not finite has no fit at any point: the search
// refuses it before it starts.
void require_finite_matrix(const char* routine, const NEWMAT::Matrix& v) {
  const double* const elements = v.Store();
  for (int k = 0; k < v.Storage(); ++k)
    if (!std::isfinite(elements[k]))
      run_time_error((std::string(routine) + ": the covariance matrix holds a value that is not finite...").c_str());
}

// The trait as every route fits it, the same on each. A value that is not finite ends the
// engine. A trait whose values differ by no more than the rounding of a sum of n of them has
// no variance that rounding does not decide: its fits have variance 0 and no likelihood, as an
// exactly constant trait's have. A trait far from unit size is fitted multiplied by a power of
// two, which is exact, so that no square or product of its values overflows or underflows;
// its fits are then taken back to its own unit, the log-likelihood moved by -n ln(scale).
class fitted_trait {
 public:
  fitted_trait(const char* routine, const NEWMAT::ColumnVector& y) : values_(y), n_(y.Nrows()) {
    double largest = 0.0;
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (int i = 1; i <= n_; ++i) {
      const double value = y(i);
      if (!std::isfinite(value)) run_time_error((std::string(routine) + ": a trait value is not finite...").c_str());
      largest = std::fmax(largest, std::fabs(value));
      low = std::fmin(low, value);
      high = std::fmax(high, value);
    }
    flat_ = !(high - low > n_ * 0x1p-52 * largest);
    if (largest != 0.0 && (largest >= 0x1p128 || largest < 0x1p-128)) {
      std::frexp(largest, &exponent_);
      for (int i = 1; i <= n_; ++i) values_(i) = std::ldexp(y(i), -exponent_);
    }
  }

  // The values the routes fit.
  const NEWMAT::ColumnVector& values() const { return values_; }

  // A fit of values() as a fit of the trait itself.
  gls_fit in_own_unit(gls_fit fit) const {
    if (exponent_ != 0) {
      fit.mean = std::ldexp(fit.mean, exponent_);
      fit.variance = std::ldexp(fit.variance, 2 * exponent_);
      fit.log_likelihood -= n_ * (exponent_ * std::numbers::ln2);
    }
    if (flat_) {
      if (!std::isnan(fit.variance)) fit.variance = 0.0;
      fit.has_likelihood = false;
      fit.log_likelihood = std::numeric_limits<double>::quiet_NaN();
    }
    return fit;
  }

 private:
  NEWMAT::ColumnVector values_;
  int n_;
  int exponent_ = 0;  // the trait is values() times 2^exponent_
  bool flat_ = false;
};

// The matrix library decides whether a matrix is singular (an exactly zero pivot of its own
// LU decomposition) and raises its exception for a singular one. For a point whose fit is
// doubtful the library decomposes the matrix, and a singular one goes through the point's
// estimator, which raises that exception.
template <typename estimator_type>
void raise_if_singular(const NEWMAT::Matrix& w, const estimator_type& estimator) {
  const NEWMAT::CroutMatrix decomposition(w);
  if (decomposition.IsSingular()) estimator();
}

// The grids of the tree drivers.
constexpr double upper_of_estimate_lambda = 1.1;
constexpr double upper_of_estimate_selection = 1.5;
constexpr double step_of_estimate_selection = 0.00001;

std::vector<double> row_major(const NEWMAT::Matrix& v) {
  const int n = v.Nrows();
  std::vector<double> elements(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) elements[static_cast<std::size_t>(i) * n + j] = v(i + 1, j + 1);
  return elements;
}

// The best point of a grid. The first point sets it; after that a point with a likelihood
// replaces it when its log-likelihood is at least as large, so ties go to the later point and
// a NaN never replaces it. Points without a likelihood never become the best.
class best_point {
 public:
  explicit best_point(double start) : parameter_(start) {}

  void offer(double parameter, const gls_fit& fit) {
    if (first_) {
      first_ = false;
      parameter_ = parameter;
      log_likelihood_ = fit.log_likelihood;
      has_likelihood_ = fit.has_likelihood;
      return;
    }
    if (fit.has_likelihood && (!has_likelihood_ || fit.log_likelihood >= log_likelihood_)) {
      parameter_ = parameter;
      log_likelihood_ = fit.log_likelihood;
      has_likelihood_ = true;
    }
  }

  double parameter() const { return parameter_; }
  double log_likelihood() const { return log_likelihood_; }

 private:
  double parameter_;
  double log_likelihood_ = 0.0;  // stays 0 when the grid has no point
  bool has_likelihood_ = false;
  bool first_ = true;
};

// The grid points of a lambda search fitted through the matrix: each point's matrix built
// straight into the fitter's buffer and factored once; a doubtful fit lets the matrix library
// decide whether the matrix is singular.
class lambda_matrix_route {
 public:
  lambda_matrix_route(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v)
      : y_(y), v_(v), n_(static_cast<std::size_t>(v.Nrows())), base_(row_major(v)), fitter_(y),
        variance_factor_(1.0 / (y.Nrows() - 1.0)) {}

  gls_fit fit_at(double lambda) {
    double* const w = fitter_.matrix();
    for (std::size_t i = 0; i < n_; ++i) {
      const double* const from = base_.data() + i * n_;
      double* const to = w + i * n_;
      for (std::size_t j = 0; j < n_; ++j) to[j] = from[j] * lambda;
      to[i] = from[i];
    }
    const gls_fit fit = fitter_.fit(variance_factor_);
    if (fit.doubtful) {
      const NEWMAT::Matrix transformed = lambda_transform(v_, lambda);
      raise_if_singular(transformed, [&] { (void)gls_mean(y_, transformed); });
    }
    return fit;
  }

  // A best point without a likelihood (no grid point had one): its mean and variance as the
  // estimators give them for any matrix the library can invert.
  gls_fit by_estimators(double lambda) const {
    gls_fit fit;
    const NEWMAT::Matrix transformed = lambda_transform(v_, lambda);
    fit.mean = gls_mean(y_, transformed);
    fit.variance = gls_variance(y_, transformed, fit.mean);
    return fit;
  }

 private:
  const NEWMAT::ColumnVector& y_;
  NEWMAT::Matrix v_;
  std::size_t n_;
  std::vector<double> base_;
  gls_fitter fitter_;
  double variance_factor_;
};

// The same for a selection search: the Ornstein-Uhlenbeck matrix of each point, factored once.
class selection_matrix_route {
 public:
  selection_matrix_route(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v)
      : y_(y), v_(v), n_(static_cast<std::size_t>(v.Nrows())), ones_(y.Nrows(), 1), base_(row_major(v)), fitter_(y),
        variance_factor_(1.0 / static_cast<double>(v.Nrows())) {
    ones_ = 1.0;
  }

  gls_fit fit_at(double alpha) {
    const double minus_two_alpha = -2.0 * alpha;
    const double two_alpha = 2.0 * alpha;
    double* const w = fitter_.matrix();
    for (std::size_t i = 0; i < n_; ++i) {
      const double* const from = base_.data() + i * n_;
      const double own = from[i];
      double* const to = w + i * n_;
      for (std::size_t j = 0; j < n_; ++j)
        to[j] = std::exp((own - from[j]) * minus_two_alpha) * (1.0 - std::exp(minus_two_alpha * from[j])) / two_alpha;
    }
    const gls_fit fit = fitter_.fit(variance_factor_);
    if (fit.doubtful) {
      const NEWMAT::Matrix transformed = ou_covariance(v_, alpha);
      raise_if_singular(transformed, [&] { (void)gls_mean_x(y_, transformed, ones_); });
    }
    return fit;
  }

  gls_fit by_estimators(double alpha) const {
    gls_fit fit;
    const NEWMAT::Matrix transformed = ou_covariance(v_, alpha);
    fit.mean = gls_mean_x(y_, transformed, ones_);
    fit.variance = gls_variance_x(y_, transformed, ones_, fit.mean);
    return fit;
  }

 private:
  const NEWMAT::ColumnVector& y_;
  NEWMAT::Matrix v_;
  std::size_t n_;
  NEWMAT::Matrix ones_;
  std::vector<double> base_;
  gls_fitter fitter_;
  double variance_factor_;
};

// The matrix route behind a fast one, built from `matrix_of` only when a grid point first
// needs it: a fast fit that rounding could decide is refitted through the point's matrix.
template <class route_type>
class lazy_matrix_route {
 public:
  lazy_matrix_route(const NEWMAT::ColumnVector& y, std::function<NEWMAT::Matrix()> matrix_of)
      : y_(y), matrix_of_(std::move(matrix_of)) {}

  gls_fit checked(const gls_fit& fast, double parameter) { return fast.doubtful ? get().fit_at(parameter) : fast; }
  gls_fit by_estimators(double parameter) { return get().by_estimators(parameter); }

 private:
  route_type& get() {
    if (!route_) route_.emplace(y_, matrix_of_());
    return *route_;
  }

  const NEWMAT::ColumnVector& y_;
  std::function<NEWMAT::Matrix()> matrix_of_;
  std::optional<route_type> route_;
};

// A grid whose bound is infinite never ends: the search refuses it before it starts.
void require_finite_bound(const char* routine, double first, double bound) {
  if (first <= bound && std::isinf(bound) && bound > 0.0)
    run_time_error((std::string(routine) + ": the upper bound is infinite, so the grid would never end...").c_str());
}

// A grid from `start` in steps of `step` while the point stays within `bound`: every point is
// offered to the best and, when `verbose`, printed with its log-likelihood, that less each of
// the two references, and the best so far. A step too small to move the point ends the engine
// with `stuck_message`.
template <class fit_type>
best_point run_grid(double start, double step, double bound, double first_reference, double second_reference,
                    bool verbose, const char* stuck_message, fit_type& fit_at) {
  std::ostream& report = report_stream();
  best_point best(start);
  for (double parameter = start; parameter <= bound;) {
    const gls_fit here = fit_at(parameter);
    best.offer(parameter, here);
    if (verbose) {
      const double l = here.log_likelihood;
      report << parameter << " | " << l << " (" << l - first_reference << ", " << l - second_reference << ") ->"
             << best.log_likelihood() << std::endl;
    }
    const double next = parameter + step;
    if (next == parameter) run_time_error(stuck_message);
    parameter = next;
  }
  return best;
}

// The result line of a grid's best point. A best point without a likelihood (no grid point
// had one) that its route could not factor takes its mean and variance from the estimators.
template <class fit_type, class estimators_type>
void write_best_line(std::ostream& report, const char* label, const best_point& best, fit_type& fit_at,
                     estimators_type& by_estimators) {
  gls_fit fit = fit_at(best.parameter());
  if (!fit.factored) fit = by_estimators(best.parameter());
  report << label << best.parameter() << ", \xE0 = " << fit.mean << ", \xE5\xFD(\xE0) = " << fit.variance
         << ", ln(L) = " << best.log_likelihood() << std::endl;
}

// The lambda grid, its result line and its two tests, on any way of fitting a point of the
// trait's values().
template <class fit_type, class estimators_type>
double lambda_grid(const fitted_trait& trait, double upper, double start, bool verbose, fit_type fit_values_at,
                   estimators_type values_by_estimators) {
  auto fit_at = [&](double lambda) { return trait.in_own_unit(fit_values_at(lambda)); };
  auto by_estimators = [&](double lambda) { return trait.in_own_unit(values_by_estimators(lambda)); };
  const double at_zero = fit_at(0.0).log_likelihood;
  const double at_one = fit_at(1.0).log_likelihood;
  const best_point best = run_grid(start, 0.0001, upper + 0.0001, at_zero, at_one, verbose,
                                   "search_lambda: lambda is too large for its grid to advance by 0.0001...", fit_at);
  std::ostream& report = report_stream();
  write_best_line(report, "lambda = ", best, fit_at, by_estimators);
  const double versus_one = (at_one - best.log_likelihood()) * -2.0;
  const float p_one = chi_square_upper_tail(versus_one, 1.0);
  report << "  \xC0\xC4\xC4\xC2\xC4\xAA Equal to 1? Chi-square = " << versus_one << ", d.f. = 1, p = "
         << static_cast<double>(p_one) << ", ln(L) = " << at_one << std::endl;
  const double versus_zero = (at_zero - best.log_likelihood()) * -2.0;
  const float p_zero = chi_square_upper_tail(versus_zero, 1.0);
  report << "     \xC0\xC4\xAA Equal to 0? Chi-square = " << versus_zero << ", d.f. = 1, p = "
         << static_cast<double>(p_zero) << ", ln(L) = " << at_zero << std::endl;
  return best.parameter();
}

// The selection grid and its result line; its grid lines' two reference log-likelihoods are
// kept at 0.
template <class fit_type, class estimators_type>
double selection_grid(const fitted_trait& trait, double upper, double step, bool verbose, fit_type fit_values_at,
                      estimators_type values_by_estimators) {
  auto fit_at = [&](double alpha) { return trait.in_own_unit(fit_values_at(alpha)); };
  auto by_estimators = [&](double alpha) { return trait.in_own_unit(values_by_estimators(alpha)); };
  const best_point best = run_grid(step, step, upper + step, 0.0, 0.0, verbose,
                                   "search_selection: alpha is too large for its grid to advance by the step...", fit_at);
  write_best_line(report_stream(), "selection = ", best, fit_at, by_estimators);
  return best.parameter();
}

// The checks every lambda search on a matrix makes before its grid: a finite grid, y and V
// that go together, and a matrix of finite values.
void require_lambda_inputs(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, double upper, double start) {
  require_finite_bound("search_lambda", start, upper + 0.0001);
  require_conformable("search_lambda", y, v, [&] { (void)lambda_log_likelihood(y, v, 0.0); });
  require_finite_matrix("search_lambda", v);
}

// The lambda grid with each point's matrix built and factored, on checked inputs.
double lambda_grid_through_matrix(const fitted_trait& trait, const NEWMAT::Matrix& v, double upper, double start,
                                  bool verbose) {
  lambda_matrix_route route(trait.values(), v);
  return lambda_grid(
      trait, upper, start, verbose, [&](double lambda) { return route.fit_at(lambda); },
      [&](double lambda) { return route.by_estimators(lambda); });
}

}  // namespace

// A symmetric matrix with a positive diagonal is fitted through its eigendecomposition; a
// doubtful point, and any other matrix, through the matrix itself.
double search_lambda(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, double upper, double start, bool verbose) {
  require_lambda_inputs(y, v, upper, start);
  const fitted_trait trait("search_lambda", y);
  lambda_eigen_fitter eigen(trait.values(), v);
  if (!eigen.usable()) return lambda_grid_through_matrix(trait, v, upper, start, verbose);
  const double variance_factor = 1.0 / (y.Nrows() - 1.0);
  lazy_matrix_route<lambda_matrix_route> matrix(trait.values(), [&] { return v; });
  return lambda_grid(
      trait, upper, start, verbose, [&](double lambda) { return matrix.checked(eigen.fit_at(lambda, variance_factor), lambda); },
      [&](double lambda) { return matrix.by_estimators(lambda); });
}

double search_lambda_through_matrix(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, double upper, double start,
                                    bool verbose) {
  require_lambda_inputs(y, v, upper, start);
  return lambda_grid_through_matrix(fitted_trait("search_lambda", y), v, upper, start, verbose);
}

double search_selection(const NEWMAT::ColumnVector& y, const NEWMAT::Matrix& v, double upper, double step, bool verbose) {
  if (!(step > 0.0)) run_time_error("search_selection: the step must be greater than 0...");
  require_finite_bound("search_selection", step, upper + step);
  NEWMAT::Matrix ones(y.Nrows(), 1);
  ones = 1.0;
  require_conformable("search_selection", y, v, [&] { (void)gls_mean_x(y, ou_covariance(v, step), ones); });
  require_finite_matrix("search_selection", v);
  const fitted_trait trait("search_selection", y);
  selection_matrix_route route(trait.values(), v);
  return selection_grid(
      trait, upper, step, verbose, [&](double alpha) { return route.fit_at(alpha); },
      [&](double alpha) { return route.by_estimators(alpha); });
}

// On a tree whose covariance matrix is the covariance of its own shape, each point is fitted
// on the tree; a doubtful point goes to the matrix.
double phylogeny::estimate_lambda(const NEWMAT::ColumnVector& y, bool verbose) const {
  const fitted_trait trait("estimate_lambda", y);
  const std::optional<gls_tree> tree = gls_tree_of(*this);
  if (!tree || tree->tips != y.Nrows()) return search_lambda(y, covariance_matrix(), upper_of_estimate_lambda, 0.0, verbose);
  tree_lambda_fitter fitter(*tree, trait.values());
  lazy_matrix_route<lambda_matrix_route> matrix(trait.values(), [this] { return covariance_matrix(); });
  return lambda_grid(
      trait, upper_of_estimate_lambda, 0.0, verbose, [&](double lambda) { return matrix.checked(fitter.fit_at(lambda), lambda); },
      [&](double lambda) { return matrix.by_estimators(lambda); });
}

double phylogeny::estimate_selection(const NEWMAT::ColumnVector& y, bool verbose) const {
  const fitted_trait trait("estimate_selection", y);
  const std::optional<gls_tree> tree = gls_tree_of(*this);
  if (!tree || tree->tips != y.Nrows())
    return search_selection(y, covariance_matrix(), upper_of_estimate_selection, step_of_estimate_selection, verbose);
  tree_selection_fitter fitter(*tree, trait.values());
  lazy_matrix_route<selection_matrix_route> matrix(trait.values(), [this] { return covariance_matrix(); });
  return selection_grid(
      trait, upper_of_estimate_selection, step_of_estimate_selection, verbose,
      [&](double alpha) { return matrix.checked(fitter.fit_at(alpha), alpha); },
      [&](double alpha) { return matrix.by_estimators(alpha); });
}

}  // namespace heartwood
