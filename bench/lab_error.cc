// The mean CIE 1976 color difference (Delta E, Euclidean in CIELAB) between
// a picture and a version of it with fewer colors, pixel by pixel; both are
// read as sepindex reads pictures. The version is a picture of the same
// size, or sepindex's FRACTAL.DAT with its FRACTAL.gpl.
//
//   lab_error ORIGINAL PICTURE
//   lab_error ORIGINAL FRACTAL.DAT FRACTAL.gpl
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/exit.h"
#include "color/float_lab.h"
#include "picture/picture.h"
#include "picture_files.h"

namespace {

base::Status print_mean_error(int argc, char** argv) {
  indexing::Picture original;
  if (base::Status s = bench::read_rgb(argv[1], original); !s.is_ok()) return s;
  std::vector<std::uint8_t> version;
  if (argc == 3) {
    indexing::Picture picture;
    if (base::Status s = bench::read_rgb(argv[2], picture); !s.is_ok())
      return s;
    version = std::move(picture.rgb);
  } else if (base::Status s = bench::read_indexed(argv[2], argv[3], version);
             !s.is_ok()) {
    return s;
  }
  if (version.size() != original.rgb.size()) {
    return base::Status::failure("lab_error: the pictures differ in size\n");
  }
  double sum = 0;
  for (std::size_t i = 0; i < version.size(); i += 3) {
    const auto lab = [](const std::vector<std::uint8_t>& rgb, std::size_t at) {
      return indexing::to_lab({rgb[at], rgb[at + 1], rgb[at + 2]});
    };
    sum += std::sqrt(double{
        indexing::distance_squared(lab(original.rgb, i), lab(version, i))});
  }
  std::printf("%.4f\n", sum / static_cast<double>(version.size() / 3));
  return base::Status::ok();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fputs(
        "usage: lab_error ORIGINAL PICTURE\n"
        "       lab_error ORIGINAL FRACTAL.DAT FRACTAL.gpl\n",
        stderr);
    return 2;
  }
  return base::exit_status(print_mean_error(argc, argv));
}
