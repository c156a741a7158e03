/*
 * Gives tests the means to run a program as a child process and look at what it did, with helpers
 * for files, text and a pseudo-terminal. run_program forks a child that sets up descriptors,
 * limits, user and environment before execv, while the parent feeds standard input through Feeder
 * and polls for the exit until a deadline. Output goes to files in a temporary folder and is read
 * back after the child has ended. fault_environment makes settings for such a run, and
 * read_fault_report and error_lines take apart what it wrote.
 */
#include "test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tests {

namespace fs = std::filesystem;

namespace {

// What a program built for another machine runs under, as the tests do.
const std::vector<std::string> kEmulator = {EMULATOR_ARGUMENTS};

}  // namespace

// mkdtemp writes the chosen name over the X's in place, so the pattern has to be a string of our
// own. The folder is open to its owner alone.
TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "septest.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

// The overload with an error code keeps a failed removal from throwing out of the destructor.
TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("can't read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Flushed here because the stream's destructor would swallow a failed write.
  if (!out.flush()) throw std::runtime_error("can't write " + path.string());
}

// Sizes that differ give 256, more than two bytes can be apart (255), so that any bound a test
// sets fails. {10, 200} against {12, 190} gives 10; two empty pictures give 0.
int largest_difference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return 256;
  int most = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    most = std::max(most, std::abs(a[i] - b[i]));
  }
  return most;
}

std::string with_crlf(const std::string& text) {
  std::string crlf;
  for (const char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

// O_NOCTTY keeps the terminal from becoming the test's controlling one; O_NONBLOCK lets received()
// return when nothing is waiting.
Terminal::Terminal() : fd_(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK)) {
  if (fd_ < 0 || ::grantpt(fd_) != 0 || ::unlockpt(fd_) != 0 ||
      ::ptsname(fd_) == nullptr) {
    throw std::runtime_error("no pseudo-terminal");
  }
  path_ = ::ptsname(fd_);
}

Terminal::~Terminal() { ::close(fd_); }

// Drains what has arrived so far, perhaps nothing: read fails instead of waiting once the terminal
// is empty.
std::string Terminal::received() {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

std::vector<std::string> fault_environment(long fail_at,
                                           const std::string& kind,
                                           const fs::path& report) {
  return {
      "LD_PRELOAD=" FAULT_INJECTION_PATH,
      "SEP_FAULT_CALL=" + std::to_string(fail_at),
      "SEP_FAULT_KIND=" + kind,
      "SEP_FAULT_REPORT=" + report.string(),
      // The sanitizers' runtime would insist on being loaded first.
      "ASAN_OPTIONS=verify_asan_link_order=0",
  };
}

// Keeps the lines of err that don't occur in warnings: "a\nb\n" with the warnings "a\n" gives
// {"b\n"}. Each line returned ends in a newline, even if the last of err had none.
std::vector<std::string> error_lines(const std::string& err,
                                     const std::string& warnings) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    if (warnings.find(line + "\n") == std::string::npos) {
      lines.push_back(line + "\n");
    }
  }
  return lines;
}

// Expects a count, a call's name and then a path up to the end of the line, which may contain
// spaces. A report that is absent or empty leaves the result without a file name.
FaultReport read_fault_report(const fs::path& report) {
  FaultReport result;
  std::ifstream in(report);
  std::string path;
  if (in >> result.calls >> result.call) {
    std::getline(in >> std::ws, path);
    result.file = fs::path(path).filename().string();
  }
  return result;
}

std::string read_text(const fs::path& path) {
  const Bytes bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

void write_text(const fs::path& path, const std::string& text) {
  write_file(path, Bytes(text.begin(), text.end()));
}

std::vector<std::string> hidden_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".")) names.push_back(name);
  }
  return names;
}

namespace {

// Standard input fed to a program in the given pieces without ever
// blocking, so that a program which stops reading is still timed out.
class Feeder {
 public:
  // A descriptor of -1 means there is no input to feed. The bytes and pieces are not copied, so
  // both must outlive the Feeder.
  Feeder(int fd, const Bytes* bytes, const std::vector<std::size_t>& pieces)
      : fd_(fd), bytes_(bytes), pieces_(pieces) {
    if (fd_ >= 0 && ::fcntl(fd_, F_SETFL, O_NONBLOCK) != 0) {
      throw std::runtime_error("fcntl failed");
    }
  }
  ~Feeder() { finish(); }
  Feeder(const Feeder&) = delete;
  Feeder& operator=(const Feeder&) = delete;

  // Writes what the pipe takes now, a piece a write; closes the pipe when
  // everything is written or the program has stopped reading.
  void step() {
    // Piece sizes are taken in turn: 10 bytes with pieces {3, 5} go out as 3, 5 and 2. After a
    // partial write the next one goes on from done_ with the next size.
    while (fd_ >= 0 && bytes_ != nullptr && done_ < bytes_->size()) {
      const std::size_t want =
          pieces_.empty() ? bytes_->size() : pieces_[turn_ % pieces_.size()];
      const std::size_t size = std::min(want, bytes_->size() - done_);
      const ssize_t put = ::write(fd_, bytes_->data() + done_, size);
      // The pipe is full: it stays open, and the next step() goes on from here. Another error,
      // such as EPIPE, ends the feeding.
      if (put < 0 && errno == EAGAIN) return;
      if (put < 0) break;
      done_ += static_cast<std::size_t>(put);
      ++turn_;
    }
    finish();
  }

 private:
  // Closing the pipe is what shows the program the end of its input. The -1 makes further calls
  // harmless, the destructor's among them.
  void finish() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_;
  const Bytes* bytes_;
  const std::vector<std::size_t>& pieces_;
  std::size_t done_ = 0;
  std::size_t turn_ = 0;
};

}  // namespace

