#include "base/exit.h"

#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace base {

namespace {

// Enough for the exception and for what unwinding to the program's entry
// may take.
constexpr std::size_t kReserveBytes = 64 << 10;

std::atomic<void*> reserve = nullptr;

// operator new's last resort, once an allocation has failed: after it, a
// failure throws at once. Threads (the refinement's) may run out together:
// the exchange gives the reserve to one of them alone, and the others free
// nothing.
void give_back_the_reserve() {
  std::free(reserve.exchange(nullptr));
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

int exit_status(const Status& status) {
  if (status.is_ok()) return 0;
  std::fputs(status.line().c_str(), stderr);
  return 1;
}

bool hold_memory_for_running_out() {
  assert(reserve == nullptr && "held once, at the program's start");
  // Directly from malloc, where the exception will be taken from.
  reserve = std::malloc(kReserveBytes);
  if (reserve == nullptr) return false;
  std::set_new_handler(give_back_the_reserve);
  return true;
}

}  // namespace base
