/*
 * Writes the index bytes and the palette text as a pair, in stages that each finish for both files
 * before the next begins. Final names are checked for folders, then both temporaries are written
 * and synced, then both are renamed. The stages share one array of outputs, whose order decides
 * which temporaries still exist when a step fails.
 */
#include "indexing/index_files.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "base/file.h"

namespace indexing {

namespace {

struct Output {
  std::string name;       // DIR/FRACTAL.DAT or DIR/FRACTAL.gpl
  std::string temporary;  // beside it, until both are complete
  // Borrowed from the caller's indices and palette, which must outlive the writing.
  std::span<const std::uint8_t> bytes;
};

// For FRACTAL.DAT and process 1234 the temporary is .FRACTAL.DAT.1234.tmp. It lies in the same
// folder because rename cannot cross file systems.
Output output(const std::string& dir, const char* file,
              std::span<const std::uint8_t> bytes) {
  const std::filesystem::path folder(dir);
  std::string temporary = ".";
  temporary.append(file).append(".").append(std::to_string(::getpid()));
  temporary.append(".tmp");
  return {(folder / file).string(), (folder / temporary).string(), bytes};
}

base::Status cant_write(const Output& output) {
  return base::Status::failure("sepindex: can't write " + output.name + "\n");
}

// A folder under an output's name would refuse the rename after the other
// output had been replaced.
bool is_folder(const std::string& name) {
  std::error_code error;
  // symlink_status does not follow links, so a link to a folder passes: rename replaces the link
  // itself. A missing name is no folder either.
  return std::filesystem::is_directory(std::filesystem::symlink_status(name, error));
}

bool write_temporary(const Output& output) {
  base::File file = base::File::create_new(output.temporary);
  // Returns without unlinking, since a file already under that name is not this call's to remove.
  if (!file.is_open()) return false;
  if (file.write_all(output.bytes) && file.sync() && file.close()) return true;
  ::unlink(output.temporary.c_str());
  return false;
}

}  // namespace

base::Status write_index_files(const std::string& dir,
                               std::span<const std::uint8_t> indices,
                               const std::string& palette) {
  const Output outputs[] = {
      output(dir, "FRACTAL.DAT", indices),
      output(dir, "FRACTAL.gpl",
             std::span(reinterpret_cast<const std::uint8_t*>(palette.data()),
                       palette.size())),
  };
  const auto remove_temporaries = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      ::unlink(outputs[i].temporary.c_str());
    }
  };
  for (const Output& output : outputs) {
    if (is_folder(output.name)) return cant_write(output);
  }
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    if (!write_temporary(outputs[i])) {
      // The failed write has removed its own temporary, so only those before i are left.
      remove_temporaries(0, i);
      return cant_write(outputs[i]);
    }
  }
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    if (std::rename(outputs[i].temporary.c_str(), outputs[i].name.c_str()) !=
        0) {
      // Outputs before i have already been renamed: a failure at i = 1 leaves just the second
      // temporary to remove.
      remove_temporaries(i, std::size(outputs));
      return cant_write(outputs[i]);
    }
  }
  return base::Status::ok();
}

}  // namespace indexing
