// Loading a colormap from files of every interesting length, lookup, and
// the dither phase.
#include "separation/colormap.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "test_support.h"

namespace separation {
namespace {

using tests::Bytes;

// Byte i of a test colormap file.
std::uint8_t map_byte(std::size_t i) {
  // As 37 is odd, the values run through all 256 bytes before repeating, so a shifted or swapped
  // byte shows up. Byte 0 is 11, and byte 7 is 270 - 256 = 14.
  return static_cast<std::uint8_t>(i * 37 + 11);
}

// A file length and the number of whole records it should give. A plain record is one byte and a
// dithered one two, so 511 bytes make 255 dithered records; 600 bytes still stop at 256 in either
// variant.
struct LoadCase {
  Variant variant;
  std::size_t file_bytes;
  std::size_t records;
};

class LoadColormap : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadColormap, ReadsWholeRecordsAndKeepsTheRestZero) {
  const LoadCase c = GetParam();
  tests::TempDir dir;
  Bytes file(c.file_bytes);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = map_byte(i);
  tests::write_file(dir / "map", file);

  base::File map;
  ASSERT_TRUE(map.open_for_reading((dir / "map").string()).is_ok());
  Colormap colormap(c.variant);
  const ColormapLoad load = load_colormap(map, colormap);
  EXPECT_FALSE(load.read_failed);
  EXPECT_EQ(load.records, c.records);

  const std::span<std::uint8_t> table = colormap.bytes();
  ASSERT_EQ(table.size(), 256 * colormap.record_size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Goes by bytes, not records: a dithered file of one byte counts 0 records, yet that byte is
    // expected in the table with zeros after it. Bytes of the file past the table's end are never
    // compared.
    EXPECT_EQ(table[i], i < file.size() ? map_byte(i) : 0) << "byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, LoadColormap,
    ::testing::Values(
        LoadCase{Variant::plain, 0, 0}, LoadCase{Variant::plain, 1, 1},
        LoadCase{Variant::plain, 255, 255}, LoadCase{Variant::plain, 256, 256},
        LoadCase{Variant::plain, 600, 256}, LoadCase{Variant::dithered, 0, 0},
        LoadCase{Variant::dithered, 1, 0},
        LoadCase{Variant::dithered, 256, 128},
        LoadCase{Variant::dithered, 511, 255},
        LoadCase{Variant::dithered, 512, 256},
        LoadCase{Variant::dithered, 600, 256}),
    [](const ::testing::TestParamInfo<LoadCase>& info) {
      // Gives names such as "plain_255_bytes"; GoogleTest accepts just letters, digits and
      // underscores in them.
      return std::string(info.param.variant == Variant::plain ? "plain_"
                                                              : "dithered_") +
             std::to_string(info.param.file_bytes) + "_bytes";
    });

// Opening the folder must succeed, so the failure has to come from the reading and be told apart
// from a short file.
TEST(LoadColormap, AFolderIsAReadError) {
  tests::TempDir dir;
  base::File folder;
  ASSERT_TRUE(folder.open_for_reading(dir.path().string()).is_ok());
  Colormap colormap(Variant::plain);
  EXPECT_TRUE(load_colormap(folder, colormap).read_failed);
}

TEST(ColormapLookup, PlainIgnoresThePhaseDitheredPicksTheRecordsCode) {
  Colormap plain(Variant::plain);
  plain.bytes()[200] = 5;
  EXPECT_EQ(plain.lookup(200, 0), 5);
  EXPECT_EQ(plain.lookup(200, 1), 5);

  Colormap dithered(Variant::dithered);
  // Value 200 has its two-byte record at 400, and the phase picks byte 400 or 401. Different codes
  // in the two show which was taken.
  dithered.bytes()[2 * 200] = 3;
  dithered.bytes()[2 * 200 + 1] = 6;
  EXPECT_EQ(dithered.lookup(200, 0), 3);
  EXPECT_EQ(dithered.lookup(200, 1), 6);
}

// The cases follow bit 0 of the count XOR bit 9. The phase alternates, but the pattern flips at
// each multiple of 512: 511 gives 1 ^ 0 = 1, 512 gives 0 ^ 1 = 1, and 513 gives 1 ^ 1 = 0.
TEST(DitherPhase, FollowsTheCountFromOne) {
  const struct {
    std::uint64_t count;
    base::DitherPhase phase;
  } cases[] = {
      {1, 1},
      {2, 0},
      {3, 1},
      {510, 0},
      {511, 1},
      {512, 1},
      {513, 0},
      {514, 1},
      {1022, 1},
      {1023, 0},
      {1024, 0},
      {1025, 1},
      {1536, 1},
      {1537, 0},
      // Only bits 0 and 9 count, far past 32 bits too.
      {(std::uint64_t{1} << 32) + 1, 1},
      {(std::uint64_t{1} << 32) + 512, 1},
      {(std::uint64_t{1} << 32) + 513, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::dither_phase(c.count), c.phase) << "count " << c.count;
  }
}

}  // namespace
}  // namespace separation
