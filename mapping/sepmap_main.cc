// sepmap's command line and run: a palette in, COLORMAP and BIGCOLOR out.
//
// Both colormaps are written completely under temporary names in the
// target folder before either is renamed into place, so a failure while
// writing leaves the old files as they were and no half-written one.
#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <span>

#include "mapping/nearest.h"
#include "mapping/palette.h"
#include "mapping/sepmap.h"
#include "separation/file.h"

namespace sepmap {

namespace {

constexpr const char* kUsage = "usage: sepmap [-d DIR] PALETTE\n";

struct Target {
  std::string name;       // DIR/COLORMAP or DIR/BIGCOLOR
  std::string temporary;  // beside it until it is complete
  std::span<const std::uint8_t> bytes;
};

sep::Status cant_write(const Target& target) {
  return sep::Status::failure("sepmap: can't write " + target.name + "\n");
}

sep::Status write_temporary(const Target& target) {
  sep::File file = sep::File::create_new(target.temporary);
  if (!file.is_open()) return cant_write(target);
  if (!file.write_all(target.bytes) || !file.sync() || !file.close()) {
    ::unlink(target.temporary.c_str());
    return cant_write(target);
  }
  return sep::Status::ok();
}

sep::Status write_colormaps(const std::string& dir,
                            const std::vector<Rgb>& colors) {
  const auto plain = plain_colormap(colors);
  const auto dithered = dithered_colormap(colors);
  const auto in_dir = [&](const char* file) {
    return (std::filesystem::path(dir) / file).string();
  };
  const auto temporary = [&](const char* file) {
    std::string name = in_dir(file);
    name.append(".").append(std::to_string(::getpid())).append(".tmp");
    return name;
  };
  // BIGCOLOR goes into place first: a failure between the renames then
  // leaves the COLORMAP that was there.
  const Target targets[] = {
      {in_dir("BIGCOLOR"), temporary(".BIGCOLOR"), dithered},
      {in_dir("COLORMAP"), temporary(".COLORMAP"), plain},
  };
  for (std::size_t i = 0; i < std::size(targets); ++i) {
    if (sep::Status s = write_temporary(targets[i]); !s.is_ok()) {
      for (std::size_t j = 0; j < i; ++j)
        ::unlink(targets[j].temporary.c_str());
      return s;
    }
  }
  for (std::size_t i = 0; i < std::size(targets); ++i) {
    if (::rename(targets[i].temporary.c_str(), targets[i].name.c_str()) != 0) {
      for (std::size_t j = i; j < std::size(targets); ++j) {
        ::unlink(targets[j].temporary.c_str());
      }
      return cant_write(targets[i]);
    }
  }
  return sep::Status::ok();
}

}  // namespace

int sepmap_main(int argc, char** argv) {
  std::string dir = ".";
  int option;
  while ((option = ::getopt(argc, argv, "+hd:")) != -1) {
    switch (option) {
      case 'h':
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
      case 'd':
        dir = optarg;
        break;
      default:  // getopt has said what was wrong
        std::fputs(kUsage, stderr);
        return 2;
    }
  }
  if (argc - optind != 1) {
    std::fputs(argc == optind ? "sepmap: no palette given\n"
                              : "sepmap: more than one palette given\n",
               stderr);
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string palette = argv[optind];
  std::vector<Rgb> colors;
  sep::Status status = read_palette(palette, colors);
  if (status.is_ok()) {
    if (colors.size() < kMaxColors) {
      std::fprintf(stderr,
                   "sepmap: warning: %s has only %zu colors; indices %zu to "
                   "255 get code 0\n",
                   palette.c_str(), colors.size(), colors.size());
    }
    status = write_colormaps(dir, colors);
  }
  if (status.is_ok()) return 0;
  std::fputs(status.line().c_str(), stderr);
  return 1;
}

}  // namespace sepmap
