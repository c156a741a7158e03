#include "mapping/colormap_files.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>

#include "base/file.h"
#include "mapping/nearest.h"

namespace mapping {

namespace {

struct Target {
  std::string name;       // DIR/COLORMAP or DIR/BIGCOLOR
  std::string temporary;  // beside it until it is complete
  std::span<const std::uint8_t> bytes;
};

base::Status cant_write(const Target& target) {
  return base::Status::failure("sepmap: can't write " + target.name + "\n");
}

base::Status write_temporary(const Target& target) {
  base::File file = base::File::create_new(target.temporary);
  if (!file.is_open()) return cant_write(target);
  if (!file.write_all(target.bytes) || !file.sync() || !file.close()) {
    ::unlink(target.temporary.c_str());
    return cant_write(target);
  }
  return base::Status::ok();
}

}  // namespace

base::Status write_colormaps(const std::string& dir,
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
    if (base::Status s = write_temporary(targets[i]); !s.is_ok()) {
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
  return base::Status::ok();
}

}  // namespace mapping
