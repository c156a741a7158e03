#include "view/view.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "base/file.h"
#include "image_writer.h"
#include "output.h"
#include "view/plane_reader.h"

namespace view {

namespace {

// ".png" in any case: "x.PNG" is as much a PNG as "x.png".
bool ends_with_png(const std::string& name) {
  if (name.size() < 4) return false;
  std::string extension = name.substr(name.size() - 4);
  for (char& c : extension) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return extension == ".png";
}

// A binary picture on a terminal is noise that can upset the terminal, so
// it is refused, as gzip refuses compressed data; a file named by -o, or a
// redirected standard output, is written whatever the terminal is.
base::Status check_output_is_not_a_terminal(const std::string& output) {
  if (!output.empty() || ::isatty(STDOUT_FILENO) == 0) {
    return base::Status::ok();
  }
  return base::Status::failure(
      "sepview: won't write a picture to a terminal; give -o FILE or "
      "redirect standard output\n");
}

// The file the picture would go to: standard output, or the one that
// `output` names; ENOENT when there is none yet.
base::CallResult identify_output(const std::string& output,
                                 base::FileIdentity& target) {
  if (!output.empty()) return base::identify_existing(output, target);
  return base::identify_descriptor(STDOUT_FILENO, target);
}

// Writing a plane file while it is being read would destroy it, and so
// would renaming the picture over one.
base::Status check_output_is_not_a_plane(const std::string& output,
                                         const PlaneReader& planes) {
  base::FileIdentity target;
  const base::CallResult found = identify_output(output, target);
  if (found.error() == ENOENT) return base::Status::ok();
  if (!found.is_ok()) return cant_write(output, found);
  for (const base::FileIdentity& plane : planes.identities()) {
    if (plane == target) {
      return base::Status::failure("sepview: " +
                                   (output.empty()
                                        ? std::string("standard output")
                                        : "output " + output) +
                                   " is also a plane file\n");
    }
  }
  return base::Status::ok();
}

}  // namespace

base::Status view_planes(const ViewSettings& settings) {
  if (base::Status s = check_output_is_not_a_terminal(settings.output);
      !s.is_ok()) {
    return s;
  }
  PlaneReader planes;
  if (base::Status s = planes.open(settings.dir, settings.width); !s.is_ok()) {
    return s;
  }
  if (planes.pixels() == 0) {
    return base::Status::failure("sepview: the plane files in " + settings.dir +
                                 " are empty\n");
  }
  const std::uint64_t rows_held =
      (planes.pixels() + settings.width - 1) / settings.width;
  if (settings.height > rows_held) {
    return base::Status::failure("sepview: the plane files in " + settings.dir +
                                 " end before row " +
                                 std::to_string(settings.height) + "\n");
  }
  const std::uint64_t height =
      settings.height != 0 ? settings.height : rows_held;
  if (height > kMaxHeight) {
    return base::Status::failure(
        "sepview: a picture " + std::to_string(height) +
        " rows tall is too tall; give a larger width\n");
  }
  if (base::Status s = check_output_is_not_a_plane(settings.output, planes);
      !s.is_ok()) {
    return s;
  }
  Output output;
  std::unique_ptr<ImageWriter> writer;
  if (ends_with_png(settings.output)) {
    writer = make_png_writer(
        output, static_cast<std::uint32_t>(settings.width), settings.device);
    if (writer == nullptr) {
      return base::Status::failure(
          "sepview: this sepview was built without "
          "PNG support; can't write " +
          settings.output + "\n");
    }
  } else {
    writer = make_ppm_writer(
        output, static_cast<std::uint32_t>(settings.width), settings.device);
  }
  // The reader and the writers took their memory when they were made,
  // before the output is begun: memory that runs out leaves no temporary
  // and no part of a picture.
  if (base::Status s = output.open(settings.output); !s.is_ok()) return s;
  if (base::Status s = writer->begin(static_cast<std::uint32_t>(height));
      !s.is_ok()) {
    return s;
  }
  for (std::uint64_t y = 0; y < height; ++y) {
    PlaneRow row;
    if (base::Status s = planes.next_row(row); !s.is_ok()) return s;
    if (base::Status s = writer->write_row(row); !s.is_ok()) return s;
  }
  return writer->finish();
}

}  // namespace view
