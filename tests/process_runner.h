// Runs a program or a function in a child process and collects the exact bytes it writes on
// standard output and standard error, and how it ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/platform/sanitizer.h"

namespace heartwood::testing {

// True in a build with the address sanitizer, which reserves far more address space than an
// address-space limit of a test leaves: such tests skip there.
inline constexpr bool address_sanitizer_build = HEARTWOOD_ADDRESS_SANITIZER != 0;

struct process_result {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number when a signal ended it
};

// Where a child's standard output goes.
enum class output_target {
  pipe,                   // a pipe read as the child writes (the usual case)
  full_device,            // /dev/full: every write fails for want of space
  closed,                 // descriptor 1 closed
  reader_gone,            // a pipe whose reader has closed it, with SIGPIPE ignored
  slow_nonblocking_pipe,  // a non-blocking pipe that is read only once it has filled up
};

struct program_setting {
  output_target output = output_target::pipe;
  unsigned long address_space_limit = 0;  // bytes of address space (RLIMIT_AS); 0 leaves it
};

// Runs `program` with `arguments` (argv[1] onwards), standard input from /dev/null.
process_result run_program(const std::string& program, const std::vector<std::string>& arguments,
                           const program_setting& setting = {});

// Runs `body` in a forked child whose standard output and error are captured; the child ends
// with status 0 when `body` returns, and through std::terminate when an exception leaves it.
process_result run_in_child(const std::function<void()>& body, const program_setting& setting = {});

}  // namespace heartwood::testing
