// sepview's command line and run: planes in, one picture out.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "view/image_writer.h"
#include "view/output.h"
#include "view/plane_reader.h"
#include "view/view.h"

namespace sepview {

namespace {

// Parses the options into a settings record, then makes the whole picture in one pass, and turns
// the outcome into an exit status. The planes are opened and measured first, since the height
// follows from their length and the width. Only when the height and the output name have passed
// their checks is the output opened; then one row at a time goes from the reader to the writer.
// The first failure ends the run, and its message is printed in one place, at the end.
constexpr const char* kUsage = "usage: sepview [-w WIDTH] [-d DIR] [-o FILE]\n";
// libpng's own default limit: wide enough for any plane device, and a
// row buffer that always fits in memory.
constexpr std::size_t kMaxWidth = 1000000;

std::optional<std::size_t> parse_width(const char* text) {
  // strtoull itself would skip leading spaces and take a sign, turning "-1" into a huge number, so
  // the text must start with a digit. This also turns away an empty text.
  if (*text < '0' || *text > '9') return std::nullopt;
  char* end;
  errno = 0;
  const unsigned long long width = std::strtoull(text, &end, 10);
  // Trailing text such as "12x" leaves end short of the terminator, and a number too large for the
  // type shows only in errno, which is why it is cleared before the call.
  if (*end != '\0' || errno != 0 || width == 0 || width > kMaxWidth) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(width);
}

bool ends_with_png(const std::string& name) {
  return name.size() >= 4 && name.ends_with(".png");
}

// Writing a plane file while it is being read would destroy it.
sep::Status check_output_is_not_a_plane(const std::string& output,
                                        const PlaneReader& planes) {
  sep::FileIdentity target;
  if (output.empty() ||
      sep::identify_existing(output, target) != sep::Existence::found) {
    return sep::Status::ok();
  }
  for (const std::string& name : planes.names()) {
    sep::FileIdentity plane;
    if (sep::identify_existing(name, plane) == sep::Existence::found &&
        plane == target) {
      return sep::Status::failure("sepview: output " + output +
                                  " is also a plane file\n");
    }
  }
  return sep::Status::ok();
}

sep::Status view(const ViewSettings& settings) {
  PlaneReader planes;
  if (sep::Status s = planes.open(settings.dir); !s.is_ok()) return s;
  if (planes.pixels() == 0) {
    return sep::Status::failure("sepview: the plane files in " + settings.dir +
                                " are empty\n");
  }
  // Rounds up, so a partly filled last row counts: 1000 pixels at width 512 give 1511 / 512 = 2
  // rows, the last 24 pixels being past the planes' end.
  const std::uint64_t height =
      (planes.pixels() + settings.width - 1) / settings.width;
  // Also keeps the cast of height to 32 bits below from losing anything.
  if (height > std::numeric_limits<std::int32_t>::max()) {
    return sep::Status::failure(
        "sepview: a picture " + std::to_string(height) +
        " rows tall is too tall; give a larger width\n");
  }
  // Must come before the output is opened, while the planes are still untouched.
  if (sep::Status s = check_output_is_not_a_plane(settings.output, planes);
      !s.is_ok()) {
    return s;
  }
  Output output;
  std::unique_ptr<ImageWriter> writer;
  if (ends_with_png(settings.output)) {
    writer = make_png_writer(output);
    if (writer == nullptr) {
      return sep::Status::failure(
          "sepview: this sepview was built without "
          "PNG support; can't write " +
          settings.output + "\n");
    }
  } else {
    writer = make_ppm_writer(output);
  }
  if (sep::Status s = output.open(settings.output); !s.is_ok()) return s;
  if (sep::Status s = writer->begin(static_cast<std::uint32_t>(settings.width),
                                    static_cast<std::uint32_t>(height));
      !s.is_ok()) {
    return s;
  }
  std::vector<std::uint8_t> row(3 * settings.width);
  for (std::uint64_t y = 0; y < height; ++y) {
    if (sep::Status s = planes.next_row(row); !s.is_ok()) return s;
    if (sep::Status s = writer->write_row(row); !s.is_ok()) return s;
  }
  // Reached only when every row was written; the earlier returns leave the picture unfinished.
  return writer->finish();
}

}  // namespace

int view_main(int argc, char** argv) {
  ViewSettings settings;
  int option;
  // The leading + stops parsing at the first argument that is not an option, which is then
  // reported below.
  while ((option = ::getopt(argc, argv, "+hw:d:o:")) != -1) {
    switch (option) {
      case 'h':
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
      case 'w':
        if (const auto width = parse_width(optarg)) {
          settings.width = *width;
          break;
        }
        std::fprintf(stderr, "sepview: invalid width: %s\n", optarg);
        std::fputs(kUsage, stderr);
        return 2;
      case 'd':
        settings.dir = optarg;
        break;
      case 'o':
        settings.output = optarg;
        break;
      default:  // getopt has said what was wrong
        std::fputs(kUsage, stderr);
        return 2;
    }
  }
  if (optind != argc) {
    std::fprintf(stderr, "sepview: unexpected argument: %s\n", argv[optind]);
    std::fputs(kUsage, stderr);
    return 2;
  }
  const sep::Status status = view(settings);
  if (status.is_ok()) return 0;
  std::fputs(status.line().c_str(), stderr);
  return 1;
}

}  // namespace sepview
