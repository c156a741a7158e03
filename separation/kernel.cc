#include "separation/kernel.h"

#include "kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#endif
#if SEP_NEON_KERNEL && defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace separation {

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Whether the processor has AVX-512 F, BW and VBMI and GFNI, and the
// operating system saves the opmask registers and all 32 ZMM registers
// whole (XCR0: SSE, AVX, opmask, ZMM upper halves, ZMM 16 to 31) on a
// context switch; without that a program must not touch them.
bool avx512_usable() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE)) {
    return false;
  }
  unsigned xcr0_low, xcr0_high;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  constexpr unsigned kSavedState = 1u << 1 | 1u << 2 | 1u << 5 | 1u << 6 |
                                   1u << 7;
  if ((xcr0_low & kSavedState) != kSavedState) return false;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  return (ebx & bit_AVX512F) && (ebx & bit_AVX512BW) &&
         (ecx & bit_AVX512VBMI) && (ecx & bit_GFNI);
}
#endif

}  // namespace

const char* kernel_name(Kernel kernel) {
  switch (kernel) {
    case Kernel::scalar:
      return "scalar";
    case Kernel::ssse3:
      return "ssse3";
    case Kernel::avx2:
      return "avx2";
    case Kernel::avx512:
      return "avx512";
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
    case Kernel::avx512:
      return avx512_usable();
#else
    case Kernel::ssse3:
    case Kernel::avx2:
    case Kernel::avx512:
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
