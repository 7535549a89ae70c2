// bench-launcher: runs a command for the companions' benchmarks and prints
// its wall time and its own peak resident memory.
//
//   bench-launcher COMMAND [ARGUMENT...]
//
// Prints "STATUS SECONDS KILOBYTES" on standard output once the command has
// ended (STATUS its exit status, 128 plus the signal that ended it, 127 when
// it could not be started); the command's own output goes to /dev/null.
//
// A child's maximum resident set (wait4) starts from the memory of the
// process it was forked from: the kernel counts the pages the fork copied
// and, for vfork and posix_spawn, the parent's own high-water mark, until
// exec. The benchmark holds many megabytes; this launcher holds about one,
// so that what a child started from here reports is its own.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

[[noreturn]] void Exec(char** command) {
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  execvp(command[0], command);
  _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: bench-launcher COMMAND [ARGUMENT...]\n", stderr);
    return 2;
  }
  const double start = Now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("bench-launcher: fork");
    return 1;
  }
  if (pid == 0) Exec(argv + 1);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("bench-launcher: wait4");
    return 1;
  }
  const double seconds = Now() - start;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%d %.6f %ld\n", code, seconds, usage.ru_maxrss);
  return 0;
}
