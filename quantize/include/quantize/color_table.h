// A number for each of a picture's colors (24-bit keys, base::packed),
// in memory that follows the picture: a table of every color for a large
// picture, where counting is one pass, and a hash table of a few times its
// pixels for a small one, so that two pixels do not cost 64 MiB.
//
// Every key's number starts at 0. `keys()` gives the keys whose numbers
// are not 0, ascending, whichever way they are held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace indexing {

class ColorTable {
 public:
  // For a picture of `pixels` pixels: at most that many keys.
  explicit ColorTable(std::size_t pixels);

  // Adds `key` if need be.
  std::uint32_t& operator[](std::uint32_t key) {
    return direct_ ? values_[key] : values_[slot(key)];
  }
  // 0 for a key never added.
  std::uint32_t at(std::uint32_t key) const {
    return direct_ ? values_[key] : values_[find(key)];
  }
  std::vector<std::uint32_t> keys() const;

 private:
  // The slot of `key`, or of the empty slot where it would go.
  std::size_t find(std::uint32_t key) const;
  std::size_t slot(std::uint32_t key);

  bool direct_;
  std::vector<std::uint32_t> keys_;  // of the hash table's slots
  std::vector<std::uint32_t> values_;
  std::size_t mask_ = 0;
  int shift_ = 0;
};

}  // namespace indexing
