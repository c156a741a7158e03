#include "view/plane_reader.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <filesystem>

#include "base/planes.h"

namespace view {

namespace {

// The planes are read this much at a time; the output, 24 times as long,
// is what takes the time.
constexpr std::size_t kReadBytes = 64 << 10;

base::Status cant(const char* what, const std::string& name,
                  const base::CallResult& cause) {
  return base::Status::failure(
      "sepview: can't " + std::string(what) + " plane file " + name, cause);
}

// The eight pixels that start at bit 7 - `bit` of bytes[0].
unsigned eight_pixels(const std::uint8_t* bytes, unsigned bit) {
  return ((bytes[0] << bit) | (bytes[1] >> (8 - bit))) & 0xFF;
}

}  // namespace

base::Status PlaneReader::open(const std::string& dir, std::size_t width) {
  assert(width > 0);
  width_ = width;
  // A row touches at most this many bytes: it may start at its first
  // byte's last bit.
  const std::size_t row_span = (7 + width + 7) / 8;
  std::array<std::uint64_t, 3> sizes{};
  for (std::size_t p = 0; p < 3; ++p) {
    names_[p] =
        (std::filesystem::path(dir) / base::kPlanesInRgbOrder[p].name).string();
    // A pipe would hold the open until something wrote to it.
    if (const base::CallResult r =
            files_[p].open_for_reading_without_waiting(names_[p]);
        !r.is_ok()) {
      return cant("open", names_[p], r);
    }
    base::FileType type;
    if (const base::CallResult r = files_[p].identify(identities_[p], type);
        !r.is_ok()) {
      return cant("read", names_[p], r);
    }
    // A folder or a device has a length of its own, which would only be
    // reported as the planes differing in length, and a pipe none.
    if (type != base::FileType::regular) {
      return base::Status::failure("sepview: can't read plane file " +
                                   names_[p] + ": not a regular file\n");
    }
    if (const base::CallResult r = files_[p].size(sizes[p]); !r.is_ok()) {
      return cant("read", names_[p], r);
    }
    // A row may look one byte past its last, whose bits fall past the row.
    windows_[p].resize(std::max(kReadBytes, row_span) + 1);
  }
  for (std::size_t p = 1; p < 3; ++p) {
    if (sizes[p] != sizes[0]) {
      return base::Status::failure("sepview: plane files " + names_[0] +
                                   " and " + names_[p] + " differ in length\n");
    }
  }
  plane_bytes_ = sizes[0];
  for (std::vector<std::uint8_t>& aligned : aligned_) {
    aligned.resize((width + 7) / 8);
  }
  return base::Status::ok();
}

// A plane that ends before the length it had when opened cannot be read:
// it was cut short while sepview read it.
base::Status PlaneReader::fill(std::size_t bytes) {
  if (end_ - start_ >= bytes) return base::Status::ok();
  const std::size_t capacity = windows_[0].size() - 1;
  assert(bytes <= capacity);
  for (std::vector<std::uint8_t>& window : windows_) {
    std::memmove(window.data(), window.data() + start_, end_ - start_);
  }
  end_ -= start_;
  start_ = 0;
  while (end_ < bytes) {
    const std::size_t wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(capacity - end_, plane_bytes_ - bytes_read_));
    if (wanted == 0) {  // past the planes' end every pixel is black
      for (std::vector<std::uint8_t>& window : windows_) {
        std::fill(window.begin() + end_, window.begin() + bytes, 0);
      }
      end_ = bytes;
      break;
    }
    for (std::size_t p = 0; p < 3; ++p) {
      std::size_t got;
      if (const base::CallResult r = files_[p].read_full(
              std::span(windows_[p]).subspan(end_, wanted), got);
          !r.is_ok()) {
        return cant("read", names_[p], r);
      }
      if (got != wanted) {
        return base::Status::failure("sepview: can't read plane file " +
                                     names_[p] + ": cut short while read\n");
      }
    }
    bytes_read_ += wanted;
    end_ += wanted;
  }
  return base::Status::ok();
}

base::Status PlaneReader::next_row(PlaneRow& row) {
  if (base::Status s = fill((bit_ + width_ + 7) / 8); !s.is_ok()) return s;
  row.width = width_;
  for (std::size_t p = 0; p < 3; ++p) {
    const std::uint8_t* bytes = windows_[p].data() + start_;
    if (bit_ == 0) {
      row.planes[p] = bytes;
      continue;
    }
    // Locals, since the bytes stored may alias any member.
    std::uint8_t* aligned = aligned_[p].data();
    const std::size_t count = aligned_[p].size();
    const unsigned bit = bit_;
    for (std::size_t i = 0; i < count; ++i) {
      aligned[i] = static_cast<std::uint8_t>(eight_pixels(bytes + i, bit));
    }
    row.planes[p] = aligned;
  }
  start_ += (bit_ + width_) / 8;
  bit_ = static_cast<unsigned>((bit_ + width_) % 8);
  return base::Status::ok();
}

}  // namespace view
