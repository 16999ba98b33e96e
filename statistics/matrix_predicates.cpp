// Matrix predicates and the symmetric square root, through the matrix library.
#include "statistics/matrix_predicates.h"

#include <newmat/newmatap.h>

namespace heartwood {

// Drops the last row and column each round and keeps going after a negative determinant; [[1, 2],
// [2, 1]] gives −3 and so false, then the 1 × 1 block [1], then an empty block ends the loop.
bool has_nonnegative_minors(const NEWMAT::Matrix& m) {
  bool result = true;
  NEWMAT::Matrix minor = m;
  while (!minor.IsZero()) {
    if (NEWMAT::Determinant(minor) < 0) result = false;
    const NEWMAT::Matrix smaller = minor.SubMatrix(1, minor.Nrows() - 1, 1, minor.Ncols() - 1);
    minor = smaller;
  }
  return result;
}

bool is_symmetric(const NEWMAT::Matrix& m) { return m == m.t(); }

// Cholesky gives S = LL′; the SVD L = UDV′ then gives S = UD²U′, so UDU′ squared is S.
NEWMAT::Matrix symmetric_square_root(const NEWMAT::Matrix& a) {
  const int n = a.Ncols();
  NEWMAT::SymmetricMatrix s(n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) s(i, j) = a(i, j);
  const NEWMAT::LowerTriangularMatrix l = NEWMAT::Cholesky(s);
  NEWMAT::DiagonalMatrix d;
  NEWMAT::Matrix u;
  NEWMAT::Matrix v;
  NEWMAT::SVD(NEWMAT::Matrix(l), d, u, v);
  return u * d * u.t();
}

}  // namespace heartwood
