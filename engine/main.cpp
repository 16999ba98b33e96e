// heartwood: prunes a Newick tree to the listed taxa (or removes them) and prints it.
#include "engine/command_line.h"
#include "engine/error_reporting.h"

#include <new>

int main(int argc, char** argv) {
  try {
    return heartwood::run_engine(argc, argv);
  } catch (const std::bad_alloc&) {
    // The request's memory is freed by now; both texts fit a string's own storage, so the
    // report itself needs no memory from the heap.
    heartwood::report_error("memory ran out", "Exiting system", true);
  }
  return 1;
}
