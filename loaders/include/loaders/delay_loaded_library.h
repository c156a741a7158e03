// A shared library that sepindex opens with dlopen(3) when it first reads a
// picture of the library's format, not at every start: the large decoding
// libraries and their chains of dependencies cost a run that reads no such
// picture several milliseconds to load. The library's file (*_library.cc)
// defines each function its decoder calls, with the library header's own
// signature, as a call through the address found here.
#pragma once

#include <cstddef>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"

namespace indexing {

class DelayLoadedLibrary {
 public:
  // `name` as the user knows it ("libheif"), `soname` the file to open,
  // and the names of the functions that `function` gives.
  DelayLoadedLibrary(const char* name, const char* soname,
                     std::span<const char* const> functions);

  // Opens the library and finds every function, on the first call; a
  // failure, "sepindex: PICTURE: cannot load NAME: REASON" in dlerror's
  // words, on that call and every later one.
  base::Status load(const std::string& picture);

  // The address of function `i`. Opens the library if no call has yet: a
  // program that links the library itself, as the tests' encoders do, may
  // call one of these functions before any decoder has run. Opening must
  // succeed: a decoder calls `load` first.
  void* function(std::size_t i);

 private:
  void open();

  const char* name_;
  const char* soname_;
  std::span<const char* const> names_;
  std::once_flag opened_;
  std::string reason_;  // why it could not be opened; empty when it was
  std::vector<void*> addresses_;
};

}  // namespace indexing

// A library file's library, libNAME() (NAME as in "heif"), opened from
// `soname` on its first use, and load_NAME_library, declared below; its
// functions from LIST(F), which applies F to each function's name, as
// kIndexOf_FUNCTION for SEP_REAL.
#define SEP_DELAY_LOADED_LIBRARY(NAME, soname, LIST)                       \
  namespace {                                                              \
  enum FunctionIndex : std::size_t { LIST(SEP_FUNCTION_INDEX_) };          \
  constexpr const char* kFunctionNames[] = {LIST(SEP_FUNCTION_NAME_)};     \
  indexing::DelayLoadedLibrary& lib##NAME() {                              \
    static indexing::DelayLoadedLibrary library("lib" #NAME, soname,       \
                                                kFunctionNames);           \
    return library;                                                        \
  }                                                                        \
  }                                                                        \
  base::Status indexing::load_##NAME##_library(const std::string& picture) { \
    return lib##NAME().load(picture);                                      \
  }
#define SEP_FUNCTION_INDEX_(f) kIndexOf_##f,
#define SEP_FUNCTION_NAME_(f) #f,
// The library's function `f`, typed as its header declares it.
#define SEP_REAL(library, f) \
  (reinterpret_cast<decltype(&::f)>((library).function(kIndexOf_##f)))

namespace indexing {

// Each decoder's first call: its library, loaded for `picture`.
base::Status load_tiff_library(const std::string& picture);
base::Status load_heif_library(const std::string& picture);
base::Status load_jxl_library(const std::string& picture);

}  // namespace indexing
