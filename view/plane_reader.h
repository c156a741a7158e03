// Reads the three plane files of a folder side by side, one row of pixels
// at a time, so memory depends on the width and never on the picture.
//
// Pixel k is bit 7 - k % 8 of byte k / 8 of each plane; a pixel past the
// end of the planes is black.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/status.h"

namespace view {

class PlaneReader {
 public:
  // Opens the planes and checks that they have one length.
  base::Status open(const std::string& dir);

  // File names, and the files they were when opened, in the order red,
  // green, blue.
  const std::array<std::string, 3>& names() const { return names_; }
  const std::array<base::FileIdentity, 3>& identities() const {
    return identities_;
  }
  std::uint64_t pixels() const { return 8 * plane_bytes_; }

  // Fills `rgb` (3 bytes a pixel) with the next rgb.size() / 3 pixels.
  base::Status next_row(std::span<std::uint8_t> rgb);

 private:
  // The next byte of plane `p` (red, green, blue); a plane that ends before
  // the length it had when opened is a read failure.
  base::Status next_byte(std::size_t p, std::uint8_t& byte);

  std::array<std::string, 3> names_;
  std::array<base::FileIdentity, 3> identities_{};
  std::array<base::File, 3> files_;
  std::array<std::vector<std::uint8_t>, 3> buffers_;
  std::array<std::size_t, 3> filled_{};
  std::array<std::size_t, 3> used_{};
  std::uint64_t plane_bytes_ = 0;
  std::uint64_t bytes_taken_ = 0;  // per plane, whole bytes consumed
  std::array<std::uint8_t, 3> current_{};
  unsigned bit_ = 8;  // next bit of current_, from 7 down; 8: none left
};

}  // namespace view
