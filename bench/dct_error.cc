// How far sepindex's scaling of a JPEG through libjpeg's half-size DCT is
// from the exact one: each picture decoded whole and scaled to WIDTH in
// linear light, and decoded with WIDTH to scale to (at half size where it
// is wide enough), compared pixel by pixel in CIELAB. Prints, per picture,
// whether it was halved, and the mean and largest Delta E 1976.
//
//   dct_error WIDTH FILE.jpg...
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/cielab.h"
#include "indexing/input.h"
#include "readers/picture_decoder.h"
#include "resample/scaling.h"

namespace {

base::Lab lab_of(const std::uint8_t* c) {
  return base::cielab(
      base::channel_linear_light(c[0]), base::channel_linear_light(c[1]),
      base::channel_linear_light(c[2]), [](double t) { return std::cbrt(t); });
}

bool compare(const std::string& name, std::size_t width) {
  std::vector<std::uint8_t> bytes;
  indexing::Picture exact, scaled;
  base::Status s = indexing::read_input(name, name, bytes);
  if (s.is_ok()) s = indexing::decode_picture(bytes, name, 0, exact);
  const std::size_t full_width = exact.width;
  if (s.is_ok()) s = indexing::scale_to_width(exact, width, name);
  if (s.is_ok()) s = indexing::decode_picture(bytes, name, width, scaled);
  if (!s.is_ok()) {
    std::fputs(s.line().c_str(), stderr);
    return false;
  }
  if (exact.indexed() || scaled.rgb.size() != exact.rgb.size()) {
    std::fprintf(stderr, "%s: not an RGB picture scaled alike\n", name.c_str());
    return false;
  }
  double sum = 0, largest = 0;
  for (std::size_t i = 0; i < exact.rgb.size(); i += 3) {
    const base::Lab a = lab_of(&exact.rgb[i]), b = lab_of(&scaled.rgb[i]);
    const double d = std::hypot(a.l - b.l, a.a - b.a, a.b - b.b);
    sum += d;
    largest = std::max(largest, d);
  }
  std::printf("%-28s %5zu to %4zu  %s  mean %.3f  max %.2f\n", name.c_str(),
              full_width, width,
              exact.rgb == scaled.rgb ? "same   " : "differs",
              sum / double(exact.rgb.size() / 3), largest);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: dct_error WIDTH FILE.jpg...\n", stderr);
    return 2;
  }
  const std::size_t width = std::strtoul(argv[1], nullptr, 10);
  if (width == 0) return 2;
  bool all = true;
  for (int i = 2; i < argc; ++i) all = compare(argv[i], width) && all;
  return all ? 0 : 1;
}
