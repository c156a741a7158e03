// sepmap: makes the COLORMAP of sepplain and the BIGCOLOR of sepdither from
// a palette, choosing plane colors by perceptual nearness. Its options, by
// the companions' conventions (base/options.h); status 0 done, 1 a file
// failed, 2 a usage error.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/exit.h"
#include "base/input_file.h"
#include "base/options.h"
#include "base/program_start.h"
#include "mapping/colormap_files.h"
#include "mapping/device.h"
#include "mapping/palette.h"

namespace {

constexpr base::Program kProgram = {
    "sepmap", "usage: sepmap [-d DIR] [-D DEVICE] PALETTE\n",
    "Makes COLORMAP for sepplain and BIGCOLOR for sepdither from PALETTE, a\n"
    "GIMP, JASC-PAL, Paint.NET, Adobe or plain text palette; - is standard\n"
    "input.\n"
    "  -d DIR     the folder to write them in (default: the current one)\n"
    "  -D DEVICE  the device's eight colors as it shows them, a palette in\n"
    "             code order (default: the ideal plane colors)\n"};

// A palette of 1 to 255 colors leaves the indices after its last at code
// 0. Every picture of few colors has such a palette, so this informs and
// does not warn, and says nothing of a palette sepindex wrote, which has
// a color for every index of its picture.
std::string short_palette_note(const std::string& palette, std::size_t count) {
  const std::string n = std::to_string(count);
  return "sepmap: note: " + palette + " has " + n +
         (count == 1 ? " color; " : " colors; ") +
         (count == 255 ? "index 255 gets" : "indices " + n + " to 255 get") +
         " code 0\n";
}

base::Status make_colormaps(const std::string& palette, const std::string& dir,
                            const std::optional<std::string>& device_file) {
  std::optional<mapping::Device> device;
  if (device_file) {
    if (base::Status s = mapping::read_device(*device_file, "sepmap", device);
        !s.is_ok()) {
      return s;
    }
  }
  mapping::Palette read;
  if (base::Status s = mapping::read_palette(palette, read); !s.is_ok()) {
    return s;
  }
  if (read.colors.size() < mapping::kMaxColors && !read.from_sepindex) {
    std::fputs(
        short_palette_note(base::input_label(palette), read.colors.size())
            .c_str(),
        stderr);
  }
  // sepindex -e's codes are already chosen for the device.
  const bool named = mapping::names_the_codes(read);
  return mapping::write_colormaps(dir, read.colors,
                                 device && !named ? &*device : nullptr);
}

// The program once it has started (base/program_start.h).
int run(int argc, char** argv) {
  std::string dir = ".";
  std::optional<std::string> device;
  const base::ParsedOptions options = base::parse_options(
      kProgram, "d:D:", argc, argv,
      [&](char letter, const char* argument) -> std::optional<std::string> {
        if (letter == 'd') {
          dir = argument;
        } else {
          device = argument;
        }
        return std::nullopt;
      });
  if (options.exit_status) return *options.exit_status;
  if (options.operands.size() != 1) {
    return base::usage_error(kProgram, options.operands.empty()
                                           ? "no palette given"
                                           : "more than one palette given");
  }
  if (device == "-" && options.operands[0] == "-") {
    return base::usage_error(kProgram,
                             "DEVICE and PALETTE can't both be standard input");
  }
  return base::exit_status(make_colormaps(options.operands[0], dir, device));
}

}  // namespace

int main(int argc, char** argv) {
  if (!base::start_program()) return 1;
  return base::exit_status_within_memory(
      [&] { return run(argc, argv); },
      [] { std::fputs("sepmap: not enough memory\n", stderr); });
}
