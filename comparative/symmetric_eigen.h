// The eigenvalues of a symmetric matrix together with a few vectors written in the basis of its
// eigenvectors, without forming the eigenvectors themselves: a Householder reduction to
// tridiagonal form followed by implicit QL iterations, both of which apply their reflections and
// rotations to the given vectors as they go.
#pragma once

#include <cstddef>

namespace heartwood {

// Packed storage of a symmetric n x n matrix's lower triangle, row by row: element (i, j),
// j <= i, at i (i + 1) / 2 + j.
inline std::size_t packed_index(std::size_t i, std::size_t j) { return i * (i + 1) / 2 + j; }

// `lower` holds the lower triangle of a symmetric n x n matrix A in packed storage and is
// overwritten. On success eigenvalues[k] (k < n) are A's eigenvalues, in no particular order,
// and each of the `vector_count` vectors vectors[v] (n entries each) is replaced by U' x, where
// the k-th column of the orthogonal U is an eigenvector of eigenvalues[k]. False when an
// eigenvalue does not settle within the iteration limit or the input holds a value that is not
// finite; the outputs are then unusable.
// Costs about (4/3) n^3 operations for the reduction, which reads the triangle in place one row
// after another, and O(n^2) for the rest.
bool eigenvalues_and_rotations(std::size_t n, double* lower, double* eigenvalues, double* const* vectors,
                               std::size_t vector_count);

}  // namespace heartwood
