// The ways the per-pixel work can be done. Every kernel gives the same
// bytes; they differ in speed and in the processors that can run them. A
// run uses one for the whole picture.
#pragma once

#include <array>

namespace separation {

enum class Kernel { scalar, ssse3, avx2, avx512, neon };

// Every kernel, the least preferred first. No processor has both NEON and
// an x86 kernel, so NEON's place among those does not matter.
inline constexpr std::array<Kernel, 5> kKernels = {
    Kernel::scalar, Kernel::ssse3, Kernel::avx2, Kernel::avx512, Kernel::neon};

// The kernel's name in lower case, as "scalar".
const char* kernel_name(Kernel kernel);

// Whether this build and this processor can run `kernel`. The scalar
// kernel runs everywhere.
bool kernel_available(Kernel kernel);

// The most preferred kernel available.
Kernel best_kernel();

}  // namespace separation
