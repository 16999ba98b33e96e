// heartwood: prunes a Newick tree to the listed taxa (or removes them) and prints it.
#include "engine/command_line.h"
#include "engine/error_reporting.h"

#include <cstdlib>
#include <new>
#include <unistd.h>

namespace {

// Memory that runs out ends the engine with the report line, even where no exception could
// carry the failure (when the run time's own reserve for exceptions could not be set up
// either). Both texts fit a string's own storage, so the report needs no memory from the heap.
void report_memory_ran_out() { heartwood::report_error("memory ran out", "Exiting system", true); }

// Before main the console streams may not be built yet, so the line goes straight to standard
// error, in the bytes report_error writes; nothing can be pending on standard output then.
void report_memory_ran_out_before_main() {
  static const char line[] = "ERROR: memory ran out ACTION: Exiting system\r\n";
  (void)!::write(2, line, sizeof line - 1);
  std::exit(1);
}

// Set up before every other static object of the engine, the console streams included.
struct early_memory_handler {
  early_memory_handler() { std::set_new_handler(report_memory_ran_out_before_main); }
};
[[gnu::init_priority(101)]] const early_memory_handler early_memory_handler_instance;

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(report_memory_ran_out);
  try {
    return heartwood::run_engine(argc, argv);
  } catch (const std::bad_alloc&) {
    report_memory_ran_out();
  }
  return 1;
}
