// For tests and benchmarks only, never installed: a whole conversion, as
// sepplain or sepdither makes it, with the per-pixel work done by the
// kernel named on the command line, so that every kernel this processor
// has can be run end to end. A kernel that is unknown or not available
// here is reported on standard error with the one that runs instead.
//
//   kernel_run KERNEL plain|dithered [SWITCH...]
//   kernel_run --list     the kernels this processor has, the best last
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/options.h"
#include "base/program_start.h"
#include "separation/separation.h"

namespace {

using separation::Kernel;

constexpr base::Program kProgram = {
    "kernel_run",
    "usage: kernel_run KERNEL plain|dithered [SWITCH...]\n"
    "       kernel_run --list\n"};

int list_kernels() {
  for (const Kernel kernel : separation::kKernels) {
    if (separation::kernel_available(kernel)) {
      std::printf("%s\n", separation::kernel_name(kernel));
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// The kernel called `name` if this processor has it, or else the best one,
// after a line on standard error that says why.
Kernel kernel_to_run(std::string_view name) {
  const Kernel fallback = separation::best_kernel();
  for (const Kernel kernel : separation::kKernels) {
    if (name != separation::kernel_name(kernel)) continue;
    if (separation::kernel_available(kernel)) return kernel;
    std::fprintf(stderr,
                 "kernel_run: kernel %s is not available on this processor; "
                 "running %s instead\n",
                 separation::kernel_name(kernel),
                 separation::kernel_name(fallback));
    return fallback;
  }
  std::fprintf(stderr, "kernel_run: no kernel named %.*s; running %s instead\n",
               static_cast<int>(name.size()), name.data(),
               separation::kernel_name(fallback));
  return fallback;
}

}  // namespace

// Runs as the converters' entry points do, with the kernel and the variant
// from the command line.
int main(int argc, char** argv) {
  if (!base::start_program()) return 1;
  using namespace separation;
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) return list_kernels();
  if (argc < 3) return base::usage_error(kProgram, "no kernel and variant");
  if (std::strcmp(argv[2], "plain") != 0 &&
      std::strcmp(argv[2], "dithered") != 0) {
    return base::usage_error(kProgram,
                             std::string("unknown variant: ") + argv[2]);
  }
  const Variant variant =
      std::strcmp(argv[2], "plain") == 0 ? Variant::plain : Variant::dithered;
  // The variant's word stands where a converter's own name would.
  return converter_main(variant, kernel_to_run(argv[1]), argc - 2, argv + 2);
}
