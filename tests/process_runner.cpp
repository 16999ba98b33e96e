// Child processes for tests, with both output streams read through pipes.
#include "process_runner.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <csignal>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace heartwood::testing {
namespace {

process_result collect(pid_t child, int out_fd, int err_fd) {
  process_result result;
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return result;
}

// Gives the child's standard output the setting's target; runs in the child after the pipes
// are in place.
void direct_output(output_target target) {
  switch (target) {
    case output_target::pipe:
      break;
    case output_target::full_device:
      dup2(open("/dev/full", O_WRONLY), 1);
      break;
    case output_target::closed:
      close(1);
      break;
    case output_target::reader_gone: {
      int gone[2];
      if (pipe(gone) != 0) _exit(126);
      close(gone[0]);
      dup2(gone[1], 1);
      close(gone[1]);
      signal(SIGPIPE, SIG_IGN);
      break;
    }
    case output_target::slow_nonblocking_pipe:
      fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
      break;
  }
}

// Waits until the pipe holds nearly a pipe's capacity, or the child has ended, and a little
// longer, so that the child meets a full non-blocking pipe before anything is read.
void wait_for_full_pipe(pid_t child, int out_fd) {
  constexpr int nearly_full = 60000;
  for (;;) {
    int pending = 0;
    ioctl(out_fd, FIONREAD, &pending);
    siginfo_t info{};
    const bool ended = waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
    if (pending >= nearly_full || ended) break;
    usleep(1000);
  }
  usleep(50000);
}

template <typename InChild>
process_result fork_with_pipes(InChild in_child, const program_setting& setting = {}) {
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
  // Nothing pending in the parent's buffers may be written a second time by the child: the
  // engine's streams and C's own (the test framework prints through the latter).
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    direct_output(setting.output);
    if (setting.address_space_limit != 0) {
      const rlimit limit = {setting.address_space_limit, setting.address_space_limit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    in_child();
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (setting.output == output_target::slow_nonblocking_pipe) wait_for_full_pipe(child, out_pipe[0]);
  return collect(child, out_pipe[0], err_pipe[0]);
}

}  // namespace

process_result run_program(const std::string& program, const std::vector<std::string>& arguments,
                           const program_setting& setting) {
  return fork_with_pipes([&] {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }, setting);
}

process_result run_in_child(const std::function<void()>& body, const program_setting& setting) {
  return fork_with_pipes([&] {
    // An exception that leaves the body ends the child as it would end a program, instead of
    // returning into the test framework's copy in the child.
    try {
      body();
    } catch (...) {
      std::terminate();
    }
    std::exit(0);  // a normal exit: the streams are flushed as at the end of a program
  }, setting);
}

}  // namespace heartwood::testing
