// The per-pixel work against the worked examples and against the model, for
// runs that start anywhere in the picture.
#include "separation/plane_packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <span>

#include "plane_model.h"
#include "random_bytes.h"

namespace separation {
namespace {

using tests::fill_random;
using tests::Random;

using Bytes = std::vector<std::uint8_t>;

struct Packed {
  Bytes red, green, blue;
  bool operator==(const Packed&) const = default;
};

// Packs one run and returns its planes without the spare bytes, so their sizes match what the
// model gives.
Packed pack(const PlanePacker& packer, std::uint64_t pixels_before,
            std::span<const std::uint8_t> pixels) {
  // Rounds up so that a last partial byte has its place: 9 pixels need 2 bytes, and an empty run
  // needs none.
  const std::size_t bytes = (pixels.size() + 7) / 8;
  // One spare byte each, which pack() must leave alone.
  Packed packed{Bytes(bytes + 1, 0xEE), Bytes(bytes + 1, 0xEE),
                Bytes(bytes + 1, 0xEE)};
  packer.pack(pixels_before, pixels,
              {.red = packed.red, .green = packed.green, .blue = packed.blue});
  for (Bytes* plane : {&packed.red, &packed.green, &packed.blue}) {
    EXPECT_EQ(plane->back(), 0xEE) << "wrote past its bytes";
    plane->pop_back();
  }
  return packed;
}

// Counts begin at 1, so a run with `pixels_before` pixels ahead of it starts at count
// `pixels_before` + 1. PlanePacker takes the former and the model the latter; passing it unchanged
// would shift the dither phases by one pixel.
Packed model(Colormap colormap, std::uint64_t pixels_before,
             std::span<const std::uint8_t> pixels) {
  const tests::ModelPlanes planes = tests::model_planes(
      Bytes(pixels.begin(), pixels.end()),
      Bytes(colormap.bytes().begin(), colormap.bytes().end()),
      colormap.variant() == Variant::dithered, pixels_before + 1);
  return {planes.red, planes.green, planes.blue};
}

Colormap random_colormap(Variant variant, Random& random) {
  Colormap colormap(variant);
  // Whole random bytes, so bits above the three of a code can be set too, and packer and model
  // must both ignore them.
  fill_random(colormap.bytes(), random);
  return colormap;
}

// Gives each index its low three bits as its code, so pixel values below 8 are themselves the
// codes: 1 blue, 2 red, 4 green, 7 all three.
Colormap modulo_eight_colormap() {
  Colormap colormap(Variant::plain);
  for (std::size_t i = 0; i < 256; ++i) colormap.bytes()[i] = i % 8;
  return colormap;
}

// Every test runs each kernel this machine has.
class PlanePackerTest : public ::testing::TestWithParam<Kernel> {
 protected:
  // A skip in SetUp keeps the test body from running, so no PlanePacker is made with a kernel that
  // this machine lacks.
  void SetUp() override {
    if (!kernel_available(GetParam())) GTEST_SKIP() << "not on this machine";
  }
  Packed pack(const Colormap& colormap, std::uint64_t pixels_before,
              const Bytes& pixels) {
    return separation::pack(PlanePacker(colormap, GetParam()), pixels_before,
                            pixels);
  }
};

INSTANTIATE_TEST_SUITE_P(Kernels, PlanePackerTest,
                         ::testing::ValuesIn(kKernels),
                         [](const ::testing::TestParamInfo<Kernel>& info) {
                           return kernel_name(info.param);
                         });

TEST_P(PlanePackerTest, PlainWorkedExample) {
  const Packed packed =
      pack(modulo_eight_colormap(), 0, {1, 2, 4, 7, 0, 3, 5, 6});
  // Pixels fill a byte from bit 7 down. Codes 2, 7, 3 and 6 hold red, at places 1, 3, 5 and 7
  // counted from 0, which sets bits 6, 4, 2 and 0: 0x55. Blue sets bits 7, 4, 2 and 1, green bits
  // 5, 4, 1 and 0.
  EXPECT_EQ(packed.red, Bytes{0x55});
  EXPECT_EQ(packed.blue, Bytes{0x96});
  EXPECT_EQ(packed.green, Bytes{0x33});

  // The ninth pixel, code 7, opens a second byte at bit 7; the seven bits without a pixel must be
  // 0, hence 0x80 in each plane.
  const Packed nine =
      pack(modulo_eight_colormap(), 0, {1, 2, 4, 7, 0, 3, 5, 6, 7});
  EXPECT_EQ(nine.red, (Bytes{0x55, 0x80}));
  EXPECT_EQ(nine.blue, (Bytes{0x96, 0x80}));
  EXPECT_EQ(nine.green, (Bytes{0x33, 0x80}));
}

TEST_P(PlanePackerTest, DitheredWorkedExample) {
  Colormap colormap(Variant::dithered);
  // Index 1 owns bytes 2 and 3 of a dithered table, for phases 0 and 1. Count 1 has phase 1, so
  // the first pixel is green and the next red: green 10101010, red 01010101.
  colormap.bytes()[2] = 2;
  colormap.bytes()[3] = 4;
  for (const std::size_t pixels : {8, 64}) {
    const Packed packed = pack(colormap, 0, Bytes(pixels, 1));
    EXPECT_EQ(packed.green, Bytes(pixels / 8, 0xAA));
    EXPECT_EQ(packed.red, Bytes(pixels / 8, 0x55));
    EXPECT_EQ(packed.blue, Bytes(pixels / 8, 0x00));
  }
}

TEST_P(PlanePackerTest, IgnoresCodeBitsAboveTheThird) {
  Colormap colormap(Variant::plain);
  colormap.bytes()[9] = 0xF8 | base::kRedBit;
  const Packed packed = pack(colormap, 0, Bytes(40, 9));
  EXPECT_EQ(packed.red, Bytes(5, 0xFF));
  EXPECT_EQ(packed.blue, Bytes(5, 0x00));
  EXPECT_EQ(packed.green, Bytes(5, 0x00));
}

TEST_P(PlanePackerTest, MatchesTheModelFromAnyStart) {
  Random random(20261222);
  for (const Variant variant : {Variant::plain, Variant::dithered}) {
    Colormap colormap(variant);
    fill_random(colormap.bytes(), random);
    const Bytes table(colormap.bytes().begin(), colormap.bytes().end());
    // The phase depends on bits 0 and 9 of the count, so it repeats every 1024 pixels; these
    // starts cover one whole period and 64 more.
    for (std::uint64_t before = 0; before < 1024 + 64; ++before) {
      Bytes pixels(random() % 70);
      fill_random(pixels, random);
      const Packed packed = pack(colormap, before, pixels);
      const tests::ModelPlanes model = tests::model_planes(
          pixels, table, variant == Variant::dithered, before + 1);
      ASSERT_EQ(packed.red, model.red) << "start " << before;
      ASSERT_EQ(packed.green, model.green) << "start " << before;
      ASSERT_EQ(packed.blue, model.blue) << "start " << before;
    }
  }
}

TEST_P(PlanePackerTest, PhaseFollowsCountsPast32Bits) {
  Colormap colormap(Variant::dithered);
  colormap.bytes()[0] = base::kBlueBit;  // phase 0 blue, phase 1 nothing
  const std::uint64_t before = (std::uint64_t{1} << 32) + 480;
  // Counts 2^32 + 481 to 2^32 + 544: phases 1 0 1 0 ... up to 511, then
  // 1 again at 512 and 0 1 0 1 ... from 513 on.
  const Packed packed = pack(colormap, before, Bytes(64, 0));
  // The fourth byte holds the counts that end in 505 to 512 past 2^32. At 512 the count is even
  // but bit 9 is set, so the phase stays 1 as at 511, and the byte ends in two zeros: 01010100,
  // 0x54.
  EXPECT_EQ(packed.blue,
            (Bytes{0x55, 0x55, 0x55, 0x54, 0xAA, 0xAA, 0xAA, 0xAA}));
}

// Every length up to 64 pixels, and lengths around the widest kernel's
// block of 512 pixels and two of them, across which the phases flip.
TEST_P(PlanePackerTest, MatchesTheModelFromEveryStartAndLength) {
  std::vector<std::size_t> lengths(65);
  std::iota(lengths.begin(), lengths.end(), 0);
  lengths.insert(lengths.end(), {504, 511, 512, 513, 520, 1016, 1024, 1031});
  Random random(7);
  for (const Variant variant : {Variant::plain, Variant::dithered}) {
    const Colormap colormap = random_colormap(variant, random);
    const PlanePacker packer(colormap, GetParam());
    // The last length must be the largest: from offset 63 the longest run ends at 63 + 1031 =
    // 1094, within these 1095 bytes.
    Bytes pixels(64 + lengths.back());
    fill_random(pixels, random);
    for (std::uint64_t before = 0; before < 1024; ++before) {
      for (const std::size_t length : lengths) {
        const auto run = std::span(pixels).subspan(before % 64, length);
        ASSERT_EQ(separation::pack(packer, before, run),
                  model(colormap, before, run))
            << "start " << before << ", length " << length;
      }
    }
  }
}

// A picture packed in one run, then block by block as a run and the fuzz
// target feed it: blocks of whole plane bytes of every size around the
// vector widths and a run's read block, each starting where the one before
// ended.
TEST_P(PlanePackerTest, MatchesTheModelAcrossBlockBoundaries) {
  Random random(11);
  const std::size_t block_bytes[] = {0, 1,  2,  3,  4,  7,     8,
                                     9, 15, 31, 63, 64, 131072};
  for (const Variant variant : {Variant::plain, Variant::dithered}) {
    const Colormap colormap = random_colormap(variant, random);
    const PlanePacker packer(colormap, GetParam());
    // The twelve small blocks take 207 plane bytes, 1656 pixels, so the large one is cut from
    // 1048576 pixels to the 1046997 that are left, and the last plane byte holds 5 pixels.
    Bytes picture(64 + (std::size_t{1} << 20) + 13);
    fill_random(picture, random);
    for (const std::uint64_t first :
         {std::uint64_t{0}, std::uint64_t{488}, std::uint64_t{1} << 33}) {
      const Packed expected = model(colormap, first, picture);
      ASSERT_EQ(separation::pack(packer, first, picture), expected)
          << "in one run from " << first;
      Packed packed{Bytes(expected.red.size()), Bytes(expected.green.size()),
                    Bytes(expected.blue.size())};
      const PlaneBytes out{
          .red = packed.red, .green = packed.green, .blue = packed.blue};
      std::size_t done = 0;
      for (std::size_t turn = 0; done < picture.size(); ++turn) {
        // The last block takes what is left, whole bytes or not.
        const std::size_t length =
            std::min(8 * block_bytes[turn % std::size(block_bytes)],
                     picture.size() - done);
        // Adding `done` carries the dither count on from the block before. The division by 8 is
        // exact because each block but the last is a whole number of plane bytes, so no two blocks
        // share a byte.
        packer.pack(first + done, std::span(picture).subspan(done, length),
                    out.from(done / 8));
        done += length;
      }
      ASSERT_EQ(packed, expected) << "from " << first;
    }
  }
}

}  // namespace
}  // namespace separation
