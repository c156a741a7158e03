// sepindex: makes the converters' inputs, FRACTAL.DAT and FRACTAL.gpl, from
// a picture, and tells its size and number of colors. Its
// options, by the companions' conventions (base/options.h); status 0 done,
// 1 a file failed, 2 a usage error.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "base/dither_phase.h"
#include "base/exit.h"
#include "base/file.h"
#include "base/number.h"
#include "base/options.h"
#include "base/program_start.h"
#include "dither/refinement.h"
#include "indexing/index_picture.h"
#include "picture/picture.h"

namespace {

constexpr base::Program kProgram = {
    "sepindex",
    "usage: sepindex [-d DIR] [-e [-r PASSES] [-D DEVICE] | -n COLORS]"
    " [-s WIDTH[xHEIGHT[^]]] [-w WIDTH] IMAGE\n",
    "Makes FRACTAL.DAT, one color index a pixel, and its palette FRACTAL.gpl\n"
    "from IMAGE, a PNG, JPEG, GIF, WebP, TIFF, HEIC, AVIF, JPEG XL, BMP or\n"
    "PNM picture; - is standard input.\n"
    "  -d DIR     the folder to write them in (default: the current one)\n"
    "  -D DEVICE  after -e, the device's eight colors as it shows them, a\n"
    "             palette in code order (default: the ideal plane colors)\n"
    "  -e         diffuse the picture onto the eight plane colors\n"
    "             (default: keep or choose colors)\n"
    "  -n COLORS  at most COLORS colors, 1 to 256 (default 256)\n"
    "  -r PASSES  after -e, PASSES passes, 0 to 8, of moving dots where the\n"
    "             picture looks more like IMAGE (default 0)\n"
    "  -s SIZE    WIDTH: scale the picture to WIDTH pixels wide;\n"
    "             WIDTHxHEIGHT: to fit inside, centred on black;\n"
    "             WIDTHxHEIGHT^: to cover, its middle kept (default: "
    "unscaled)\n"
    "  -w WIDTH   crop or pad the rows to WIDTH pixels (default: as they "
    "are)\n"};

int index_and_report(const indexing::IndexSettings& settings) {
  indexing::IndexSummary summary;
  if (base::Status s = indexing::index_picture(settings, summary); !s.is_ok()) {
    return base::exit_status(s);
  }
  for (const std::string& warning : summary.warnings) {
    std::fputs(warning.c_str(), stderr);
  }
  // The summary first, flushed, then the note that comments on it: under
  // 2>&1 the two come in that order.
  std::printf("width %zu, height %zu, %zu %s\n", summary.width, summary.height,
              summary.colors, summary.colors == 1 ? "color" : "colors");
  if (const base::CallResult r = base::flush_stream(stdout); !r.is_ok()) {
    return base::exit_status(
        base::Status::failure("sepindex: can't write standard output", r));
  }
  // sepdither's checkerboard is laid out for rows of kDitherRow pixels,
  // the 512 of the note; diffused colors map to themselves, with no
  // checkerboard, but sepview still takes rows of 512 unless told the
  // width, and shears any other.
  static_assert(base::kDitherRow == 512);
  if (summary.width != base::kDitherRow) {
    const char* pixels = summary.width == 1 ? "pixel" : "pixels";
    if (settings.scale.height != 0 && !settings.diffuse) {
      // A device's box sets the width: -s 512 and -w would undo it.
      std::fprintf(stderr,
                   "sepindex: note: rows are %zu %s wide; sepdither's "
                   "checkerboard is made for rows of 512 (-e needs none), and "
                   "sepview needs -w %zu to show them\n",
                   summary.width, pixels, summary.width);
    } else if (settings.diffuse) {
      std::fprintf(stderr,
                   "sepindex: note: rows are %zu %s wide; sepview needs -w %zu "
                   "to show them (its default is 512)\n",
                   summary.width, pixels, summary.width);
    } else {
      std::fprintf(stderr,
                   "sepindex: note: rows are %zu %s wide; sepdither's "
                   "checkerboard is made for rows of 512 (-s 512 scales them, "
                   "-w 512 crops or pads them)\n",
                   summary.width, pixels);
    }
  }
  return 0;
}

// 0 to kMaxRefinementPasses, in decimal digits only.
std::optional<int> parse_passes(const char* text) {
  if (text[0] == '0' && text[1] == '\0') return 0;
  if (const auto passes =
          base::parse_positive(text, indexing::kMaxRefinementPasses)) {
    return static_cast<int>(*passes);
  }
  return std::nullopt;
}

// WIDTH, WIDTHxHEIGHT or WIDTHxHEIGHT^, of at most kMaxPixels pixels.
std::optional<indexing::ScaleTarget> parse_scale(const std::string& text) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) {
    const auto width = base::parse_positive(text.c_str(), indexing::kMaxPixels);
    if (!width) return std::nullopt;
    return indexing::ScaleTarget(*width);
  }
  std::string height_text = text.substr(x + 1);
  const bool cover = height_text.ends_with('^');
  if (cover) height_text.pop_back();
  const auto width =
      base::parse_positive(text.substr(0, x).c_str(), indexing::kMaxPixels);
  const auto height =
      base::parse_positive(height_text.c_str(), indexing::kMaxPixels);
  if (!width || !height ||
      std::uint64_t{*width} * *height > indexing::kMaxPixels) {
    return std::nullopt;
  }
  return indexing::ScaleTarget(*width, *height, cover);
}

