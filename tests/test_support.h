// Helpers for tests that run the built programs: a temporary folder that
// removes itself, whole-file reads and writes, a terminal to write to, and a
// runner that starts a program in a folder and collects its output and exit
// status.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tests {

using Bytes = std::vector<std::uint8_t>;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const {
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
};

Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes);
// The bytes of a text.
inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string read_text(const std::filesystem::path& path);

// FNV-1a of `bytes`: the pinned hashes of what must be the same bytes on
// every machine.
inline std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}
void write_text(const std::filesystem::path& path, const std::string& text);

// The names of the hidden files (a leading ".") anywhere under `folder`:
// what a program's temporaries would leave.
std::vector<std::string> hidden_names(const std::filesystem::path& folder);

// The largest difference of two pictures' samples, or 256 when their
// sizes differ.
int largest_difference(const Bytes& a, const Bytes& b);

// `text` with each LF made CR LF.
std::string with_crlf(const std::string& text);

// A pseudo-terminal: what a program writes to path() can be read back with
// received(), as a terminal would show it.
class Terminal {
 public:
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  const std::string& path() const { return path_; }
  // What has arrived since the last call.
  std::string received();

 private:
  int fd_;
  std::string path_;
};

struct RunResult {
  int status = -1;  // the exit status, or -1 when the program did not exit
  int signal = 0;   // the signal that ended the program, if one did
  bool timed_out = false;
  std::string out;
  std::string err;
};

struct RunOptions {
  // When set, standard input is a pipe fed with these bytes, written in
  // pieces of the sizes in `stdin_pieces` (taken in turn, repeated).
  const Bytes* stdin_bytes = nullptr;
  std::vector<std::size_t> stdin_pieces;
  // NAME=VALUE settings added to the program's environment.
  std::vector<std::string> environment;
  // When set, standard output goes to this file instead of RunResult::out.
  std::string stdout_path;
  // Standard output appends to stdout_path instead of emptying it first.
  bool stdout_appends = false;
  // The same for standard error and RunResult::err.
  std::string stderr_path;
  bool stderr_appends = false;
  // Descriptors among 0, 1 and 2 that are closed when the program starts.
  std::vector<int> closed_descriptors;
  // Standard input's pipe, when there is one, set O_NONBLOCK as a shell's
  // other programs may leave it.
  bool stdin_nonblocking = false;
  // When above 0, the largest file the program may write (ulimit -f), in
  // bytes.
  long file_size_limit = 0;
  // When above 0, the most address space the program may take (ulimit
  // -v), in bytes.
  long address_space_limit = 0;
  // When set, the program runs as this user and group, without
  // supplementary groups: a test run as root sees what another user would.
  // It runs from a copy in a temporary folder, as the build folder may lie
  // where that user cannot go (under /root, in a folder of mode 0700).
  std::optional<std::pair<uid_t, gid_t>> user;
  // A program still running after this long is killed.
  int timeout_seconds = 120;
};

// Runs `program` with `arguments` in folder `cwd`, under the emulator when
// the build is for another machine.
RunResult run_program(const std::string& program,
                      const std::vector<std::string>& arguments,
                      const std::filesystem::path& cwd,
                      const RunOptions& options = {});

// True when run_program starts the programs under an emulator: the tests
// of a cross build.
bool programs_are_emulated();

// True when other users may reach `folder`: every folder on its way,
// itself included, lets others search it. The temporary folders must be
// so for a test to run a program as another user.
bool others_may_reach(const std::filesystem::path& folder);

// Settings that make the `fail_at`th file call of a program fail with a
// fault of `kind` (eio, enospc, eintr, short, zero) through the fault-injection
// library, which reports to `report` at exit.
std::vector<std::string> fault_environment(long fail_at,
                                           const std::string& kind,
                                           const std::filesystem::path& report);

// The lines of `err`, each with its newline, other than the warnings that
// a clean run gives (`warnings`).
std::vector<std::string> error_lines(const std::string& err,
                                     const std::string& warnings);

struct FaultReport {
  long calls = 0;    // 0 when there is no report
  std::string call;  // the call that failed, or "none"
  std::string file;  // the last part of the name of the file it was on
};
FaultReport read_fault_report(const std::filesystem::path& report);

// The built programs.
inline const std::string kSepplain = SEPPLAIN_PATH;
inline const std::string kSepdither = SEPDITHER_PATH;
inline const std::string kSepview = SEPVIEW_PATH;
inline const std::string kSepmap = SEPMAP_PATH;
inline const std::string kSepindex = SEPINDEX_PATH;
// The converters' run with a named kernel: KERNEL plain|dithered SWITCH...
inline const std::string kKernelRun = KERNEL_RUN_PATH;

}  // namespace tests
