// RandomPermutation, RandomSubset and ShellSortInts.
#include "random/permutation.h"

#include <climits>
#include <memory>
#include <new>

#include <newmat/myexcept.h>

namespace heartwood {

// A partial Fisher–Yates shuffle. Step i picks j uniformly in i .. N - 1, takes items[j], and
// moves items[i] into its slot, so the untaken values stay in i + 1 .. N - 1. Only M steps run.
void RandomPermutation::Choose(int N, int M, int* s, int start) {
  if (N < M) throw RBD_COMMON::Logic_error("Random: N < M in RandomPermutation");
  // A negative count, or integers past the int range, cannot be chosen.
  if (M < 0 || static_cast<long long>(start) + N - 1 > INT_MAX)
    throw RBD_COMMON::Logic_error("Random: illegal parameters");
  std::unique_ptr<int[]> items(new (std::nothrow) int[N]);
  if (!items) ThrowOutOfSpace();
  for (int i = 0; i < N; ++i) items[i] = start + i;
  for (int i = 0; i < M; ++i) {
    // Next() is below 1, so j stays at most N - 1.
    const int j = static_cast<int>(Source.Next() * (N - i)) + i;
    s[i] = items[j];
    items[j] = items[i];
  }
}

void RandomSubset::SortChosen(int n, int* array) { ShellSortInts(array, n); }

void RandomSubset::Choose(int N, int M, int* s, int start) {
  RandomPermutation permutation;
  // A fresh permutation object is made on each call.
  permutation.Choose(N, M, s, start);
  SortChosen(M, s);
}

void ShellSortInts(int* array, int n) {
  int h = 1;
  while (h <= n / 9) h = 3 * h + 1;
  for (; h > 0; h /= 3) {
    for (int i = h; i < n; ++i) {
      const int v = array[i];
      int j = i;
      while (j >= h && array[j - h] > v) {
        array[j] = array[j - h];
        j -= h;
      }
      array[j] = v;
    }
  }
}

}  // namespace heartwood
