// Reads the three plane files of a folder side by side and gives the
// picture one row at a time (view/plane_row.h), so memory depends on the
// width and never on the picture.
//
// Pixel k is bit 7 - k % 8 of byte k / 8 of each plane; a pixel past the
// end of the planes is black.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/status.h"
#include "view/plane_row.h"

namespace view {

class PlaneReader {
 public:
  // Opens the planes of `dir` and checks that they have one length; rows
  // will be `width` pixels wide.
  base::Status open(const std::string& dir, std::size_t width);

  // File names, and the files they were when opened, in the order red,
  // green, blue.
  const std::array<std::string, 3>& names() const { return names_; }
  const std::array<base::FileIdentity, 3>& identities() const {
    return identities_;
  }
  std::uint64_t pixels() const { return 8 * plane_bytes_; }

  // Sets `row` to the next row, whose bytes stay valid until the next call.
  base::Status next_row(PlaneRow& row);

 private:
  // Makes sure the window holds `bytes` plane bytes from its start, reading
  // more where the planes have them and zeros past their end.
  base::Status fill(std::size_t bytes);

  std::array<std::string, 3> names_;
  std::array<base::FileIdentity, 3> identities_{};
  std::array<base::File, 3> files_;
  std::size_t width_ = 0;
  std::uint64_t plane_bytes_ = 0;
  std::uint64_t bytes_read_ = 0;  // from each plane
  // The plane bytes read and not yet passed, the same span of each plane:
  // windows_[p][start_, end_), the next row starting at bit 7 - bit_ of
  // byte start_. One byte past the window's capacity is always 0, so a row
  // may look one byte beyond its last.
  std::array<std::vector<std::uint8_t>, 3> windows_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  unsigned bit_ = 0;
  // A row that starts inside a byte, its bits moved to the bytes' start.
  std::array<std::vector<std::uint8_t>, 3> aligned_;
};

}  // namespace view
