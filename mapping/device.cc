/*
 * Reads a device's eight colors through the palette reader, checks them and builds the range that
 * later color mapping uses. Errors from the palette reader are reworded to begin with the calling
 * program's name.
 */
#include "mapping/device.h"

#include <algorithm>

#include "base/input_file.h"

namespace mapping {

namespace {

// The palette reader's lines begin with sepmap's name; a device is read
// by other programs too.
base::Status as_program(const base::Status& status,
                        const std::string& program) {
  constexpr std::string_view kSepmap = "sepmap: ";
  std::string line = status.line();
  // With program "foo", "sepmap: x has no colors" becomes "foo: x has no colors"; a line with
  // another beginning is kept whole.
  if (line.starts_with(kSepmap)) {
    line.replace(0, kSepmap.size(), program + ": ");
  }
  return base::Status::failure(line);
}

}  // namespace

base::Status read_device(const std::string& name, const std::string& program,
                         std::optional<Device>& device) {
  Palette palette;
  if (base::Status s = read_palette(name, palette); !s.is_ok()) {
    return as_program(s, program);
  }
  const std::string label = base::input_label(name);
  // This check must precede the copy below, which would otherwise overrun the array of eight.
  if (palette.colors.size() != kDeviceColors) {
    return base::Status::failure(
        program + ": " + label + ": a device's palette holds eight colors, not " +
        std::to_string(palette.colors.size()) + "\n");
  }
  std::array<Rgb, kDeviceColors> shown;
  std::copy(palette.colors.begin(), palette.colors.end(), shown.begin());
  std::optional<indexing::DeviceRange> range =
      indexing::DeviceRange::make(shown);
  if (!range) {
    return base::Status::failure(
        program + ": " + label +
        ": its eight colors span no volume (flat or all alike), not a "
        "device's\n");
  }
  // Reached when every check has passed, so a failure leaves the caller's device as it was.
  device.emplace(Device{shown, std::move(*range)});
  return base::Status::ok();
}

}  // namespace mapping
