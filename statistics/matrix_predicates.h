// Two tests on matrices and the symmetric square root of a symmetric positive-definite
// matrix. The matrix library's exceptions (NotSquareException, NPDException, IndexException,
// ...) reach the caller unchanged.
#pragma once

#include <newmat/newmat.h>

namespace heartwood {

// True when no leading principal minor of m is negative, walking down from the whole matrix
// and skipping those below a leading block that is all zeros. An empty or zero matrix passes.
bool has_nonnegative_minors(const NEWMAT::Matrix& m);

// True when m is square and equals its transpose element for element, exactly.
bool is_symmetric(const NEWMAT::Matrix& m);

// The symmetric matrix H with H·H = S, where S is the symmetric matrix built from the lower
// triangle (diagonal included) of the leading n × n block of a, n being a's column count.
NEWMAT::Matrix symmetric_square_root(const NEWMAT::Matrix& a);

}  // namespace heartwood
