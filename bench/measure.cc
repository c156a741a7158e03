// Runs a command and appends its wall time in seconds and its peak resident
// memory in KiB to a file. A small process of its own starts the command,
// so the peak is the command's and not that of whoever called it.
//
//   measure OUTFILE COMMAND [ARGUMENT...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: measure OUTFILE COMMAND [ARGUMENT...]\n", stderr);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status;
  rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return 1;
  const std::chrono::duration<double> seconds =
      std::chrono::steady_clock::now() - start;
  std::FILE* out = std::fopen(argv[1], "a");
  if (out == nullptr) return 1;
  std::fprintf(out, "%.6f %ld\n", seconds.count(), usage.ru_maxrss);
  if (std::fclose(out) != 0) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
