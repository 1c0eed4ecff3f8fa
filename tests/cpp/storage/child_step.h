#pragma once
// Runs a test step in a forked child that first changes something about
// itself (its user, its mounts), so the change never reaches the test
// process. The step returns text (an error, a file's content) that the
// parent checks.

#include <cerrno>
#include <functional>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace scratch {

// The text a step's result is replaced with when the child could not make
// its change or ended without answering.
inline constexpr const char* kChildFailed = "<the child's step did not finish>";

inline std::string in_child(const std::function<bool()>& change, const std::function<std::string()>& step) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return kChildFailed;
  const pid_t child = ::fork();
  if (child < 0) return kChildFailed;
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (!change()) ::_exit(1);
    const std::string result = step();
    std::size_t sent = 0;
    while (sent < result.size()) {
      const ssize_t n = ::write(pipe_fds[1], result.data() + sent, result.size() - sent);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ::_exit(1);
      sent += static_cast<std::size_t>(n);
    }
    // No destructors or atexit handlers of the parent's copy run here.
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return kChildFailed;
  return result;
}

}  // namespace scratch
