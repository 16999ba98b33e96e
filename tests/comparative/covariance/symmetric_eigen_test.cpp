// Tests of the eigenvalues of a symmetric matrix with vectors carried into its eigenvector basis,
// against the matrix library's eigendecomposition.
#include "comparative/symmetric_eigen.h"

#include "report_capture.h"

#include <gtest/gtest.h>
#include <newmat/newmatap.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace heartwood {
namespace {

using testing::random_newick;
using testing::square_matrix;
using testing::tree_from;

// `what` labels the case in failure traces.
struct eigen_case {
  std::string what;
  NEWMAT::Matrix a;
};

// Each draw fills both a(i, j) and a(j, i), so the matrix is symmetric with elements in [-2, 2).
NEWMAT::Matrix random_symmetric(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  NEWMAT::Matrix a(n, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) a(i, j) = a(j, i) = value(random);
  return a;
}

std::vector<eigen_case> eigen_cases() {
  std::vector<eigen_case> cases;
  cases.push_back({"one element", square_matrix({{5}})});
  cases.push_back({"two by two", square_matrix({{2, 1}, {1, 2}})});
  cases.push_back({"identity: every row already reduced", square_matrix({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}})});
  cases.push_back({"blocks: a reduced row between full ones",
                   square_matrix({{2, 1, 0, 0, 0}, {1, 3, 0, 0, 0}, {0, 0, 4, 0, 0}, {0, 0, 0, 1, 0.5}, {0, 0, 0, 0.5, 2}})});
  // All ones plus the identity, 12 by 12: the eigenvalues are 13 once and 1 eleven times.
  NEWMAT::Matrix ones_plus_identity(12, 12);
  ones_plus_identity = 1.0;
  for (int i = 1; i <= 12; ++i) ones_plus_identity(i, i) = 2.0;
  cases.push_back({"one eigenvalue eleven times", ones_plus_identity});
  // Only `ultrametric` is set; the other shape chances stay 0.
  cases.push_back({"tree covariance", tree_from(random_newick(30, 4, {true})).covariance_matrix()});
  cases.push_back({"indefinite", random_symmetric(41, 5)});
  // Elements near 1e-200, whose products underflow.
  NEWMAT::Matrix tiny = random_symmetric(9, 6) * 1e-200;
  cases.push_back({"tiny elements", tiny});
  return cases;
}

// With the n unit vectors carried along, they come back as the rows of U: A = U diag U' and
// U' U = I, and the eigenvalues are the matrix library's.
TEST(SymmetricEigen, EigenvaluesAndCarriedVectors) {
  for (const eigen_case& c : eigen_cases()) {
    SCOPED_TRACE(c.what);
    const int n = c.a.Nrows();
    const std::size_t size = static_cast<std::size_t>(n);
    // packed_index(size, 0) serves as the length of the packed lower triangle.
    std::vector<double> lower(packed_index(size, 0));
    // The largest absolute element; it sets the tolerances and the reference's scale.
    double scale = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        if (j <= i) lower[packed_index(static_cast<std::size_t>(i), static_cast<std::size_t>(j))] = c.a(i + 1, j + 1);
        scale = std::fmax(scale, std::fabs(c.a(i + 1, j + 1)));
      }
    std::vector<std::vector<double>> unit(size, std::vector<double>(size, 0.0));
    std::vector<double*> carried;
    // Row i starts as the i-th unit vector.
    for (std::size_t i = 0; i < size; ++i) {
      unit[i][i] = 1.0;
      carried.push_back(unit[i].data());
    }
    std::vector<double> eigenvalues(size);
    ASSERT_TRUE(eigenvalues_and_rotations(size, lower.data(), eigenvalues.data(), carried.data(), size));

    // The library's reference of the matrix at unit scale (tiny elements lose its digits).
    NEWMAT::SymmetricMatrix s(n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j) s(i, j) = c.a(i, j) / scale;
    NEWMAT::DiagonalMatrix reference;
    NEWMAT::EigenValues(s, reference);
    // Eigenvalues are compared after sorting, so their order is not tested.
    std::vector<double> sorted = eigenvalues;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < n; ++k) EXPECT_NEAR(sorted[static_cast<std::size_t>(k)], reference(k + 1) * scale, 1e-12 * n * scale) << k;

    // unit[i][k] = U(i, k).
    for (std::size_t i = 0; i < size; ++i)
      for (std::size_t j = 0; j < size; ++j) {
        double product = 0.0;
        double orthogonal = 0.0;
        for (std::size_t k = 0; k < size; ++k) {
          // Sums to (U diag U')(i, j), which must give back A(i, j).
          product += unit[i][k] * eigenvalues[k] * unit[j][k];
          // Sums down columns i and j of U, giving (U' U)(i, j).
          orthogonal += unit[k][i] * unit[k][j];
        }
        EXPECT_NEAR(product, c.a(static_cast<int>(i) + 1, static_cast<int>(j) + 1), 1e-12 * n * scale) << i << ", " << j;
        EXPECT_NEAR(orthogonal, i == j ? 1.0 : 0.0, 1e-12 * n) << i << ", " << j;
      }
  }
}

TEST(SymmetricEigen, ValuesThatAreNotFiniteAreRefused) {
  for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    // A single infinite or NaN element in an otherwise finite 3-by-3 matrix must make the call
    // return false.
    std::vector<double> lower = {2, bad, 2, 0, 0, 2};
    std::vector<double> eigenvalues(3);
    std::vector<double> x = {1, 2, 3};
    double* const carried[] = {x.data()};
    EXPECT_FALSE(eigenvalues_and_rotations(3, lower.data(), eigenvalues.data(), carried, 1));
  }
}

}  // namespace
}  // namespace heartwood
