// The engine's two fatal-error forms. Both write on standard error (flushing standard output
// first) and end the process with status 1 through the normal exit, so buffered output is
// written and exit handlers run.
#pragma once

#include <string>

namespace heartwood {

// Writes "Run-time error...", the message and "...now exiting to system..." as three lines on
// standard error and ends the process with status 1.
[[noreturn]] void run_time_error(const char* message);

// Writes "ERROR: " + message + " ACTION: " + remedy as one line on standard error (each text
// up to its first NUL) and, when `exit_after` is set, ends the process with status 1.
void report_error(std::string message, std::string remedy, bool exit_after);

}  // namespace heartwood
