// The plane kernels alone, in memory: picture bytes per second for each
// kernel and variant, on random pixels and a random full colormap.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "separation/plane_packer.h"

namespace {

using separation::Kernel;
using separation::Variant;

void BM_Pack(benchmark::State& state, Kernel kernel, Variant variant) {
  // Returning right after the skip keeps the timing loop from running and an unavailable kernel
  // from being handed to the packer.
  if (!separation::kernel_available(kernel)) {
    state.SkipWithError("kernel not available on this machine");
    return;
  }
  // The fixed seed gives every kernel and variant the same picture, so their speeds are compared
  // on equal input.
  std::mt19937 random(1);
  separation::Colormap colormap(variant);
  for (std::uint8_t& b : colormap.bytes())
    b = static_cast<std::uint8_t>(random());
  const std::size_t pixels = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> picture(pixels);
  for (std::uint8_t& p : picture) p = static_cast<std::uint8_t>(random());
  // Each plane gets one byte for every 8 pixels: 262144 pixels make 32768 bytes. The division
  // drops a remainder, so the registered size must stay a multiple of 8.
  std::vector<std::uint8_t> red(pixels / 8), green(pixels / 8),
      blue(pixels / 8);
  const separation::PlanePacker packer(colormap, kernel);
  std::uint64_t before = 0;
  for (auto _ : state) {
    packer.pack(before, picture, {.red = red, .green = green, .blue = blue});
    benchmark::DoNotOptimize(red.data());
    benchmark::DoNotOptimize(blue.data());
    benchmark::DoNotOptimize(green.data());
    // Each call is told how many pixels went before it, as if one long picture were packed block
    // by block: 0, 262144, 524288.
    before += pixels;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(pixels));
}

// One benchmark per kernel and variant, named as kernel_variant.
const bool registered = [] {
  // This runs during static initialization, so the benchmarks are registered before main looks for
  // them.
  for (const Kernel kernel : separation::kKernels) {
    for (const auto& [variant, name] :
         {std::pair{Variant::plain, "plain"},
          std::pair{Variant::dithered, "dithered"}}) {
      benchmark::RegisterBenchmark(
          (std::string("BM_Pack/") + separation::kernel_name(kernel) + "_" +
           name)
              .c_str(),
          BM_Pack, kernel, variant)
          ->Arg(256 << 10);
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
