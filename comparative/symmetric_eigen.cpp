// Householder tridiagonalization and implicit QL iterations for the eigenvalues of a symmetric
// matrix, carrying a few vectors along instead of accumulating the eigenvectors.
#include "comparative/symmetric_eigen.h"

#include <cmath>
#include <vector>

namespace heartwood {
namespace {

// The reduction works from the last row up. Step i takes row i's elements left of the diagonal,
// x, and the reflector P = I - u u' / h that maps x onto a multiple of its last coordinate, and
// replaces the leading i x i block B by P B P = B - u q' - q u', with p = B u / h and
// q = p - (u' p / (2h)) u. That update is held back and made row by row inside the next step's
// product B u, so each step streams the shrinking triangle through the cache once, not twice.
class tridiagonal_reduction {
 public:
  tridiagonal_reduction(std::size_t n, double* lower, double* diagonal, double* below, double* const* vectors,
                        std::size_t vector_count)
      : n_(n), lower_(lower), diagonal_(diagonal), below_(below), vectors_(vectors), vector_count_(vector_count),
        u_(n), p_(n), held_u_(n), held_q_(n) {}

  // diagonal[i] = T(i, i), below[i] = T(i, i - 1) for i >= 1 and below[0] = 0; each vector x
  // becomes Q' x with A = Q T Q'.
  void run() {
    for (std::size_t i = n_; i-- > 1;) step(i);
    diagonal_[0] = lower_[0];
    below_[0] = 0.0;
  }

 private:
  double* row(std::size_t i) const { return lower_ + packed_index(i, 0); }

  void step(std::size_t i) {
    double* const row_i = row(i);
    if (held_) {
      const double hu = held_u_[i];
      const double hq = held_q_[i];
      for (std::size_t k = 0; k <= i; ++k) row_i[k] -= hu * held_q_[k] + hq * held_u_[k];
    }
    diagonal_[i] = row_i[i];
    const std::size_t l = i;  // the leading block's size
    double scale = 0.0;
    for (std::size_t k = 0; k < l; ++k) scale += std::fabs(row_i[k]);
    if (l == 1 || scale == 0.0) {  // nothing to eliminate
      below_[i] = row_i[l - 1];
      if (held_) {
        for (std::size_t j = 0; j < l; ++j) {
          double* const r = row(j);
          for (std::size_t k = 0; k <= j; ++k) r[k] -= held_u_[j] * held_q_[k] + held_q_[j] * held_u_[k];
        }
      }
      held_ = false;
      return;
    }
    // The reflector from x scaled by the sum of its magnitudes, so that no square overflows or
    // underflows; u' u = 2h.
    double* const u = u_.data();
    double h = 0.0;
    for (std::size_t k = 0; k < l; ++k) {
      u[k] = row_i[k] / scale;
      h += u[k] * u[k];
    }
    const double f = u[l - 1];
    const double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
    below_[i] = scale * g;
    h -= f * g;
    u[l - 1] = f - g;

    for (std::size_t v = 0; v < vector_count_; ++v) {
      double* const x = vectors_[v];
      double dot = 0.0;
      for (std::size_t k = 0; k < l; ++k) dot += u[k] * x[k];
      const double factor = dot / h;
      for (std::size_t k = 0; k < l; ++k) x[k] -= factor * u[k];
    }

    // p = B u over the lower triangle: row j gives B(j, k) u(k) to p(j) and B(j, k) u(j) to
    // p(k), k < j, after the held update has brought the row up to date.
    double* const p = p_.data();
    for (std::size_t k = 0; k < l; ++k) p[k] = 0.0;
    const double* const hu = held_u_.data();
    const double* const hq = held_q_.data();
    for (std::size_t j = 0; j < l; ++j) {
      double* const r = row(j);
      const double uj = u[j];
      double sum0 = 0.0;
      double sum1 = 0.0;
      std::size_t k = 0;
      if (held_) {
        const double huj = hu[j];
        const double hqj = hq[j];
        for (; k + 1 < j; k += 2) {
          const double r0 = r[k] - (huj * hq[k] + hqj * hu[k]);
          const double r1 = r[k + 1] - (huj * hq[k + 1] + hqj * hu[k + 1]);
          r[k] = r0;
          r[k + 1] = r1;
          sum0 += r0 * u[k];
          sum1 += r1 * u[k + 1];
          p[k] += r0 * uj;
          p[k + 1] += r1 * uj;
        }
        for (; k < j; ++k) {
          const double r0 = r[k] - (huj * hq[k] + hqj * hu[k]);
          r[k] = r0;
          sum0 += r0 * u[k];
          p[k] += r0 * uj;
        }
        r[j] -= 2.0 * huj * hqj;
      } else {
        for (; k + 1 < j; k += 2) {
          sum0 += r[k] * u[k];
          sum1 += r[k + 1] * u[k + 1];
          p[k] += r[k] * uj;
          p[k + 1] += r[k + 1] * uj;
        }
        for (; k < j; ++k) {
          sum0 += r[k] * u[k];
          p[k] += r[k] * uj;
        }
      }
      p[j] += (sum0 + sum1) + r[j] * uj;
    }
    double up = 0.0;
    for (std::size_t k = 0; k < l; ++k) {
      p[k] /= h;
      up += u[k] * p[k];
    }
    const double half = up / (2.0 * h);
    for (std::size_t k = 0; k < l; ++k) {
      held_q_[k] = p[k] - half * u[k];
      held_u_[k] = u[k];
    }
    held_ = true;
  }

