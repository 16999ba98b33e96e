// One covariance matrix as a whole process, for timing it run after run (hyperfine): build the
// Newick text of a caterpillar of TIPS tips, read it, form its covariance matrix and exit. A
// whole process sees what a benchmark loop hides: the state the system's memory is left in by
// whatever ran before.
//
//   covariance_once TIPS [--phases]
//
// With --phases the time of each phase goes to standard error.
#include "comparative/covariance_matrix.h"

#include "comparative/covariance/random_newick.h"

#include <newmat/newmat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
  const int tips = argc > 1 ? std::atoi(argv[1]) : 0;
  if (tips < 2) {
    std::cerr << "usage: covariance_once TIPS [--phases]\n";
    return 2;
  }
  const bool phases = argc > 2 && std::strcmp(argv[2], "--phases") == 0;
  using clock_type = std::chrono::steady_clock;
  auto last = clock_type::now();
  auto lap = [&](const char* phase) {
    const auto now = clock_type::now();
    if (phases) std::fprintf(stderr, "%-6s %.3f s\n", phase, std::chrono::duration<double>(now - last).count());
    last = now;
  };
  const heartwood::phylogeny tree = heartwood::phylogeny().parse_newick(heartwood::testing::caterpillar_newick(tips, "1.5"));
  lap("read");
  const NEWMAT::Matrix v = tree.covariance_matrix();
  lap("matrix");
  // The corner that sums every shared edge, so the matrix cannot be left unformed.
  return v(1, 1) > 0.0 ? 0 : 1;
}
