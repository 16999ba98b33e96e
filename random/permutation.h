// Choosing M of N integers without replacement, and putting chosen integers in ascending order.
#pragma once

#include "random/random.h"

namespace heartwood {

class RandomPermutation {
 public:
  // Writes to s[0 .. M - 1] M distinct integers of start .. start + N - 1 in random order.
  void Choose(int N, int M, int* s, int start);

 private:
  Uniform Source;
};

class RandomSubset {
 public:
  // Sorts array[0 .. n - 1] ascending.
  void SortChosen(int n, int* array);
  // Chooses as RandomPermutation::Choose does, then sorts the choice.
  void Choose(int N, int M, int* s, int start);
};

// Shell sort with the gaps 1, 4, 13, 40, ... (each 3 h + 1), the largest at most n / 9.
void ShellSortInts(int* array, int n);

}  // namespace heartwood
