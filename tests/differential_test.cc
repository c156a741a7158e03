// Both programs against the pixel-at-a-time model on seeded random pictures
// and colormaps, of lengths around every boundary that matters: plane
// bytes, the dither period and the programs' read blocks.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/plane_model.h"
#include "tests/random_bytes.h"
#include "tests/test_support.h"

namespace tests {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(Differential, ProgramsMatchTheModel) {
  std::vector<std::size_t> lengths = {
      0, 1, 7, 8, 9, 511, 512, 513, 1023, 1024, 1025, 4095, 4096, 4097, 65535};
  for (const std::size_t around : {kMiB, 2 * kMiB}) {
    for (const int delta : {-9, -8, -1, 0, 1, 7, 8}) {
      lengths.push_back(around + static_cast<std::size_t>(delta));
    }
  }
  Random random(42);
  const std::size_t rounds = 300;
  TempDir dir;
  for (std::size_t round = 0; round < rounds; ++round) {
    const bool dithered = round % 2 == 1;
    const std::size_t table = dithered ? 512 : 256;
    // Mostly whole colormaps, sometimes short or long ones.
    const std::size_t map_bytes =
        random() % 4 == 0 ? random() % (table + 100) : table;
    const std::size_t pixels =
        round < 2 * lengths.size() ? lengths[round / 2] : random() % 5000;

    Bytes map(map_bytes), picture(pixels);
    fill_random(map, random);
    fill_random(picture, random);
    write_file(dir / "map", map);
    write_file(dir / "pic", picture);

    Bytes full_table(table);
    std::copy_n(map.begin(), std::min(map.size(), table), full_table.begin());
    const ModelPlanes model = model_planes(picture, full_table, dithered);
    std::string err;
    if (map_bytes < table) {
      err += "Could only read " + std::to_string(map_bytes / (table / 256)) +
             " colors from colormap\n";
    }
    if (pixels % 8 != 0) err += "File did not come out even!\n";

    const RunResult run = run_program(dithered ? kSepdither : kSepplain,
                                      {"-cmap", "-ppic"}, dir.path());
    const std::string where = "round " + std::to_string(round) + ", " +
                              std::to_string(pixels) + " pixels, " +
                              std::to_string(map_bytes) + " map bytes";
    ASSERT_EQ(run.status, 0) << where;
    ASSERT_EQ(run.out, "") << where;
    ASSERT_EQ(run.err, err) << where;
    ASSERT_EQ(read_file(dir / "RED"), model.red) << where;
    ASSERT_EQ(read_file(dir / "GREEN"), model.green) << where;
    ASSERT_EQ(read_file(dir / "BLUE"), model.blue) << where;
  }
}

}  // namespace
}  // namespace tests
