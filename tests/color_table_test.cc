// The color table both ways it holds its numbers: a hash table for a small
// picture and a table of every color for a large one must count alike and
// give the same keys, ascending, including the colors at either end.
#include "quantize/color_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "random_bytes.h"

namespace indexing {
namespace {

TEST(ColorTable, SmallAndLargePicturesCountAlike) {
  tests::Random random(24);
  std::vector<std::uint32_t> pixels = {0, 0xFFFFFF, 0xFFFFFF, 1};
  // Many alike keys, so that the hash table's searches run past each other.
  for (int i = 0; i < 3000; ++i) {
    pixels.push_back(static_cast<std::uint32_t>(random() % 700) * 0x1000);
    pixels.push_back(static_cast<std::uint32_t>(random()) & 0xFFFFFF);
  }
  std::map<std::uint32_t, std::uint32_t> expected;
  for (const std::uint32_t key : pixels) ++expected[key];
  // Sized for these pixels: hashed; for more than 2^21: every color.
  for (const std::size_t size : {pixels.size(), std::size_t{1} << 22}) {
    ColorTable table(size);
    for (const std::uint32_t key : pixels) ++table[key];
    std::vector<std::uint32_t> keys;
    for (const auto& [key, count] : expected) {
      keys.push_back(key);
      EXPECT_EQ(table.at(key), count) << size << ": " << key;
    }
    EXPECT_EQ(table.keys(), keys) << size;
    EXPECT_EQ(table.at(2), 0u) << size;
  }
}

}  // namespace
}  // namespace indexing
