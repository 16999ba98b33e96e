// run_time_error and report_error.
#include "engine/error_reporting.h"

#include "engine/platform/console.h"

#include <cstdlib>
#include <iostream>

namespace heartwood {

void run_time_error(const char* message) {
  std::cerr << "Run-time error..." << std::endl;
  std::cerr << message << std::endl;
  std::cerr << "...now exiting to system..." << std::endl;
  std::exit(1);
}

void report_error(std::string message, std::string remedy, bool exit_after) {
  // The texts are written as C strings: each ends at its first NUL.
  std::cerr << "ERROR: " << message.c_str() << " ACTION: " << remedy.c_str() << std::endl;
  if (exit_after) std::exit(1);
}

}  // namespace heartwood