  std::size_t n_;
  double* lower_;
  double* diagonal_;
  double* below_;
  double* const* vectors_;
  std::size_t vector_count_;
  std::vector<double> u_;
  std::vector<double> p_;
  bool held_ = false;  // an update of the leading block not yet made
  std::vector<double> held_u_;
  std::vector<double> held_q_;
};

// The most QL iterations one eigenvalue may take; two or three are usual.
constexpr int iteration_limit = 60;

// Implicit QL with Wilkinson's shift on the tridiagonal matrix of `diagonal` and `below`
// (below[k] = T(k, k - 1)), which it destroys. Each plane rotation of columns k and k + 1 of
// the eigenvector matrix acts on entries k and k + 1 of each carried vector the same way.
bool tridiagonal_ql(std::size_t n, double* diagonal, double* below, double* const* vectors, std::size_t vector_count) {
  double* const d = diagonal;
  double* const e = below;  // from here on e[k] = T(k + 1, k), e[n - 1] = 0
  for (std::size_t k = 1; k < n; ++k) e[k - 1] = e[k];
  e[n - 1] = 0.0;
  const double epsilon = 0x1p-52;
  double shift_sum = 0.0;
  double largest = 0.0;
  for (std::size_t l = 0; l < n; ++l) {
    largest = std::fmax(largest, std::fabs(d[l]) + std::fabs(e[l]));
    std::size_t m = l;
    while (m < n && !(std::fabs(e[m]) <= epsilon * largest)) ++m;
    if (m == n) return false;  // only a value that is not a number gets here
    if (m > l) {
      int iterations = 0;
      do {
        if (++iterations > iteration_limit) return false;
        double g = d[l];
        double p = (d[l + 1] - g) / (2.0 * e[l]);
        double r = std::hypot(p, 1.0);
        if (p < 0.0) r = -r;
        d[l] = e[l] / (p + r);
        d[l + 1] = e[l] * (p + r);
        const double next = d[l + 1];
        double h = g - d[l];
        for (std::size_t i = l + 2; i < n; ++i) d[i] -= h;
        shift_sum += h;
        p = d[m];
        double c = 1.0;
        double c2 = 1.0;
        double c3 = 1.0;
        const double after = e[l + 1];
        double s = 0.0;
        double s2 = 0.0;
        for (std::size_t i = m; i-- > l;) {
          c3 = c2;
          c2 = c;
          s2 = s;
          g = c * e[i];
          h = c * p;
          r = std::hypot(p, e[i]);
          e[i + 1] = s * r;
          s = e[i] / r;
          c = p / r;
          p = c * d[i] - s * g;
          d[i + 1] = h + s * (c * g + s * d[i]);
          for (std::size_t v = 0; v < vector_count; ++v) {
            double* const x = vectors[v];
            const double upper = x[i + 1];
            x[i + 1] = s * x[i] + c * upper;
            x[i] = c * x[i] - s * upper;
          }
        }
        p = -s * s2 * c3 * (after / next) * e[l];  // after * e[l] could underflow
        e[l] = s * p;
        d[l] = c * p;
      } while (std::fabs(e[l]) > epsilon * largest);
    }
    d[l] += shift_sum;
    e[l] = 0.0;
  }
  return true;
}

}  // namespace

bool eigenvalues_and_rotations(std::size_t n, double* lower, double* eigenvalues, double* const* vectors,
                               std::size_t vector_count) {
  if (n == 0) return true;
  const std::size_t elements = packed_index(n, 0);
  for (std::size_t k = 0; k < elements; ++k)
    if (!std::isfinite(lower[k])) return false;
  std::vector<double> below(n);
  tridiagonal_reduction(n, lower, eigenvalues, below.data(), vectors, vector_count).run();
  return tridiagonal_ql(n, eigenvalues, below.data(), vectors, vector_count);
}

}  // namespace heartwood
