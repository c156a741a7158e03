// Binary PPM: a text header, then three bytes a pixel, row after row.
//
// Rows are expanded from their codes a byte (two pixels) at a time through
// a table and gathered into blocks, each handed to the output whole.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "view/code_row.h"
#include "view/image_writer.h"

namespace view {

namespace {

// Larger than the output's own buffer, so that a block goes straight to the
// file instead of being copied again.
constexpr std::size_t kBlockBytes = 256 << 10;

// A byte of codes as its two pixels' six RGB bytes, padded to eight so that
// a row is expanded by whole-word copies.
constexpr std::array<std::array<std::uint8_t, 8>, 256> make_pairs() {
  std::array<std::array<std::uint8_t, 8>, 256> pairs{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    const auto first = rgb_of(static_cast<separation::ColorCode>(byte >> 4));
    const auto second = rgb_of(static_cast<separation::ColorCode>(byte & 7));
    for (unsigned c = 0; c < 3; ++c) {
      pairs[byte][c] = first[c];
      pairs[byte][3 + c] = second[c];
    }
  }
  return pairs;
}
constexpr auto kPairs = make_pairs();

class PpmWriter : public ImageWriter {
 public:
  explicit PpmWriter(Output& output) : output_(output) {}

  base::Status begin(std::uint32_t width, std::uint32_t height) override {
    width_ = width;
    row_bytes_ = 3 * std::size_t{width};
    // Whole rows a block, and at least one; the last pair's copy writes two
    // bytes past its row.
    block_.resize(std::max(kBlockBytes / row_bytes_, std::size_t{1}) *
                      row_bytes_ +
                  2);
    const std::string header = "P6\n" + std::to_string(width) + " " +
                               std::to_string(height) + "\n255\n";
    return output_.write(std::span(
        reinterpret_cast<const std::uint8_t*>(header.data()), header.size()));
  }

  base::Status write_row(std::span<const std::uint8_t> codes) override {
    assert(codes.size() == code_row_bytes(width_));
    if (used_ + row_bytes_ + 2 > block_.size()) {
      if (base::Status s = flush(); !s.is_ok()) return s;
    }
    // Locals, since the block's bytes may alias any member.
    std::uint8_t* out = block_.data() + used_;
    const std::size_t pairs = width_ / 2;
    for (std::size_t i = 0; i < pairs; ++i) {
      std::memcpy(out + 6 * i, kPairs[codes[i]].data(), 8);
    }
    if (width_ % 2 != 0) {
      std::memcpy(out + 6 * pairs, kPairs[codes[pairs]].data(), 3);
    }
    used_ += row_bytes_;
    return base::Status::ok();
  }

  base::Status finish() override {
    if (base::Status s = flush(); !s.is_ok()) return s;
    return output_.finish();
  }

 private:
  base::Status flush() {
    const base::Status s = output_.write(std::span(block_.data(), used_));
    used_ = 0;
    return s;
  }

  Output& output_;
  std::size_t width_ = 0;
  std::size_t row_bytes_ = 0;
  std::vector<std::uint8_t> block_;
  std::size_t used_ = 0;  // bytes of whole rows waiting in block_
};

}  // namespace

std::unique_ptr<ImageWriter> make_ppm_writer(Output& output) {
  return std::make_unique<PpmWriter>(output);
}

}  // namespace view
