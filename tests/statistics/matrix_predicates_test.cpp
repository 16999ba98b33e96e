// Leading-minor and symmetry tests and the symmetric square root.
#include "statistics/matrix_predicates.h"

#include <newmat/newmat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace heartwood {
namespace {

// Fills a rows × columns NEWMAT matrix in row-major order from the list, using NEWMAT's 1-based
// indices; for example matrix(2, 2, {1, 2, 3, 4}) puts 2 at (1, 2) and 3 at (2, 1).
NEWMAT::Matrix matrix(int rows, int columns, std::initializer_list<double> values) {
  NEWMAT::Matrix m(rows, columns);
  auto value = values.begin();
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= columns; ++j) m(i, j) = *value++;
  return m;
}

NEWMAT::Matrix identity(int n) {
  NEWMAT::Matrix m(n, n);
  // Every element is set to zero before the diagonal is written, so the off-diagonal cells have
  // defined values.
  m = 0.0;
  for (int i = 1; i <= n; ++i) m(i, i) = 1;
  return m;
}

void expect_matrix_near(const NEWMAT::Matrix& actual, const NEWMAT::Matrix& expected, double tolerance) {
  // The shapes are checked with ASSERT so that a mismatch returns before the element loop indexes
  // past either matrix.
  ASSERT_EQ(actual.Nrows(), expected.Nrows());
  ASSERT_EQ(actual.Ncols(), expected.Ncols());
  for (int i = 1; i <= expected.Nrows(); ++i)
    for (int j = 1; j <= expected.Ncols(); ++j) EXPECT_NEAR(actual(i, j), expected(i, j), tolerance) << i << "," << j;
}

TEST(NonnegativeMinors, Cases) {
  struct case_row {
    const char* what;
    NEWMAT::Matrix m;
    bool expected;
  };
  // Built before the table because NEWMAT sets its values by assignment rather than at
  // construction.
  NEWMAT::Matrix zero(3, 3);
  zero = 0.0;
  // {1, 2, 2, 1} has corner 1 but determinant −3, and {−1, 0, 0, −1} has determinant 1 but corner
  // −1, so both sizes of leading minor are tested; {1, 1, 1, 1} has determinant 0, which counts as
  // nonnegative; in the last case the whole determinant is (1 − 4)·(−1) = 3 but the leading 2 × 2
  // minor is −3.
  const std::vector<case_row> cases = {
      {"identity", identity(3), true},
      {"negative determinant, positive corner", matrix(2, 2, {1, 2, 2, 1}), false},
      {"negative corner, positive determinant", matrix(2, 2, {-1, 0, 0, -1}), false},
      {"zero matrix", zero, true},
      {"empty matrix", NEWMAT::Matrix(), true},
      {"zero minor passes", matrix(2, 2, {1, 1, 1, 1}), true},
      // The leading 2 × 2 block is zero, so its minors are skipped after the whole matrix.
      {"zero leading block", matrix(3, 3, {0, 0, 1, 0, 0, 0, 1, 0, 0}), true},
      {"negative middle minor", matrix(3, 3, {1, 2, 0, 2, 1, 0, 0, 0, -1}), false},
  };
  // The label is streamed into the failure message so a failing case can be told apart.
  for (const case_row& row : cases) EXPECT_EQ(has_nonnegative_minors(row.m), row.expected) << row.what;
}

TEST(NonnegativeMinors, NotSquareThrows) {
  EXPECT_THROW(has_nonnegative_minors(matrix(2, 3, {1, 2, 3, 4, 5, 6})), NEWMAT::NotSquareException);
}

TEST(Symmetry, Cases) {
  const double value = 0.1;
  const double next = std::nextafter(value, 1.0);
  EXPECT_TRUE(is_symmetric(identity(4)));
  EXPECT_TRUE(is_symmetric(matrix(2, 2, {1, value, value, 5})));
  // value and next differ by one unit in the last place, so symmetry here is exact equality with
  // no tolerance; a non-square matrix gives false rather than throwing.
  EXPECT_FALSE(is_symmetric(matrix(2, 2, {1, value, next, 5})));
  EXPECT_FALSE(is_symmetric(matrix(2, 3, {1, 2, 3, 4, 5, 6})));
  EXPECT_TRUE(is_symmetric(matrix(1, 1, {-7})));
}

TEST(SymmetricSquareRoot, Diagonal) {
  expect_matrix_near(symmetric_square_root(matrix(2, 2, {4, 0, 0, 9})), matrix(2, 2, {2, 0, 0, 3}), 1e-12);
}

TEST(SymmetricSquareRoot, SquaresBackToTheMatrix) {
  const NEWMAT::Matrix s = matrix(3, 3, {4, 1, 0.5, 1, 3, -0.2, 0.5, -0.2, 2});
  // The root must be symmetric, pass the minor test and square back to s.
  const NEWMAT::Matrix h = symmetric_square_root(s);
  EXPECT_TRUE(has_nonnegative_minors(h));
  expect_matrix_near(h, h.t(), 1e-12);
  expect_matrix_near(h * h, s, 1e-12);
}

// The upper triangle is ignored: the root is that of the matrix built from the lower one.
TEST(SymmetricSquareRoot, UsesTheLowerTriangle) {
  // Only the upper element differs, 100 against 2, so equal roots show that it is never read.
  const NEWMAT::Matrix lower_only = matrix(2, 2, {5, 100, 2, 3});
  const NEWMAT::Matrix from_lower = matrix(2, 2, {5, 2, 2, 3});
  expect_matrix_near(symmetric_square_root(lower_only), symmetric_square_root(from_lower), 1e-15);
}

// More rows than columns: the leading square block alone counts.
TEST(SymmetricSquareRoot, LeadingBlockOfATallMatrix) {
  // The third row, {7, 7}, lies outside the leading 2 × 2 block and has no effect on the root.
  expect_matrix_near(symmetric_square_root(matrix(3, 2, {16, 0, 0, 25, 7, 7})), matrix(2, 2, {4, 0, 0, 5}), 1e-12);
}

TEST(SymmetricSquareRoot, LibraryExceptions) {
  // {1, 2, 2, 1} has determinant −3, so it is not positive definite; a matrix with fewer rows than
  // columns raises an index error instead.
  EXPECT_THROW(symmetric_square_root(matrix(2, 2, {1, 2, 2, 1})), NEWMAT::NPDException);
  EXPECT_THROW(symmetric_square_root(matrix(1, 2, {1, 0})), NEWMAT::IndexException);
}

}  // namespace
}  // namespace heartwood
