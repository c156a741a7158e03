// sepview: turns RED, GREEN and BLUE back into a picture to look at.
// Its options, by the companions' conventions (base/options.h); status 0
// done, 1 a file failed, 2 a usage error.
#include <cstdio>
#include <optional>
#include <string>

#include "base/exit.h"
#include "base/number.h"
#include "base/options.h"
#include "base/program_start.h"
#include "mapping/device.h"
#include "view/view.h"

namespace {

// The limits and defaults in this text are plain words: the limit enforced is view::kMaxWidth, and
// a default is what view::ViewSettings holds when its option is absent. Change them together.
constexpr base::Program kProgram = {
    "sepview",
    "usage: sepview [-w WIDTH] [-H HEIGHT] [-d DIR] [-D DEVICE] [-o FILE]\n",
    "Turns the plane files RED, GREEN and BLUE back into a picture.\n"
    "  -w WIDTH   the picture's width in pixels, 1 to 1000000 (default 512)\n"
    "  -H HEIGHT  the picture's height in rows (default: every row the\n"
    "             plane files hold)\n"
    "  -d DIR     the folder of the plane files (default: the current one)\n"
    "  -D DEVICE  show each code in the color the device shows, from its\n"
    "             eight colors, a palette in code order (default: the ideal\n"
    "             plane colors)\n"
    "  -o FILE    write FILE, a PNG when its name ends in .png, else a PPM\n"
    "             (default, and -o -: a PPM on standard output)\n"};

// Takes settings by value, so the device's colors can be filled in without touching the caller's
// copy. The device file is read before view_planes starts, so a bad one ends the run with its own
// status and no picture is attempted.
base::Status view_on(view::ViewSettings settings,
                     const std::optional<std::string>& device_file) {
  if (device_file) {
    std::optional<mapping::Device> device;
    if (base::Status s = mapping::read_device(*device_file, "sepview", device);
        !s.is_ok()) {
      return s;
    }
    // Reached only after read_device reported success, which must mean that it filled the
    // optional: it is dereferenced unchecked.
    settings.device = device->shown;
  }
  return view::view_planes(settings);
}

// The program once it has started (base/program_start.h).
int run(int argc, char** argv) {
  view::ViewSettings settings;
  std::optional<std::string> device;
  // A colon after a letter means that the option takes an argument. The handler returns nullopt to
  // accept an option, or the text of the complaint to reject it.
  const base::ParsedOptions options = base::parse_options(
      kProgram, "w:H:d:D:o:", argc, argv,
      [&](char letter, const char* argument) -> std::optional<std::string> {
        switch (letter) {
          case 'w':
            if (const auto width =
                    base::parse_positive(argument, view::kMaxWidth)) {
              settings.width = *width;
              return std::nullopt;
            }
            return "invalid width: " + std::string(argument);
          case 'H':
            if (const auto height =
                    base::parse_positive(argument, view::kMaxHeight)) {
              settings.height = *height;
              return std::nullopt;
            }
            return "invalid height: " + std::string(argument);
          case 'd':
            settings.dir = argument;
            return std::nullopt;
          case 'D':
            // Only the name is kept here. The file is opened in view_on, once the whole command
            // line has proved valid; if -D is repeated, the last one counts.
            device = argument;
            return std::nullopt;
          default:  // 'o'; "-" is standard output, as without -o
            // The std::string makes this a comparison of text; argument == "-" would compare two
            // pointers.
            settings.output = std::string(argument) == "-" ? "" : argument;
            return std::nullopt;
        }
      });
  // Comes before the look at the operands, since a status set here means that parsing has already
  // settled how the program ends.
  if (options.exit_status) return *options.exit_status;
  if (!options.operands.empty()) {
    return base::usage_error(kProgram,
                             "unexpected argument: " + options.operands[0]);
  }
  return base::exit_status(view_on(settings, device));
}

}  // namespace

int main(int argc, char** argv) {
  if (!base::start_program()) return 1;
  // The second function prints a fixed literal and builds no string, because it runs when memory
  // has run out.
  return base::exit_status_within_memory(
      [&] { return run(argc, argv); },
      [] { std::fputs("sepview: not enough memory\n", stderr); });
}
