#include "loaders/delay_loaded_library.h"

#include <dlfcn.h>

#include <cassert>
#include <utility>

#include "picture/failure.h"

namespace indexing {

DelayLoadedLibrary::DelayLoadedLibrary(const char* name, const char* soname,
                                       std::span<const char* const> functions)
    : name_(name), soname_(soname), names_(functions) {}

base::Status DelayLoadedLibrary::load(const std::string& picture) {
  std::call_once(opened_, [this] { open(); });
  if (reason_.empty()) return base::Status::ok();
  return cannot_load(picture, name_, reason_);
}

void* DelayLoadedLibrary::function(std::size_t i) {
  std::call_once(opened_, [this] { open(); });
  assert(reason_.empty() && i < addresses_.size());
  return addresses_[i];
}

// The handle is kept open for the run: the functions' addresses are
// used until it ends. RTLD_LOCAL keeps its symbols from standing in for
// any other library's.
void DelayLoadedLibrary::open() {
  void* handle = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    reason_ = dlerror();
    return;
  }
  std::vector<void*> addresses;
  for (const char* name : names_) {
    dlerror();
    void* address = dlsym(handle, name);
    if (const char* error = dlerror(); error != nullptr || address == nullptr) {
      reason_ = error != nullptr ? error : std::string(name) + " is null";
      dlclose(handle);
      return;
    }
    addresses.push_back(address);
  }
  addresses_ = std::move(addresses);
}

}  // namespace indexing
