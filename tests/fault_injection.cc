// Loaded with LD_PRELOAD into a program, makes its Nth file call fail.
//
//   SEP_FAULT_CALL=N     the call to fail, counting from 1 (0: none)
//   SEP_FAULT_KIND=K     eio, enospc, eintr, short (a read or write of one
//                        byte; other calls go through) or zero (a write that
//                        writes nothing and returns 0; other calls go through)
//   SEP_FAULT_REPORT=F   where to write, at exit, how many calls were made
//                        and which one failed
//
// The calls counted are open, open64, openat, stat, stat64, fstat and
// fstat64, and read, write and close on descriptors other than the standard
// streams.

// The programs are built with 64-bit file offsets, so their calls reach libc
// as open64, stat64 and fstat64; this file defines both names of each call
// itself, which the headers' large-file renaming would turn into one.
#undef _FILE_OFFSET_BITS

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Kind { eio, enospc, eintr, short_transfer, zero_write };

struct Config {
  long fail_at = 0;
  Kind kind = Kind::eio;
  const char* report = nullptr;
};

long calls = 0;
char site[4096] = "none";

const Config& config() {
  static const Config parsed = [] {
    Config c;
    if (const char* n = std::getenv("SEP_FAULT_CALL")) c.fail_at = std::atol(n);
    if (const char* k = std::getenv("SEP_FAULT_KIND")) {
      if (!std::strcmp(k, "enospc")) c.kind = Kind::enospc;
      if (!std::strcmp(k, "eintr")) c.kind = Kind::eintr;
      if (!std::strcmp(k, "short")) c.kind = Kind::short_transfer;
      if (!std::strcmp(k, "zero")) c.kind = Kind::zero_write;
    }
    c.report = std::getenv("SEP_FAULT_REPORT");
    return c;
  }();
  return parsed;
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void note_site(const char* call, const char* path) {
  std::snprintf(site, sizeof site, "%s %s", call, path);
}

void note_site_fd(const char* call, int fd) {
  char link[64], path[4000];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  path[n > 0 ? n : 0] = '\0';
  note_site(call, path);
}

// Counts a call; true when this is the one to fail.
bool this_one() { return ++calls == config().fail_at; }

int fault_errno() {
  switch (config().kind) {
    case Kind::enospc:
      return ENOSPC;
    case Kind::eintr:
      return EINTR;
    default:
      return EIO;
  }
}

// Whether the fault makes the whole call fail, rather than change what a
// read or a write transfers.
bool fails_whole_call() {
  return config().kind != Kind::short_transfer &&
         config().kind != Kind::zero_write;
}

struct Reporter {
  ~Reporter() {
    if (config().report == nullptr) return;
    const auto real_open = real<int (*)(const char*, int, ...)>("open");
    const auto real_write =
        real<ssize_t (*)(int, const void*, size_t)>("write");
    const auto real_close = real<int (*)(int)>("close");
    const int fd =
        real_open(config().report, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    char text[4200];
    const int n = std::snprintf(text, sizeof text, "%ld\n%s\n", calls, site);
    real_write(fd, text, static_cast<size_t>(n));
    real_close(fd);
  }
} reporter;

int mode_argument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(arguments, int) : 0;
}

int faulty_open(const char* name, const char* path, int flags, int mode) {
  if (this_one() && fails_whole_call()) {
    note_site(name, path);
    errno = fault_errno();
    return -1;
  }
  return real<int (*)(const char*, int, ...)>(name)(path, flags, mode);
}

// For stat and stat64, whose results differ only in their types' names.
template <typename Status>
int faulty_stat(const char* name, const char* path, Status* status) {
  if (this_one() && fails_whole_call()) {
    note_site(name, path);
    errno = fault_errno();
    return -1;
  }
  return real<int (*)(const char*, Status*)>(name)(path, status);
}

template <typename Status>
int faulty_fstat(const char* name, int fd, Status* status) {
  if (this_one() && fails_whole_call()) {
    note_site_fd(name, fd);
    errno = fault_errno();
    return -1;
  }
  return real<int (*)(int, Status*)>(name)(fd, status);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int mode = mode_argument(flags, arguments);
  va_end(arguments);
  return faulty_open("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int mode = mode_argument(flags, arguments);
  va_end(arguments);
  return faulty_open("open64", path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int mode = mode_argument(flags, arguments);
  va_end(arguments);
  if (this_one() && fails_whole_call()) {
    note_site("openat", path);
    errno = fault_errno();
    return -1;
  }
  return real<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags,
                                                             mode);
}

int stat(const char* path, struct stat* status) {
  return faulty_stat("stat", path, status);
}

int stat64(const char* path, struct stat64* status) {
  return faulty_stat("stat64", path, status);
}

int fstat(int fd, struct stat* status) {
  return faulty_fstat("fstat", fd, status);
}

int fstat64(int fd, struct stat64* status) {
  return faulty_fstat("fstat64", fd, status);
}

ssize_t read(int fd, void* buffer, size_t count) {
  const auto real_read = real<ssize_t (*)(int, void*, size_t)>("read");
  if (fd <= 2 || !this_one() || config().kind == Kind::zero_write) {
    return real_read(fd, buffer, count);
  }
  note_site_fd("read", fd);
  if (config().kind == Kind::short_transfer) {
    return real_read(fd, buffer, count > 0 ? 1 : 0);
  }
  errno = fault_errno();
  return -1;
}

ssize_t write(int fd, const void* buffer, size_t count) {
  const auto real_write = real<ssize_t (*)(int, const void*, size_t)>("write");
  if (fd <= 2 || !this_one()) return real_write(fd, buffer, count);
  note_site_fd("write", fd);
  if (config().kind == Kind::short_transfer) {
    return real_write(fd, buffer, count > 0 ? 1 : 0);
  }
  if (config().kind == Kind::zero_write) return 0;
  errno = fault_errno();
  return -1;
}

// Like Linux, the descriptor is released even when close reports an error.
int close(int fd) {
  const auto real_close = real<int (*)(int)>("close");
  if (fd <= 2 || !this_one() || !fails_whole_call()) return real_close(fd);
  note_site_fd("close", fd);
  real_close(fd);
  errno = fault_errno();
  return -1;
}

}  // extern "C"
