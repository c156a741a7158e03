// Temporary files that are removed even when a signal ends the program, and
// the holding of those signals while a step must not be cut short.
//
// The signals are all those whose default action ends the process (SIGHUP,
// SIGINT, SIGTERM, SIGALRM, SIGUSR1, SIGPIPE, SIGXCPU, the real-time ones,
// and the rest), SIGKILL and SIGSTOP aside, which nothing can catch. The
// first file registered installs a handler for each of them that still has
// its default action: one the program was started ignoring stays ignored,
// and one that already has a handler (a sanitizer's) keeps it. The handler
// removes every file still registered, with async-signal-safe calls only,
// and then lets the signal end the program as it would have. SIGXFSZ is no
// concern of it: every program ignores it from its start
// (base/program_start.h), so that a write past the file-size limit fails
// with EFBIG and the run ends through its own error path. A registered file
// is forgotten once it has been renamed or removed.
#pragma once

#include <signal.h>

#include <string>

namespace base {

// Blocks the signals while it lives. One that arrives meanwhile waits and
// is delivered when the outermost HeldSignals ends.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;
};

// The most files registered at once.
inline constexpr int kMaxFilesRemovedOnSignal = 8;

// Registers the file at `path` and gives its slot (-1 when more than
// kMaxFilesRemovedOnSignal would be registered, which asserts). Call it with
// the signals held, from the creation of the file on, so that no signal can
// find the file unregistered.
int remove_on_signal(const std::string& path);

// Forgets the file in `slot`; call it with the signals held, before the
// name could belong to another file.
void forget_on_signal(int slot);

}  // namespace base
