// Where sepview's picture goes: a file or standard output, written through a
// buffer, every write and the final close checked.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/status.h"

namespace view {

class Output {
 public:
  // `name` empty: standard output.
  base::Status open(const std::string& name);
  base::Status write(std::span<const std::uint8_t> bytes);
  // Writes what is buffered and closes; the picture is complete only then.
  base::Status finish();

 private:
  base::Status flush();
  base::Status cant_write() const;

  std::string name_;
  base::File file_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace view
