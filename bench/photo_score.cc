// How like a photograph a picture of its planes looks from a viewing
// distance: the mean CIE 1976 color difference (Delta E, Euclidean in
// CIELAB) between the photograph scaled to the picture's width and the
// picture, both blurred by a Gaussian of sigma 0 (no blur), 1, 2 and 4
// pixels in linear light, the way a display's light adds and the eye
// averages it.
//
// The photograph is scaled here by area averaging in linear light, in
// double precision: its own code, not sepindex's, so that the score does
// not grade sepindex's scaling by itself. The picture may be taller than
// the scaled photograph (sepview fills its last row); rows past it are not
// scored.
//
//   photo_score WIDTH PHOTOGRAPH PICTURE
//   photo_score WIDTH PHOTOGRAPH FRACTAL.DAT FRACTAL.gpl
//
// prints the four means, sigma 0, 1, 2 and 4.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/cielab.h"
#include "base/exit.h"
#include "picture/picture.h"
#include "picture_files.h"

namespace {

// Linear light, three channels a pixel, row by row.
struct Image {
  std::size_t width = 0, height = 0;
  std::vector<double> light;
};

Image linear_image(std::size_t width, std::size_t height,
                   const std::vector<std::uint8_t>& rgb) {
  Image image{width, height, std::vector<double>(rgb.size())};
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    image.light[i] = base::channel_linear_light(rgb[i]);
  }
  return image;
}

// Old pixel i's share of new pixel j when `from` pixels become `to`.
double overlap(std::size_t i, std::size_t j, std::size_t from, std::size_t to) {
  const double begin = double(j) * from / to, end = double(j + 1) * from / to;
  return std::max(0.0,
                  std::min(end, double(i + 1)) - std::max(begin, double(i)));
}

// Each row resampled to `width` by area averaging: a new pixel is the mean
// of the old area it covers, enlarging too (a box, sharper than a smooth
// filter).
Image resample_rows(const Image& in, std::size_t width) {
  Image out{width, in.height, std::vector<double>(3 * width * in.height)};
  const double scale = double(width) / in.width;
  for (std::size_t y = 0; y < in.height; ++y) {
    for (std::size_t j = 0; j < width; ++j) {
      const std::size_t first = std::size_t(double(j) / scale);
      const std::size_t last =
          std::min(in.width - 1, std::size_t(double(j + 1) / scale));
      for (std::size_t i = first; i <= last; ++i) {
        const double w = overlap(i, j, in.width, width) * scale;
        for (int c = 0; c < 3; ++c) {
          out.light[3 * (y * width + j) + c] +=
              w * in.light[3 * (y * in.width + i) + c];
        }
      }
    }
  }
  return out;
}

Image transposed(const Image& in) {
  Image out{in.height, in.width, std::vector<double>(in.light.size())};
  for (std::size_t y = 0; y < in.height; ++y) {
    for (std::size_t x = 0; x < in.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        out.light[3 * (x * in.height + y) + c] =
            in.light[3 * (y * in.width + x) + c];
      }
    }
  }
  return out;
}

Image scaled(const Image& in, std::size_t width, std::size_t height) {
  return transposed(
      resample_rows(transposed(resample_rows(in, width)), height));
}

// Gaussian along rows; the weights are renormalized at the edges, so
// that the border is not darkened.
Image blur_rows(const Image& in, double sigma) {
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> gaussian;
  for (int k = -radius; k <= radius; ++k) {
    gaussian.push_back(std::exp(-k * k / (2 * sigma * sigma)));
  }
  Image out{in.width, in.height, std::vector<double>(in.light.size())};
  const auto w = static_cast<long>(in.width);
  for (std::size_t y = 0; y < in.height; ++y) {
    for (long x = 0; x < w; ++x) {
      double sum[3] = {0, 0, 0}, weight = 0;
      for (int k = -radius; k <= radius; ++k) {
        if (x + k < 0 || x + k >= w) continue;
        const double kw = gaussian[k + radius];
        weight += kw;
        for (int c = 0; c < 3; ++c) {
          sum[c] += kw * in.light[3 * (y * in.width + std::size_t(x + k)) + c];
        }
      }
      for (int c = 0; c < 3; ++c) {
        out.light[3 * (y * in.width + std::size_t(x)) + c] = sum[c] / weight;
      }
    }
  }
  return out;
}

Image blurred(const Image& in, double sigma) {
  if (sigma == 0) return in;
  return transposed(blur_rows(transposed(blur_rows(in, sigma)), sigma));
}

double mean_difference(const Image& a, const Image& b) {
  double sum = 0;
  const auto lab = [](const Image& im, std::size_t i) {
    const auto cbrt = [](double t) { return std::cbrt(t); };
    return base::cielab(im.light[i], im.light[i + 1], im.light[i + 2], cbrt);
  };
  for (std::size_t i = 0; i < a.light.size(); i += 3) {
    const base::Lab x = lab(a, i), y = lab(b, i);
    sum += std::hypot(x.l - y.l, x.a - y.a, x.b - y.b);
  }
  return sum / double(a.light.size() / 3);
}

base::Status print_scores(int argc, char** argv) {
  const std::size_t width = std::stoul(argv[1]);
  indexing::Picture photo;
  if (base::Status s = bench::read_rgb(argv[2], photo); !s.is_ok()) return s;
  const std::size_t height = std::max<std::size_t>(
      1, (2 * photo.height * width + photo.width) / (2 * photo.width));
  const Image reference =
      scaled(linear_image(photo.width, photo.height, photo.rgb), width, height);
  std::vector<std::uint8_t> rgb;
  if (argc == 4) {
    indexing::Picture picture;
    if (base::Status s = bench::read_rgb(argv[3], picture); !s.is_ok())
      return s;
    if (picture.width != width) {
      return base::Status::failure(
          "photo_score: the picture is not WIDTH wide\n");
    }
    rgb = std::move(picture.rgb);
  } else if (base::Status s = bench::read_indexed(argv[3], argv[4], rgb);
             !s.is_ok()) {
    return s;
  }
  if (rgb.size() < 3 * width * height) {
    return base::Status::failure("photo_score: the picture is too short\n");
  }
  rgb.resize(3 * width * height);
  const Image version = linear_image(width, height, rgb);
  for (const double sigma : {0.0, 1.0, 2.0, 4.0}) {
    std::printf(
        "%s%.3f", sigma == 0 ? "" : " ",
        mean_difference(blurred(reference, sigma), blurred(version, sigma)));
  }
  std::printf("\n");
  return base::Status::ok();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fputs(
        "usage: photo_score WIDTH PHOTOGRAPH PICTURE\n"
        "       photo_score WIDTH PHOTOGRAPH FRACTAL.DAT FRACTAL.gpl\n",
        stderr);
    return 2;
  }
  return base::exit_status(print_scores(argc, argv));
}
