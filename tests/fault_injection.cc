// Loaded with LD_PRELOAD into a program, makes its Nth file call, or its Nth
// allocation, fail.
//
//   SEP_FAULT_CALL=N     the call to fail, counting from 1 (0: none)
//   SEP_FAULT_KIND=K     eio, enospc, eintr, eperm: the call fails with that
//                        error (eperm: as a link fails on FAT);
//                        short: a read or write transfers one byte (other
//                        calls go through); zero: a write writes nothing and
//                        returns 0 (other calls go through); eexist: an
//                        exclusive create (open with O_CREAT | O_EXCL, link)
//                        fails with EEXIST, as if a leftover had the name
//                        (other calls go through); sigint, sigterm: the
//                        signal is raised just before the call, which then
//                        goes through if the program lives on; signal: the
//                        same with the signal SEP_FAULT_SIGNAL gives by
//                        number; ignored: SIGINT is ignored from the
//                        program's start, as nohup or a shell's trap ''
//                        leaves a signal, and raised just before the call,
//                        which then goes through; delay: the call waits 300
//                        ms, then goes
//                        through; enomem: the Nth allocation fails instead
//                        (below), and file calls are not counted
//   SEP_FAULT_ONLY=NAME  count only the calls whose name starts with NAME
//                        (rename: rename, renameat and renameat2)
//   SEP_FAULT_REPORT=F   where to write, at exit, how many calls were made
//                        and which one failed; with sigint and sigterm,
//                        also just before the signal, in case it kills
//
// The calls counted are open, openat, stat, lstat, fstat, ftruncate (each
// also under its name with 64), faccessat, fchown, fchmod, fsync, fdatasync,
// rename, renameat, renameat2, link, linkat, unlink, unlinkat, flock and
// socket, and read, write and close on descriptors other than the standard
// streams. get_nprocs, which reads /sys/devices/system/cpu/online for
// std::thread::hardware_concurrency, is counted only when SEP_FAULT_ONLY
// names it whole, and never fails: a run can be asked how often it looked.
//
// The allocations counted (kind enomem) are operator new in every form,
// which then throws std::bad_alloc (or gives null, for the nothrow forms),
// and anonymous mmap (and mmap64), which then fails with ENOMEM; they are
// reported as "new" and "mmap". Allocations that go through malloc
// directly, such as a C library's, are not counted, nor those made while
// dlopen opens a library.

// The programs are built with 64-bit file offsets, so their calls reach libc
// as open64, stat64 and fstat64; this file defines both names of each call
// itself, which the headers' large-file renaming would turn into one.
#undef _FILE_OFFSET_BITS

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

enum class Kind {
  eio,
  enospc,
  eintr,
  eperm,
  short_transfer,
  zero_write,
  eexist,
  sigint,
  sigterm,
  signal,
  ignored,
  delay,
  enomem
};

struct Config {
  long fail_at = 0;
  Kind kind = Kind::eio;
  const char* only = "";
  const char* report = nullptr;
  int signal = 0;  // for Kind::signal
};

long calls = 0;
char site[4096] = "none";

