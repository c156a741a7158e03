// Binary PPM: a text header, then three bytes a pixel, row after row.
//
// Eight pixels are made at once, from a byte of each plane: a table gives
// the byte's 24 bytes of RGB with every channel of a set pixel at 255, and
// masks keep each plane's channel, so that the three planes' shares are
// ORed together a word at a time. A device's colors do not add so: there
// each plane's byte spreads its bits into the 3-bit codes of the eight
// pixels, and a table of every four codes' twelve bytes gives the RGB.
// Whole rows are gathered into 1 MiB blocks and each is handed to the
// output whole.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "image_writer.h"

namespace view {

namespace {

// The size of the converters' writes: a file system spends less time on
// each byte of a large write (on ext4 the kernel's time for a 48 MiB
// picture was 1.67 times as long in 64 KiB writes, 1.25 times in 256 KiB
// ones).
constexpr std::size_t kBlockBytes = 1 << 20;

using Rgb24 = std::array<std::uint8_t, 24>;  // eight pixels of RGB

constexpr std::array<Rgb24, 256> make_spread() {
  std::array<Rgb24, 256> spread{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    for (unsigned pixel = 0; pixel < 8; ++pixel) {
      if ((bits >> (7 - pixel)) & 1) {
        for (unsigned c = 0; c < 3; ++c) spread[bits][3 * pixel + c] = 255;
      }
    }
  }
  return spread;
}
constexpr auto kSpread = make_spread();

// Red, green and blue's places among eight pixels of RGB.
constexpr std::array<Rgb24, 3> make_channels() {
  std::array<Rgb24, 3> channels{};
  for (unsigned c = 0; c < 3; ++c) {
    for (unsigned pixel = 0; pixel < 8; ++pixel) {
      channels[c][3 * pixel + c] = 255;
    }
  }
  return channels;
}
constexpr auto kChannels = make_channels();

// Byte by byte the same in any byte order, as every word is only ANDed and
// ORed.
std::uint64_t word(const Rgb24& bytes, std::size_t k) {
  std::uint64_t w;
  std::memcpy(&w, bytes.data() + 8 * k, sizeof w);
  return w;
}

// Bit k of a plane byte, pixel 7 - k of its eight, at bit `shift` of that
// pixel's three in 24.
constexpr std::array<std::uint32_t, 256> make_code_spread(unsigned shift) {
  std::array<std::uint32_t, 256> spread{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    for (unsigned pixel = 0; pixel < 8; ++pixel) {
      if ((bits >> (7 - pixel)) & 1) spread[bits] |= 1u << (3 * pixel + shift);
    }
  }
  return spread;
}
constexpr auto kRedCodes = make_code_spread(1);    // base::kRedBit
constexpr auto kGreenCodes = make_code_spread(2);  // base::kGreenBit
constexpr auto kBlueCodes = make_code_spread(0);   // base::kBlueBit

using FourPixels = std::array<std::uint8_t, 12>;

// [four codes, the first in the low bits] their RGB.
std::vector<FourPixels> four_pixel_colors(const DeviceColors& device) {
  std::vector<FourPixels> table(1 << 12);
  for (unsigned codes = 0; codes < table.size(); ++codes) {
    for (unsigned pixel = 0; pixel < 4; ++pixel) {
      const base::Rgb& c = device[(codes >> (3 * pixel)) & 7];
      table[codes][3 * pixel] = c.r;
      table[codes][3 * pixel + 1] = c.g;
      table[codes][3 * pixel + 2] = c.b;
    }
  }
  return table;
}

class PpmWriter : public ImageWriter {
 public:
  PpmWriter(Output& output, std::uint32_t width,
            const std::optional<DeviceColors>& device)
      : output_(output), width_(width), row_bytes_(3 * std::size_t{width}) {
    if (device) device_pixels_ = four_pixel_colors(*device);
    // Whole rows a block, and at least one; a row's last eight pixels are
    // made whole, past its end.
    block_.resize(std::max(kBlockBytes / row_bytes_, std::size_t{1}) *
                      row_bytes_ +
                  sizeof(Rgb24));
  }

  base::Status begin(std::uint32_t height) override {
    const std::string header = "P6\n" + std::to_string(width_) + " " +
                               std::to_string(height) + "\n255\n";
    return output_.write(std::span(
        reinterpret_cast<const std::uint8_t*>(header.data()), header.size()));
  }

  base::Status write_row(const PlaneRow& row) override {
    assert(row.width == width_);
    if (used_ + row_bytes_ + sizeof(Rgb24) > block_.size()) {
      if (base::Status s = flush(); !s.is_ok()) return s;
    }
    if (!device_pixels_.empty()) {
      write_device_row(row);
      return base::Status::ok();
    }
    // Locals, since the block's bytes may alias any member.
    std::uint8_t* out = block_.data() + used_;
    const std::uint8_t* red = row.planes[0];
    const std::uint8_t* green = row.planes[1];
    const std::uint8_t* blue = row.planes[2];
    const std::size_t groups = (width_ + 7) / 8;
    std::array<std::array<std::uint64_t, 3>, 3> masks;
    for (std::size_t c = 0; c < 3; ++c) {
      for (std::size_t k = 0; k < 3; ++k) masks[c][k] = word(kChannels[c], k);
    }
    for (std::size_t g = 0; g < groups; ++g) {
      // Everything read before anything is stored, which may alias it.
      const Rgb24& r = kSpread[red[g]];
      const Rgb24& gr = kSpread[green[g]];
      const Rgb24& b = kSpread[blue[g]];
      std::uint64_t rgb[3];
      for (std::size_t k = 0; k < 3; ++k) {
        rgb[k] = (word(r, k) & masks[0][k]) | (word(gr, k) & masks[1][k]) |
                 (word(b, k) & masks[2][k]);
      }
      for (std::size_t k = 0; k < 3; ++k) {
        std::memcpy(out + 24 * g + 8 * k, &rgb[k], sizeof rgb[k]);
      }
    }
    used_ += row_bytes_;
    return base::Status::ok();
  }

  base::Status finish() override {
    if (base::Status s = flush(); !s.is_ok()) return s;
    return output_.finish();
  }

 private:
  void write_device_row(const PlaneRow& row) {
    std::uint8_t* out = block_.data() + used_;
    const FourPixels* pixels = device_pixels_.data();
    const std::size_t groups = (width_ + 7) / 8;
    for (std::size_t g = 0; g < groups; ++g) {
      const std::uint32_t codes = kRedCodes[row.planes[0][g]] |
                                  kGreenCodes[row.planes[1][g]] |
                                  kBlueCodes[row.planes[2][g]];
      std::memcpy(out + 24 * g, pixels[codes & 0xFFF].data(),
                  sizeof(FourPixels));
      std::memcpy(out + 24 * g + 12, pixels[codes >> 12].data(),
                  sizeof(FourPixels));
    }
    used_ += row_bytes_;
  }

  base::Status flush() {
    const base::Status s = output_.write(std::span(block_.data(), used_));
    used_ = 0;
    return s;
  }

  Output& output_;
  std::size_t width_;
  std::size_t row_bytes_;
  std::vector<std::uint8_t> block_;
  std::size_t used_ = 0;  // bytes of whole rows waiting in block_
  std::vector<FourPixels> device_pixels_;  // empty: the ideal colors
};

}  // namespace

std::unique_ptr<ImageWriter> make_ppm_writer(
    Output& output, std::uint32_t width,
    const std::optional<DeviceColors>& device) {
  return std::make_unique<PpmWriter>(output, width, device);
}

}  // namespace view
