// sepindex: makes the converters' inputs, FRACTAL.DAT and FRACTAL.gpl, from
// a PNG or PNM picture, and tells its size and number of colors. Its
// options, in POSIX getopt's way; status 0 done, 1 a file failed, 2 a
// usage error.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/exit.h"
#include "indexing/index_picture.h"

namespace {

constexpr const char* kUsage =
    "usage: sepindex [-d DIR] [-n COLORS] [-w WIDTH] IMAGE\n";

// sepdither's checkerboard is laid out for rows of this many pixels.
constexpr std::size_t kCheckerboardWidth = 512;
// As wide as sepview shows.
constexpr std::size_t kMaxWidth = 1000000;

std::optional<std::size_t> parse_number(const char* text, std::size_t most) {
  if (*text < '0' || *text > '9') return std::nullopt;
  char* end;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (*end != '\0' || errno != 0 || value == 0 || value > most) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(value);
}

int index(const indexing::IndexSettings& settings) {
  indexing::IndexSummary summary;
  if (base::Status s = indexing::index_picture(settings, summary);
      !s.is_ok()) {
    return base::exit_status(s);
  }
  std::printf("width %zu, height %zu, %zu colors\n", summary.width,
              summary.height, summary.colors);
  if (summary.width != kCheckerboardWidth) {
    std::fprintf(stderr,
                 "sepindex: note: rows are %zu pixels wide; sepdither's "
                 "checkerboard is made for rows of 512 (-w 512 crops or pads "
                 "them)\n",
                 summary.width);
  }
  if (std::fflush(stdout) != 0) {
    return base::exit_status(
        base::Status::failure("sepindex: can't write standard output\n"));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  indexing::IndexSettings settings;
  int option;
  while ((option = ::getopt(argc, argv, "+hd:n:w:")) != -1) {
    switch (option) {
      case 'h':
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
      case 'd':
        settings.dir = optarg;
        break;
      case 'n':
        if (const auto colors = parse_number(optarg, 256)) {
          settings.max_colors = *colors;
          break;
        }
        std::fprintf(stderr, "sepindex: invalid number of colors: %s\n",
                     optarg);
        return base::usage_error(kUsage);
      case 'w':
        if (const auto width = parse_number(optarg, kMaxWidth)) {
          settings.width = *width;
          break;
        }
        std::fprintf(stderr, "sepindex: invalid width: %s\n", optarg);
        return base::usage_error(kUsage);
      default:  // getopt has said what was wrong
        return base::usage_error(kUsage);
    }
  }
  if (argc - optind != 1) {
    std::fputs(argc == optind ? "sepindex: no picture given\n"
                              : "sepindex: more than one picture given\n",
               stderr);
    return base::usage_error(kUsage);
  }
  settings.image = argv[optind];
  return index(settings);
}