const Config& config() {
  static const Config parsed = [] {
    static const struct {
      const char* name;
      Kind kind;
    } kinds[] = {
        {"enospc", Kind::enospc},        {"eintr", Kind::eintr},
        {"short", Kind::short_transfer}, {"zero", Kind::zero_write},
        {"eexist", Kind::eexist},        {"sigint", Kind::sigint},
        {"sigterm", Kind::sigterm},      {"delay", Kind::delay},
        {"eperm", Kind::eperm},          {"signal", Kind::signal},
        {"enomem", Kind::enomem},        {"ignored", Kind::ignored},
    };
    Config c;
    if (const char* n = std::getenv("SEP_FAULT_CALL")) c.fail_at = std::atol(n);
    if (const char* k = std::getenv("SEP_FAULT_KIND")) {
      for (const auto& known : kinds) {
        if (!std::strcmp(k, known.name)) c.kind = known.kind;
      }
    }
    if (const char* only = std::getenv("SEP_FAULT_ONLY")) c.only = only;
    c.report = std::getenv("SEP_FAULT_REPORT");
    if (const char* n = std::getenv("SEP_FAULT_SIGNAL")) {
      c.signal = std::atoi(n);
    }
    return c;
  }();
  return parsed;
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void write_report() {
  if (config().report == nullptr) return;
  const auto real_open = real<int (*)(const char*, int, ...)>("open");
  const auto real_write = real<ssize_t (*)(int, const void*, size_t)>("write");
  const auto real_close = real<int (*)(int)>("close");
  const int fd = real_open(config().report, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  char text[4200];
  const int n = std::snprintf(text, sizeof text, "%ld\n%s\n", calls, site);
  real_write(fd, text, static_cast<size_t>(n));
  real_close(fd);
}

struct Reporter {
  ~Reporter() { write_report(); }
} reporter;

// Before the program's own code runs, as if it had been started so.
struct IgnoredFromTheStart {
  IgnoredFromTheStart() {
    if (config().kind == Kind::ignored) std::signal(SIGINT, SIG_IGN);
  }
} ignored_from_the_start;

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

// Counts a call of `name`; true when this is the one the fault is for.
bool counted_and_chosen(const char* name) {
  if (std::strncmp(name, config().only, std::strlen(config().only)) != 0) {
    return false;
  }
  return ++calls == config().fail_at;
}

// A file call, counted unless the allocations are.
bool this_one(const char* name) {
  return config().kind != Kind::enomem && counted_and_chosen(name);
}

// Allocations are made before the program's libraries are ready, a
// sanitizer's among them (its mmap), when the environment cannot be read
// yet; they are not counted until this library's own start, just before
// main.
bool counting_allocations = false;

__attribute__((constructor)) void start_counting_allocations() {
  counting_allocations = true;
}

// A library the program opens as it runs (dlopen) runs its constructors
// there, as the program's own libraries run theirs before main, where no
// code of the program can see an allocation fail: those are not counted
// either.
std::atomic<int> libraries_opening{0};

// An allocation, counted when the allocations are.
bool this_allocation_fails(const char* name) {
  if (!counting_allocations || libraries_opening > 0 ||
      config().kind != Kind::enomem ||
      !counted_and_chosen(name)) {
    return false;
  }
  note_site(name, "");
  return true;
}

// operator new as the standard library has it, bar the new-handler: a failed
// allocation throws at once, so the programs' handler (which frees a reserve
// for the message, base/exit.cc) is not reached here; null when the
// allocation is to fail or fails.
void* allocate(std::size_t size, std::size_t alignment = 0) {
  if (this_allocation_fails("new")) return nullptr;
  if (size == 0) size = 1;
  if (alignment == 0) return std::malloc(size);
  void* memory = nullptr;
  return posix_memalign(&memory, alignment, size) == 0 ? memory : nullptr;
}

void* allocate_or_throw(std::size_t size, std::size_t alignment = 0) {
  if (void* memory = allocate(size, alignment)) return memory;
  throw std::bad_alloc();
}

// What happens to the chosen call.
enum class Effect { none, fail, transfer_one, transfer_none };

// The effect on the chosen call, after the kinds that only happen before a
// call (a signal, a wait) have happened. `exclusive` tells whether the call
// creates a name that must not exist yet.
Effect effect_of_fault(bool transfers, bool writes, bool exclusive) {
  switch (config().kind) {
    case Kind::eio:
    case Kind::enospc:
    case Kind::eintr:
    case Kind::eperm:
      return Effect::fail;
    case Kind::short_transfer:
      return transfers ? Effect::transfer_one : Effect::none;
    case Kind::zero_write:
      return writes ? Effect::transfer_none : Effect::none;
    case Kind::eexist:
      return exclusive ? Effect::fail : Effect::none;
    case Kind::sigint:
    case Kind::ignored:
      write_report();
      std::raise(SIGINT);
      return Effect::none;
    case Kind::sigterm:
    case Kind::signal:
      write_report();
      std::raise(config().kind == Kind::sigterm ? SIGTERM : config().signal);
      return Effect::none;
    case Kind::delay: {
      const timespec wait = {0, 300 * 1000 * 1000};
      nanosleep(&wait, nullptr);
      return Effect::none;
    }
    case Kind::enomem:  // no file call is chosen
      return Effect::none;
  }
  return Effect::none;
}

int fault_errno() {
  switch (config().kind) {
    case Kind::enospc:
      return ENOSPC;
    case Kind::eintr:
      return EINTR;
    case Kind::eexist:
      return EEXIST;
    case Kind::eperm:
      return EPERM;
    default:
      return EIO;
  }
}

Effect fault_on_whole_call(bool exclusive) {
  const Effect effect = effect_of_fault(false, false, exclusive);
  if (effect == Effect::fail) errno = fault_errno();
  return effect;
}

// The effect on a call that is not a transfer, noted under `path`.
Effect whole_call(const char* name, const char* path, bool exclusive = false) {
  if (!this_one(name)) return Effect::none;
  note_site(name, path);
  return fault_on_whole_call(exclusive);
}

Effect whole_call_fd(const char* name, int fd) {
  if (!this_one(name)) return Effect::none;
  note_site_fd(name, fd);
  return fault_on_whole_call(false);
}

int mode_argument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(arguments, int) : 0;
}

bool is_exclusive(int flags) {
  return (flags & O_CREAT) != 0 && (flags & O_EXCL) != 0;
}

int faulty_open(const char* name, const char* path, int flags, int mode) {
  if (whole_call(name, path, is_exclusive(flags)) == Effect::fail) return -1;
  return real<int (*)(const char*, int, ...)>(name)(path, flags, mode);
}

int faulty_openat(const char* name, int dir, const char* path, int flags,
                  int mode) {
  if (whole_call(name, path, is_exclusive(flags)) == Effect::fail) return -1;
  return real<int (*)(int, const char*, int, ...)>(name)(dir, path, flags,
                                                         mode);
}

// For stat, lstat and their 64 names, whose results differ only in their
// types' names.
template <typename Status>
int faulty_stat(const char* name, const char* path, Status* status) {
  if (whole_call(name, path) == Effect::fail) return -1;
  return real<int (*)(const char*, Status*)>(name)(path, status);
}

template <typename Status>
int faulty_fstat(const char* name, int fd, Status* status) {
  if (whole_call_fd(name, fd) == Effect::fail) return -1;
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
  return faulty_openat("openat", dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int mode = mode_argument(flags, arguments);
  va_end(arguments);
  return faulty_openat("openat64", dir, path, flags, mode);
}

int stat(const char* path, struct stat* status) {
  return faulty_stat("stat", path, status);
}

int stat64(const char* path, struct stat64* status) {
  return faulty_stat("stat64", path, status);
}

int lstat(const char* path, struct stat* status) {
  return faulty_stat("lstat", path, status);
}

int lstat64(const char* path, struct stat64* status) {
  return faulty_stat("lstat64", path, status);
}

int fstat(int fd, struct stat* status) {
  return faulty_fstat("fstat", fd, status);
}

int fstat64(int fd, struct stat64* status) {
  return faulty_fstat("fstat64", fd, status);
}

int ftruncate(int fd, off_t length) {
  if (whole_call_fd("ftruncate", fd) == Effect::fail) return -1;
  return real<int (*)(int, off_t)>("ftruncate")(fd, length);
}

int ftruncate64(int fd, off64_t length) {
  if (whole_call_fd("ftruncate64", fd) == Effect::fail) return -1;
  return real<int (*)(int, off64_t)>("ftruncate64")(fd, length);
}

int faccessat(int dir, const char* path, int mode, int flags) {
  if (whole_call("faccessat", path) == Effect::fail) return -1;
  return real<int (*)(int, const char*, int, int)>("faccessat")(dir, path, mode,
                                                                flags);
}

int fchown(int fd, uid_t owner, gid_t group) {
  if (whole_call_fd("fchown", fd) == Effect::fail) return -1;
  return real<int (*)(int, uid_t, gid_t)>("fchown")(fd, owner, group);
}

int fchmod(int fd, mode_t mode) {
  if (whole_call_fd("fchmod", fd) == Effect::fail) return -1;
  return real<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

int fsync(int fd) {
  if (whole_call_fd("fsync", fd) == Effect::fail) return -1;
  return real<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
  if (whole_call_fd("fdatasync", fd) == Effect::fail) return -1;
  return real<int (*)(int)>("fdatasync")(fd);
}

int flock(int fd, int operation) {
  if (whole_call_fd("flock", fd) == Effect::fail) return -1;
  return real<int (*)(int, int)>("flock")(fd, operation);
}

int rename(const char* from, const char* to) {
  if (whole_call("rename", from) == Effect::fail) return -1;
  return real<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  if (whole_call("renameat", from) == Effect::fail) return -1;
  return real<int (*)(int, const char*, int, const char*)>("renameat")(
      from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to,
              unsigned flags) {
  if (whole_call("renameat2", from) == Effect::fail) return -1;
  return real<int (*)(int, const char*, int, const char*, unsigned)>(
      "renameat2")(from_dir, from, to_dir, to, flags);
}

int link(const char* from, const char* to) {
  if (whole_call("link", from, true) == Effect::fail) return -1;
  return real<int (*)(const char*, const char*)>("link")(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to,
           int flags) {
  if (whole_call("linkat", from, true) == Effect::fail) return -1;
  return real<int (*)(int, const char*, int, const char*, int)>("linkat")(
      from_dir, from, to_dir, to, flags);
}

int unlink(const char* path) {
  if (whole_call("unlink", path) == Effect::fail) return -1;
  return real<int (*)(const char*)>("unlink")(path);
}

int unlinkat(int dir, const char* path, int flags) {
  if (whole_call("unlinkat", path) == Effect::fail) return -1;
  return real<int (*)(int, const char*, int)>("unlinkat")(dir, path, flags);
}

ssize_t read(int fd, void* buffer, size_t count) {
  const auto real_read = real<ssize_t (*)(int, void*, size_t)>("read");
  if (fd <= 2 || !this_one("read")) return real_read(fd, buffer, count);
  note_site_fd("read", fd);
  switch (effect_of_fault(true, false, false)) {
    case Effect::fail:
      errno = fault_errno();
      return -1;
    case Effect::transfer_one:
      return real_read(fd, buffer, count > 0 ? 1 : 0);
    default:
      return real_read(fd, buffer, count);
  }
}

ssize_t write(int fd, const void* buffer, size_t count) {
  const auto real_write = real<ssize_t (*)(int, const void*, size_t)>("write");
  if (fd <= 2 || !this_one("write")) return real_write(fd, buffer, count);
  note_site_fd("write", fd);
  switch (effect_of_fault(true, true, false)) {
    case Effect::fail:
      errno = fault_errno();
      return -1;
    case Effect::transfer_one:
      return real_write(fd, buffer, count > 0 ? 1 : 0);
    case Effect::transfer_none:
      return 0;
    default:
      return real_write(fd, buffer, count);
  }
}

// Like Linux, the descriptor is released even when close reports an error.
int close(int fd) {
  const auto real_close = real<int (*)(int)>("close");
  if (fd <= 2 || !this_one("close")) return real_close(fd);
  note_site_fd("close", fd);
  if (effect_of_fault(false, false, false) != Effect::fail) {
    return real_close(fd);
  }
  real_close(fd);
  errno = fault_errno();
  return -1;
}

int socket(int domain, int type, int protocol) {
  if (whole_call("socket", "") == Effect::fail) return -1;
  return real<int (*)(int, int, int)>("socket")(domain, type, protocol);
}

int get_nprocs() {
  if (std::strcmp(config().only, "get_nprocs") == 0 &&
      this_one("get_nprocs")) {
    note_site("get_nprocs", "/sys/devices/system/cpu/online");
  }
  return real<int (*)()>("get_nprocs")();
}

void* mmap(void* address, size_t length, int protection, int flags, int fd,
           off_t offset) {
  if ((flags & MAP_ANONYMOUS) != 0 && this_allocation_fails("mmap")) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  return real<void* (*)(void*, size_t, int, int, int, off_t)>("mmap")(
      address, length, protection, flags, fd, offset);
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd,
             off64_t offset) {
  if ((flags & MAP_ANONYMOUS) != 0 && this_allocation_fails("mmap")) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  return real<void* (*)(void*, size_t, int, int, int, off64_t)>("mmap64")(
      address, length, protection, flags, fd, offset);
}

void* dlopen(const char* file, int mode) {
  ++libraries_opening;
  void* handle = real<void* (*)(const char*, int)>("dlopen")(file, mode);
  --libraries_opening;
  return handle;
}

}  // extern "C"

// Every form of operator new, so that any allocation can be the one that
// fails, and of operator delete, since memory from malloc must go back to
// free (a sanitizer's operator delete would take it for a mismatch).
void* operator new(std::size_t size) { return allocate_or_throw(size); }
void* operator new[](std::size_t size) { return allocate_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::align_val_t,
                     const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t,
                       const std::nothrow_t&) noexcept {
  std::free(memory);
}