// The program once it has started (base/program_start.h).
int run(int argc, char** argv) {
  indexing::IndexSettings settings;
  bool colors_given = false, passes_given = false;
  const base::ParsedOptions options = base::parse_options(
      kProgram, "d:D:en:r:s:w:", argc, argv,
      [&](char letter, const char* argument) -> std::optional<std::string> {
        switch (letter) {
          case 'd':
            settings.dir = argument;
            return std::nullopt;
          case 'D':
            settings.device = argument;
            return std::nullopt;
          case 'e':
            settings.diffuse = true;
            return std::nullopt;
          case 'n':
            if (const auto colors = base::parse_positive(argument, 256)) {
              settings.max_colors = *colors;
              colors_given = true;
              return std::nullopt;
            }
            return "invalid number of colors: " + std::string(argument);
          case 'r':
            if (const auto passes = parse_passes(argument)) {
              settings.refinement_passes = *passes;
              passes_given = true;
              return std::nullopt;
            }
            return "invalid number of passes: " + std::string(argument);
          case 's':
            if (const auto scale = parse_scale(argument)) {
              settings.scale = *scale;
              return std::nullopt;
            }
            return (std::strchr(argument, 'x') != nullptr
                        ? "invalid scaled size: "
                        : "invalid scaled width: ") +
                   std::string(argument);
          default:  // 'w'
            if (const auto width =
                    base::parse_positive(argument, indexing::kMaxPixels)) {
              settings.width = *width;
              return std::nullopt;
            }
            return "invalid width: " + std::string(argument);
        }
      });
  if (options.exit_status) return *options.exit_status;
  if (settings.diffuse && colors_given) {
    // -e always makes the eight plane colors.
    return base::usage_error(kProgram, "-e and -n can't be given together");
  }
  if (settings.scale.height != 0 && settings.width != 0) {
    // The box is the size of the rows already.
    return base::usage_error(kProgram,
                             "-s WIDTHxHEIGHT and -w can't be given together");
  }
  if (passes_given && !settings.diffuse) {
    // The passes move the dots of the diffusion.
    return base::usage_error(kProgram, "-r needs -e");
  }
  if (settings.device && !settings.diffuse) {
    // A palette of the picture's own colors is mapped onto the device by
    // sepmap -D.
    return base::usage_error(kProgram, "-D needs -e");
  }
  if (options.operands.size() != 1) {
    return base::usage_error(kProgram, options.operands.empty()
                                           ? "no picture given"
                                           : "more than one picture given");
  }
  settings.image = options.operands[0];
  if (settings.device == "-" && settings.image == "-") {
    return base::usage_error(kProgram,
                             "DEVICE and IMAGE can't both be standard input");
  }
  return index_and_report(settings);
}

}  // namespace

int main(int argc, char** argv) {
  if (!base::start_program()) return 1;
  return base::exit_status_within_memory(
      [&] { return run(argc, argv); },
      // The picture's own memory is "not enough memory for IMAGE", from
      // index_picture; this is the rest.
      [] { std::fputs("sepindex: not enough memory\n", stderr); });
}