bool programs_are_emulated() { return !kEmulator.empty(); }

// Entering a folder takes search permission on each one above it too: for /a/b this checks /a/b,
// /a and /. A folder whose status can't be read counts as closed.
bool others_may_reach(const fs::path& folder) {
  for (fs::path at = fs::absolute(folder);; at = at.parent_path()) {
    std::error_code error;
    const fs::perms perms = fs::status(at, error).permissions();
    if (error || (perms & fs::perms::others_exec) == fs::perms::none) {
      return false;
    }
    if (at == at.root_path()) return true;
  }
}

RunResult run_program(const std::string& program,
                      const std::vector<std::string>& arguments,
                      const fs::path& cwd, const RunOptions& options) {
  const TempDir capture;
  // A copy another user can start, in a folder of its own that others may
  // enter.
  const TempDir copies;
  const std::string started =
      options.user ? (copies / fs::path(program).filename().string()).string()
                   : program;
  if (options.user) {
    fs::permissions(copies.path(),
                    fs::perms::owner_all | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec);
    fs::copy_file(program, started);
  }
  const fs::path out_path = options.stdout_path.empty()
                                ? capture / "out"
                                : fs::path(options.stdout_path);
  const fs::path err_path = options.stderr_path.empty()
                                ? capture / "err"
                                : fs::path(options.stderr_path);

  int input[2] = {-1, -1};
  if (options.stdin_bytes != nullptr && ::pipe(input) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // The emulator's words come first, so that argv[0] is what execv starts. The pointers lead into
  // strings that outlive the fork.
  std::vector<char*> argv;
  for (const std::string& word : kEmulator) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(const_cast<char*>(started.c_str()));
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Close-on-exec: the program gets these only as descriptors 1 and 2.
    const int out = ::open(out_path.c_str(),
                           O_WRONLY | O_CREAT | O_CLOEXEC |
                               (options.stdout_appends ? O_APPEND : O_TRUNC),
                           0600);
    const int err = ::open(err_path.c_str(),
                           O_WRONLY | O_CREAT | O_CLOEXEC |
                               (options.stderr_appends ? O_APPEND : O_TRUNC),
                           0600);
    // chdir comes after the opens, so relative output paths start from the test's folder, but a
    // relative program path from cwd.
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(cwd.c_str()) != 0) {
      ::_exit(126);
    }
    // The child's copy of the writing end has to go, or the program would never see the end of its
    // input.
    if (input[0] >= 0) {
      ::close(input[1]);
      // The program gets the pipe as descriptor 0 alone, as from a shell.
      if (::dup2(input[0], 0) < 0 ||
          (input[0] != 0 && ::close(input[0]) != 0)) {
        ::_exit(126);
      }
      if (options.stdin_nonblocking && ::fcntl(0, F_SETFL, O_NONBLOCK) != 0) {
        ::_exit(126);
      }
    }
    // The hard limit equals the soft one, so an unprivileged program can't raise it again. It
    // holds for redirected output files too.
    if (options.file_size_limit > 0) {
      const rlimit limit = {static_cast<rlim_t>(options.file_size_limit),
                            static_cast<rlim_t>(options.file_size_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (options.address_space_limit > 0) {
      const rlimit limit = {static_cast<rlim_t>(options.address_space_limit),
                            static_cast<rlim_t>(options.address_space_limit)};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    // The user changes last: without root's rights the groups could no longer be set.
    if (options.user &&
        (::setgroups(0, nullptr) != 0 || ::setgid(options.user->second) != 0 ||
         ::setuid(options.user->first) != 0)) {
      ::_exit(126);
    }
    // putenv keeps the pointer itself; the strings in options live until execv. LD_PRELOAD set
    // here acts on the program started, not on this child.
    for (const std::string& setting : options.environment) {
      ::putenv(const_cast<char*>(setting.c_str()));
    }
    // Done after the dup2 calls, so that a test can also take away descriptors 0, 1 or 2.
    for (const int fd : options.closed_descriptors) ::close(fd);
    // Nothing else of the test's (or of ctest's) reaches the program, whose
    // own descriptors then start at 3, as from a shell. Not under an
    // emulator: this code runs emulated too, and the emulator's own
    // descriptors must stay open until it starts the program.
    if (kEmulator.empty() && ::close_range(3, ~0U, 0) != 0) ::_exit(126);
    // The program starts as from a shell, whatever the test's own signal
    // handling: no signal blocked or ignored.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // An ignored signal stays ignored across execv, whereas a handled one is reset by it.
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) {
      std::signal(signal, SIG_DFL);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // While the parent held a reading end, writing to a program that is gone would never give EPIPE.
  if (input[0] >= 0) ::close(input[0]);
  // A program that stops reading must give EPIPE here, not kill the test.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  Feeder feeder(input[1], options.stdin_bytes, options.stdin_pieces);
  RunResult result;
  int wait_status = 0;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(options.timeout_seconds);
  // The exit is checked before the deadline, so a program that has already ended isn't reported as
  // timed out.
  for (;;) {
    feeder.step();
    const pid_t done = ::waitpid(pid, &wait_status, WNOHANG);
    if (done == pid) break;
    if (done < 0) throw std::runtime_error("waitpid failed");
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wait_status, 0);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::signal(SIGPIPE, previous);
  // Exit code 3 gives status 3 and signal 0; death by SIGKILL gives status -1 and that signal.
  // Status 126 can mean that the child's setup failed, 127 that execv did.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  result.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  // Output sent to a path of the caller's stays in that file and isn't read into the result.
  if (options.stdout_path.empty()) result.out = read_text(out_path);
  if (options.stderr_path.empty()) result.err = read_text(err_path);
  return result;
}

}  // namespace tests
