/*
 * Reports a fatal error as one line on standard error and exits with kFatalExitCode.
 */
#include "host/fatal.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace host {

void fatal_error(const std::string& message, std::source_location where) {
  char name[32] = "main";
  // A thread id equal to the process id means the main thread; any other thread reports its
  // pthread name.
  if (gettid() != getpid()) pthread_getname_np(pthread_self(), name, sizeof name);
  std::fprintf(stderr, "fatal error in thread '%s' at %s:%u: %s\n", name, where.file_name(),
               static_cast<unsigned>(where.line()), message.c_str());
  std::fflush(stderr);
  std::exit(kFatalExitCode);
}

}  // namespace host
