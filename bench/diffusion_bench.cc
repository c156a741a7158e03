// sepindex -e's diffusion and refinement alone, in memory: nanoseconds a
// pixel on a photograph-like picture (smooth ramps of color under noise),
// 512 wide as -s 512 makes it and 2048 wide, onto the corners and onto a
// device's colors; the refinement per pass, on one thread and on the
// machine's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "dither/diffusion.h"
#include "dither/plane_device.h"
#include "dither/refinement.h"
#include "plane_devices.h"

namespace {

indexing::Picture photo_like(std::size_t width, std::size_t height) {
  std::mt19937 random(7);
  indexing::Picture picture;
  picture.width = width;
  picture.height = height;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const auto noise = [&] { return static_cast<int>(random() % 33) - 16; };
      const auto clamp = [](int v) {
        return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
      };
      picture.rgb.push_back(clamp(int(x * 255 / width) + noise()));
      picture.rgb.push_back(clamp(int(y * 255 / height) + noise()));
      picture.rgb.push_back(clamp(int((x + 2 * y) * 255 / (width + 2 * height)) + noise()));
    }
  }
  return picture;
}

void per_pixel(benchmark::State& state, std::size_t pixels) {
  // Seconds a pixel, printed with a prefix: "12.3n" is 12.3 ns.
  state.counters["per_pixel"] = benchmark::Counter(
      double(state.iterations()) * double(pixels),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Diffuse(benchmark::State& state) {
  const auto width = static_cast<std::size_t>(state.range(0));
  const indexing::Picture picture = photo_like(width, width * 3 / 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(indexing::diffuse_onto_planes(picture));
  }
  per_pixel(state, picture.width * picture.height);
}
BENCHMARK(BM_Diffuse)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

// Onto a device's colors (an LED panel's, whose light adds), the light
// wanted the sRGB curve's: the choice's table is built for each picture.
void BM_DiffuseOnADevice(benchmark::State& state) {
  const auto width = static_cast<std::size_t>(state.range(0));
  const indexing::Picture picture = photo_like(width, width * 3 / 4);
  const indexing::PlaneDevice device = tests::led_panel();
  for (auto _ : state) {
    benchmark::DoNotOptimize(indexing::diffuse_onto_planes(picture, device));
  }
  per_pixel(state, picture.width * picture.height);
}
BENCHMARK(BM_DiffuseOnADevice)->Arg(512)->Arg(2048)
    ->Unit(benchmark::kMillisecond);

// Two passes, with the setup they need; the diffusion before them is not
// timed.
void BM_RefineTwoPasses(benchmark::State& state) {
  const indexing::Picture picture = photo_like(512, 384);
  const indexing::IndexedColors diffused = indexing::diffuse_onto_planes(picture);
  const auto threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    indexing::IndexedColors colors = diffused;
    state.ResumeTiming();
    if (threads == 0) {
      indexing::refine_by_swaps(picture, colors, 2);
    } else {
      indexing::refine_by_swaps(picture, colors, 2, threads);
    }
    benchmark::DoNotOptimize(colors.indices.data());
  }
  per_pixel(state, picture.width * picture.height);
}
// 1 thread, and 0: as many as sepindex takes.
BENCHMARK(BM_RefineTwoPasses)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
