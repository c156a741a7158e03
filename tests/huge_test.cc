// A picture of 2^N + 1001 pixels, N = HUGE_PICTURE_POWER: with 32, no count
// or offset may wrap at 32 bits; with 31, none may wrap at a signed 32 bits,
// as a 32-bit file offset would. The picture is a sparse file, zeros but for
// a random tail that covers the last megabyte of each plane, which is
// checked against the model.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "plane_model.h"
#include "random_bytes.h"
#include "test_support.h"

namespace tests {
namespace {

constexpr std::uint64_t kPixels =
    (std::uint64_t{1} << HUGE_PICTURE_POWER) + 1001;
constexpr std::uint64_t kTail = std::uint64_t{9} << 20;
constexpr std::uint64_t kChecked = std::uint64_t{1} << 20;  // plane bytes

Bytes read_range(const std::filesystem::path& path, std::uint64_t from,
                 std::uint64_t size) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from));
  Bytes bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()),
          static_cast<std::streamsize>(size));
  EXPECT_EQ(static_cast<std::uint64_t>(in.gcount()), size) << path;
  return bytes;
}

TEST(HugePicture, SepditherPastAPowerOfTwoPixels) {
  TempDir dir;
  Random random(9);
  Bytes map(512), tail(kTail);
  fill_random(map, random);
  fill_random(tail, random);
  write_file(dir / "map", map);
  {
    std::ofstream picture(dir / "pic", std::ios::binary);
    picture.seekp(static_cast<std::streamoff>(kPixels - kTail));
    picture.write(reinterpret_cast<const char*>(tail.data()),
                  static_cast<std::streamsize>(tail.size()));
    ASSERT_TRUE(picture.flush());
  }
  ASSERT_EQ(std::filesystem::file_size(dir / "pic"), kPixels);

  RunOptions options;
  options.timeout_seconds = 900;
  const RunResult run =
      run_program(kSepdither, {"-cmap", "-ppic"}, dir.path(), options);
  ASSERT_FALSE(run.timed_out);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "File did not come out even!\n");

  const std::uint64_t plane_bytes = (kPixels + 7) / 8;
  const std::uint64_t first_byte = plane_bytes - kChecked;
  const std::uint64_t first_pixel = 8 * first_byte;
  ASSERT_GE(first_pixel, kPixels - kTail);
  const Bytes last_pixels(tail.begin() + static_cast<std::ptrdiff_t>(
                                             first_pixel - (kPixels - kTail)),
                          tail.end());
  const ModelPlanes model =
      model_planes(last_pixels, map, true, first_pixel + 1);
  for (const auto& [name, expected] :
       {std::pair{"RED", &model.red}, std::pair{"GREEN", &model.green},
        std::pair{"BLUE", &model.blue}}) {
    ASSERT_EQ(std::filesystem::file_size(dir / name), plane_bytes) << name;
    EXPECT_EQ(read_range(dir / name, first_byte, kChecked), *expected) << name;
  }
}

}  // namespace
}  // namespace tests
