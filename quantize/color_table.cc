#include "quantize/color_table.h"

#include <algorithm>
#include <cassert>

namespace indexing {

namespace {

constexpr std::size_t kAllColors = std::size_t{1} << 24;
// No color's key: they have 24 bits.
constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
// A hash table of this many slots (8 bytes each) would be as large as the
// table of every color (4 bytes each).
constexpr std::size_t kMostSlots = kAllColors / 2;

}  // namespace

ColorTable::ColorTable(std::size_t pixels) {
  // At most half full, so that a search ends within a few slots.
  std::size_t slots = 16;
  int bits = 4;
  while (slots < 2 * pixels && slots < kMostSlots) {
    slots *= 2;
    ++bits;
  }
  direct_ = slots >= kMostSlots;
  if (direct_) {
    values_.assign(kAllColors, 0);
    return;
  }
  keys_.assign(slots, kEmpty);
  values_.assign(slots, 0);
  mask_ = slots - 1;
  shift_ = 32 - bits;
}

// Fibonacci hashing: the top bits of the key times 2^32 / phi spread the
// nearby keys of a photograph's colors over the table.
std::size_t ColorTable::find(std::uint32_t key) const {
  assert(key < kAllColors);
  std::size_t s = static_cast<std::uint32_t>(key * 0x9E3779B1u) >> shift_;
  while (keys_[s] != key && keys_[s] != kEmpty) s = (s + 1) & mask_;
  return s;
}

std::size_t ColorTable::slot(std::uint32_t key) {
  const std::size_t s = find(key);
  keys_[s] = key;
  return s;
}

std::vector<std::uint32_t> ColorTable::keys() const {
  std::vector<std::uint32_t> result;
  if (direct_) {
    for (std::uint32_t key = 0; key < kAllColors; ++key) {
      if (values_[key] != 0) result.push_back(key);
    }
    return result;
  }
  for (std::size_t s = 0; s < keys_.size(); ++s) {
    if (keys_[s] != kEmpty && values_[s] != 0) result.push_back(keys_[s]);
  }
  std::sort(result.begin(), result.end());
  return result;
}

}  // namespace indexing
