// Runs a program or a function in a child process and collects the exact bytes it writes on
// standard output and standard error, and how it ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace heartwood::testing {

struct process_result {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number when a signal ended it
};

// Runs `program` with `arguments` (argv[1] onwards), standard input from /dev/null.
process_result run_program(const std::string& program, const std::vector<std::string>& arguments);

// Runs `body` in a forked child whose standard output and error are captured; the child ends
// with status 0 when `body` returns.
process_result run_in_child(const std::function<void()>& body);

}  // namespace heartwood::testing
