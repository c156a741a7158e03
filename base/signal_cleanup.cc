#include "signal_cleanup.h"

#include <limits.h>
#include <unistd.h>

#include <cassert>
#include <cstring>

namespace base {

namespace {

// Those whose default action ends the process, with or without a core:
// all but SIGXFSZ, which is ignored instead, and the real-time signals,
// whose numbers are known only at run time.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE,    SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
    SIGXCPU,   SIGVTALRM, SIGPROF, SIGPOLL,
#ifdef SIGPWR
    SIGPWR,
#endif
    SIGSYS,
};

// Calls `act` with each signal that the handler is for.
template <typename Act>
void for_each_ending_signal(Act act) {
  for (const int signal : kEndingSignals) act(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) act(signal);
}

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
  for_each_ending_signal([&](int signal) { sigaddset(&set, signal); });
  return set;
}

// Whether `signal` still has its default action. An emulator may keep some
// real-time signals for itself, which then can neither be asked about nor
// reach the program.
bool has_default_action(int signal) {
  struct sigaction previous;
  return ::sigaction(signal, nullptr, &previous) == 0 &&
         (previous.sa_flags & SA_SIGINFO) == 0 &&
         previous.sa_handler == SIG_DFL;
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
  for_each_ending_signal([&](int signal) {
    // A signal that could be asked about can be given a handler.
    if (has_default_action(signal)) {
      [[maybe_unused]] const int set = ::sigaction(signal, &action, nullptr);
      assert(set == 0);
    }
  });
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
