// Where sepview's picture goes: a file or standard output, written through a
// buffer, every write and the final close checked.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "separation/file.h"
#include "separation/status.h"

namespace sepview {

class Output {
 public:
  // `name` empty: standard output.
  sep::Status open(const std::string& name);
  sep::Status write(std::span<const std::uint8_t> bytes);
  // Writes what is buffered and closes; the picture is complete only then.
  sep::Status finish();

 private:
  sep::Status flush();
  sep::Status cant_write() const;

  std::string name_;
  sep::File file_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace sepview
