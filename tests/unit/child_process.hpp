// Runs a piece of a test in a forked child, for behaviour that ends the process or changes its
// resource limits, and collects what the child wrote to standard error and how it ended.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace test {

struct ChildResult {
  std::string standard_error;
  int wait_status = 0;

  bool exited_with(int code) const {
    return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == code;
  }
  bool killed_by(int signal) const {
    return WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == signal;
  }
};

/// Forks, runs `body` in the child with its standard error sent to a pipe, and ends the child with
/// the status `body` returns. Only the calling thread exists in the child.
inline ChildResult run_in_child(const std::function<int()>& body) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) {
    std::perror("pipe");
    std::abort();
  }
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::abort();
  }
  if (pid == 0) {
    close(pipe_ends[0]);
    dup2(pipe_ends[1], STDERR_FILENO);
    close(pipe_ends[1]);
    _exit(body());
  }
  close(pipe_ends[1]);
  ChildResult result;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
    if (got <= 0) {
      break;
    }
    result.standard_error.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_ends[0]);
  waitpid(pid, &result.wait_status, 0);
  return result;
}

/// Limits the calling process's address space to what it maps now plus `headroom` bytes, so that
/// small allocations still succeed but a new thread's stack cannot be mapped. (Root is exempt from
/// RLIMIT_NPROC, not from RLIMIT_AS.)
inline bool limit_address_space(std::size_t headroom) {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  if (!(statm >> pages)) {
    return false;
  }
  const auto page_size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const rlim_t limit = pages * page_size + headroom;
  const rlimit limits{limit, limit};
  return setrlimit(RLIMIT_AS, &limits) == 0;
}

}  // namespace test
