// The device's range alone, in memory: each picture's pixels brought in by
// bring_in_row on one thread, as sepindex -e -D brings in its rows, from a
// range made anew (nothing remembered: what a run pays) and again from the
// same range (what it remembers); and each distinct color by bring_in,
// nothing remembered. Per pixel and per distinct color.
//
//   device_range_bench DEVICE PICTURE... [--benchmark_... flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/cielab.h"
#include "base/rgb.h"
#include "mapping/device.h"
#include "picture/picture.h"
#include "picture_files.h"

namespace {

// Packs each pixel into one integer so that a set can drop the repeats: red, red, blue gives two
// colors. They come out in the set's own order, not the picture's.
std::vector<base::Rgb> distinct_colors(const std::vector<std::uint8_t>& rgb) {
  std::unordered_set<std::uint32_t> colors;
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    colors.insert(base::packed({rgb[i], rgb[i + 1], rgb[i + 2]}));
  }
  std::vector<base::Rgb> each;
  for (const std::uint32_t c : colors) each.push_back(base::unpacked(c));
  return each;
}

void counters(benchmark::State& state, std::size_t pixels,
              std::size_t colors, std::size_t outside) {
  // A rate divides the count by the elapsed time, and kInvert turns that over into seconds per
  // item: 10 iterations over 1000 pixels in 0.02 s show as 2 microseconds per pixel.
  const auto per = [&](std::size_t n) {
    return benchmark::Counter(double(state.iterations()) * double(n),
                              benchmark::Counter::kIsRate |
                                  benchmark::Counter::kInvert);
  };
  state.counters["per_pixel"] = per(pixels);
  state.counters["per_color"] = per(colors);
  state.counters["colors"] = double(colors);
  state.counters["outside"] = double(outside);
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the --benchmark_ flags out of argv, so it has to run before the arguments are counted
  // and read as a device and pictures.
  benchmark::Initialize(&argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: device_range_bench DEVICE PICTURE...\n");
    return 2;
  }
  std::optional<mapping::Device> device;
  if (const base::Status s =
          mapping::read_device(argv[1], "device_range_bench", device);
      !s.is_ok()) {
    std::fputs(s.line().c_str(), stderr);
    return 1;
  }
  const std::array<base::Rgb, 8> shown = device->shown;
  // Given its full length here and never resized: the benchmarks registered below keep references
  // to its elements and use them only once this loop is over.
  std::vector<indexing::Picture> pictures(static_cast<std::size_t>(argc - 2));
  for (int i = 2; i < argc; ++i) {
    indexing::Picture& picture = pictures[static_cast<std::size_t>(i - 2)];
    if (!bench::read_rgb(argv[i], picture).is_ok()) {
      std::fprintf(stderr, "device_range_bench: can't read %s\n", argv[i]);
      return 1;
    }
    const std::string name = argv[i];
    const std::size_t pixels = picture.rgb.size() / 3;
    const std::vector<base::Rgb> each = distinct_colors(picture.rgb);
    const std::size_t colors = each.size();
    // The distinct colors that K and W alone leave outside the hull.
    std::size_t outside = 0;
    // The ends of the gray line: black of the picture is placed at the first, white at the last.
    const indexing::LinearColor k = device->range.light()[0],
                                w = device->range.light()[7];
    for (const base::Rgb c : each) {
      const double x[3] = {base::channel_linear_light(c.r),
                           base::channel_linear_light(c.g),
                           base::channel_linear_light(c.b)};
      // Each channel is moved linearly between k and w: with k.r 0.1 and w.r 0.7, a linear red of
      // 0.5 lands on 0.4. The negated test adds 1 for a color outside.
      outside += !device->range.contains({k.r + (w.r - k.r) * x[0],
                                          k.g + (w.g - k.g) * x[1],
                                          k.b + (w.b - k.b) * x[2]});
    }
    // This only stores the function, which runs in RunSpecifiedBenchmarks. The picture outlives
    // the loop and is taken by reference; the counts and shown are copied, since the counts are
    // gone by then.
    benchmark::RegisterBenchmark(
        ("BringInNew/" + name).c_str(),
        [&picture, shown, pixels, colors, outside](benchmark::State& state) {
          std::vector<float> light(picture.rgb.size());
          for (auto _ : state) {
            // Made inside the timed loop, so every iteration starts with nothing remembered, and
            // the cost of making the range is part of the time.
            const auto range = indexing::DeviceRange::make(shown);
            range->bring_in_row(picture.rgb.data(), pixels, light.data());
            benchmark::DoNotOptimize(light.data());
          }
          counters(state, pixels, colors, outside);
        })
        ->Unit(benchmark::kMillisecond);
    // The list of colors is copied into the function, as the original ends with this turn of the
    // loop. One iteration brings in each distinct color once, so per_pixel here is that time
    // spread over all the picture's pixels.
    benchmark::RegisterBenchmark(
        ("BringInEachColor/" + name).c_str(),
        [each, shown, pixels, colors, outside](benchmark::State& state) {
          const auto range = indexing::DeviceRange::make(shown);
          for (auto _ : state) {
            for (const base::Rgb c : each) {
              benchmark::DoNotOptimize(range->bring_in(c));
            }
          }
          counters(state, pixels, colors, outside);
        })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        ("BringInAgain/" + name).c_str(),
        [&picture, shown, pixels, colors, outside](benchmark::State& state) {
          std::vector<float> light(picture.rgb.size());
          const auto range = indexing::DeviceRange::make(shown);
          // An untimed first pass, so that already the first timed iteration meets a range that
          // has seen these pixels.
          range->bring_in_row(picture.rgb.data(), pixels, light.data());
          for (auto _ : state) {
            range->bring_in_row(picture.rgb.data(), pixels, light.data());
            benchmark::DoNotOptimize(light.data());
          }
          counters(state, pixels, colors, outside);
        })
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
