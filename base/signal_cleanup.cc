#include "base/signal_cleanup.h"

#include <limits.h>
#include <unistd.h>

#include <array>
#include <cassert>
#include <cstring>

namespace base {

namespace {

constexpr std::array<int, 4> kSignals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// Written only while the signals are held, so the handler never sees a
// slot half-written.
struct Slot {
  volatile sig_atomic_t used = 0;
  char path[PATH_MAX];
};
Slot slots[kMaxFilesRemovedOnSignal];

sigset_t handled_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kSignals) sigaddset(&set, signal);
  return set;
}

extern "C" void remove_registered_files(int signal) {
  for (const Slot& slot : slots) {
    if (slot.used) ::unlink(slot.path);
  }
  // SA_RESETHAND has made the action the default again; the signal is
  // blocked until the handler returns, and then ends the program.
  ::raise(signal);
}

void install_handler_once() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action = {};
  action.sa_handler = remove_registered_files;
  action.sa_mask = handled_signals();
  action.sa_flags = SA_RESETHAND;
  for (const int signal : kSignals) {
    struct sigaction previous;
    // sigaction fails only for a signal number that is not valid.
    [[maybe_unused]] const int asked = ::sigaction(signal, nullptr, &previous);
    assert(asked == 0);
    if (previous.sa_handler == SIG_IGN) continue;
    [[maybe_unused]] const int set = ::sigaction(signal, &action, nullptr);
    assert(set == 0);
  }
}

}  // namespace

// sigprocmask fails only for an invalid `how`.
HeldSignals::HeldSignals() {
  const sigset_t set = handled_signals();
  [[maybe_unused]] const int held = ::sigprocmask(SIG_BLOCK, &set, &previous_);
  assert(held == 0);
}

HeldSignals::~HeldSignals() {
  [[maybe_unused]] const int restored =
      ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
  assert(restored == 0);
}

int remove_on_signal(const std::string& path) {
  // A path that was created is shorter than PATH_MAX.
  assert(path.size() < PATH_MAX);
  install_handler_once();
  for (int i = 0; i < kMaxFilesRemovedOnSignal; ++i) {
    if (slots[i].used) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].used = 1;
    return i;
  }
  assert(false && "more files registered than kMaxFilesRemovedOnSignal");
  return -1;
}

void forget_on_signal(int slot) {
  if (slot >= 0) slots[slot].used = 0;
}

}  // namespace base
