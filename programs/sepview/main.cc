// sepview: turns RED, GREEN and BLUE back into a picture to look at.
// Its options, in POSIX getopt's way; status 0 done, 1 a file failed, 2 a
// usage error.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/exit.h"
#include "base/standard_descriptors.h"
#include "view/view.h"

namespace {

constexpr const char* kUsage = "usage: sepview [-w WIDTH] [-d DIR] [-o FILE]\n";

std::optional<std::size_t> parse_width(const char* text) {
  if (*text < '0' || *text > '9') return std::nullopt;
  char* end;
  errno = 0;
  const unsigned long long width = std::strtoull(text, &end, 10);
  if (*end != '\0' || errno != 0 || width == 0 || width > view::kMaxWidth) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(width);
}

}  // namespace

int main(int argc, char** argv) {
  if (!base::hold_standard_descriptors()) return 1;
  view::ViewSettings settings;
  int option;
  while ((option = ::getopt(argc, argv, "+hw:d:o:")) != -1) {
    switch (option) {
      case 'h':
        return base::help(kUsage);
      case 'w':
        if (const auto width = parse_width(optarg)) {
          settings.width = *width;
          break;
        }
        std::fprintf(stderr, "sepview: invalid width: %s\n", optarg);
        return base::usage_error(kUsage);
      case 'd':
        settings.dir = optarg;
        break;
      case 'o':
        settings.output = optarg;
        break;
      default:  // getopt has said what was wrong
        return base::usage_error(kUsage);
    }
  }
  if (optind != argc) {
    std::fprintf(stderr, "sepview: unexpected argument: %s\n", argv[optind]);
    return base::usage_error(kUsage);
  }
  return base::exit_status(view::view_planes(settings));
}
