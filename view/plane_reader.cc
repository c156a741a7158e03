#include "plane_reader.h"

#include <filesystem>

#include "base/planes.h"

namespace view {

namespace {

constexpr std::size_t kBufferBytes = 64 << 10;

base::Status cant(const char* what, const std::string& name) {
  return base::Status::failure("sepview: can't " + std::string(what) +
                               " plane file " + name + "\n");
}

}  // namespace

base::Status PlaneReader::open(const std::string& dir) {
  std::array<std::uint64_t, 3> sizes{};
  for (std::size_t p = 0; p < 3; ++p) {
    names_[p] =
        (std::filesystem::path(dir) / base::kPlanesInRgbOrder[p].name).string();
    files_[p] = base::File::open_for_reading(names_[p]);
    if (!files_[p].is_open()) return cant("open", names_[p]);
    if (!files_[p].size(sizes[p]) || !files_[p].identify(identities_[p])) {
      return cant("read", names_[p]);
    }
    buffers_[p].resize(kBufferBytes);
  }
  for (std::size_t p = 1; p < 3; ++p) {
    if (sizes[p] != sizes[0]) {
      return base::Status::failure("sepview: plane files " + names_[0] +
                                   " and " + names_[p] + " differ in length\n");
    }
  }
  plane_bytes_ = sizes[0];
  return base::Status::ok();
}

// A plane that ends before the length it had when opened cannot be read.
base::Status PlaneReader::next_byte(std::size_t p, std::uint8_t& byte) {
  if (used_[p] == filled_[p]) {
    bool ok;
    filled_[p] = files_[p].read_full(buffers_[p], ok);
    used_[p] = 0;
    if (!ok || filled_[p] == 0) return cant("read", names_[p]);
  }
  byte = buffers_[p][used_[p]++];
  return base::Status::ok();
}

base::Status PlaneReader::next_row(std::span<std::uint8_t> rgb) {
  for (std::size_t pixel = 0; pixel < rgb.size() / 3; ++pixel) {
    if (bit_ == 8) {
      const bool inside = bytes_taken_ < plane_bytes_;
      for (std::size_t p = 0; p < 3; ++p) {
        current_[p] = 0;  // past the planes' end every pixel is black
        if (!inside) continue;
        if (base::Status s = next_byte(p, current_[p]); !s.is_ok()) return s;
      }
      bytes_taken_ += inside;
      bit_ = 7;
    }
    for (std::size_t p = 0; p < 3; ++p) {
      rgb[3 * pixel + p] = (current_[p] >> bit_) & 1 ? 255 : 0;
    }
    bit_ = bit_ == 0 ? 8 : bit_ - 1;
  }
  return base::Status::ok();
}

}  // namespace view
