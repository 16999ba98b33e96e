// The assertion message and the abnormal end with status 3.
#include "engine/platform/assertion.h"

#include "engine/platform/console.h"

#include <cstdlib>
#include <iostream>

namespace heartwood {

void assertion_failed(const char* expression, const char* file, int line) {
  // Standard error is tied to standard output, so text already written there comes first.
  std::cerr << "Assertion failed: " << expression << ", file " << file << ", line " << line << '\n'
            << "abnormal program termination" << '\n';
  std::cerr.flush();
  // An abnormal end runs no exit handlers; what is still buffered on the report stream is lost.
  std::_Exit(3);
}

}  // namespace heartwood
