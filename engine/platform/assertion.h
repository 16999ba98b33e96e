// The tree container's assertions: a failed check writes the run time's assertion message on
// standard error and ends the process with status 3.
#pragma once

namespace heartwood {

// Writes "Assertion failed: <expression>, file <file>, line <line>" and the line
// "abnormal program termination" on standard error, then ends the process with status 3.
[[noreturn]] void assertion_failed(const char* expression, const char* file, int line);

}  // namespace heartwood

// Always on, whatever NDEBUG says: the container's checks are part of its contract.
#define HEARTWOOD_ASSERT(expression) \
  ((expression) ? static_cast<void>(0) : ::heartwood::assertion_failed(#expression, __FILE__, __LINE__))
