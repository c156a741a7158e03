#include "separation/kernel.h"

#include "separation/kernels.h"

#if SEP_NEON_KERNEL && defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace separation {

const char* kernel_name(Kernel kernel) {
  switch (kernel) {
    case Kernel::scalar:
      return "scalar";
    case Kernel::ssse3:
      return "ssse3";
    case Kernel::avx2:
      return "avx2";
    case Kernel::neon:
      return "neon";
  }
  return "unknown";
}

bool kernel_available(Kernel kernel) {
  switch (kernel) {
    case Kernel::scalar:
      return true;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    case Kernel::ssse3:
      return __builtin_cpu_supports("ssse3");
    case Kernel::avx2:
      return __builtin_cpu_supports("avx2");
#else
    case Kernel::ssse3:
    case Kernel::avx2:
      return false;
#endif
#if SEP_NEON_KERNEL && defined(__aarch64__)
    case Kernel::neon:
      return true;
#elif SEP_NEON_KERNEL
    case Kernel::neon:
      // 32-bit ARM processors may lack NEON; Linux says in the hardware
      // capabilities it hands every program.
      return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#else
    case Kernel::neon:
      return false;
#endif
  }
  return false;
}

Kernel best_kernel() {
  Kernel best = Kernel::scalar;
  for (const Kernel kernel : kKernels) {
    if (kernel_available(kernel)) best = kernel;
  }
  return best;
}

}  // namespace separation
