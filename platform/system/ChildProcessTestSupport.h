#pragma once
// For tests that need another process (a second writer of a store, another user's view): runs
// work in a forked child and gives the child's exit status.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace quorvex::testing {

// Runs `work` in a child process and returns its exit status: what work returned, 2 when it threw,
// 100 when the child did not end normally.
inline int inChild(const std::function<int()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int rc = 1;
    try {
      rc = work();
    } catch (...) {
      rc = 2;
    }
    std::_Exit(rc);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

}  // namespace quorvex::testing
