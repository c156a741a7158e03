// sepindex -e, -r and -s, the built programs: the eight-color palette,
// the refinement's moved dots, the same planes through both converters,
// scaling from every input kind and with every color choice, and a scale
// past the limit refused with the old outputs kept.
#include <gtest/gtest.h>

#if SEP_HAVE_PNG
#include <png.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "random_bytes.h"
#include "sepindex_expectations.h"
#include "test_support.h"
#if SEP_HAVE_PNG
#include "png_encoder.h"
#endif

namespace tests {
namespace {

namespace fs = std::filesystem;

Bytes ppm(std::size_t width, std::size_t height, const Bytes& rgb) {
  Bytes file = text("P6\n" + std::to_string(width) + " " +
                    std::to_string(height) + "\n255\n");
  file.insert(file.end(), rgb.begin(), rgb.end());
  return file;
}

Bytes random_rgb(std::size_t pixels, std::uint64_t seed) {
  Random random(seed);
  Bytes rgb(3 * pixels);
  fill_random(rgb, random);
  return rgb;
}

class SepindexPhoto : public ::testing::Test {
 protected:
  RunResult run(const std::string& program,
                const std::vector<std::string>& arguments) {
    return run_program(program, arguments, dir_.path());
  }
  TempDir dir_;
};

TEST_F(SepindexPhoto, DiffusionWritesTheEightPlaneColorsInCodeOrder) {
  write_file(dir_ / "picture.ppm", ppm(37, 9, random_rgb(37 * 9, 1)));
  const RunResult index = run(kSepindex, {"-e", "picture.ppm"});
  EXPECT_EQ(index.status, 0) << index.err;
  EXPECT_EQ(index.out, summary(37, 9, 8));
  // The planes have no checkerboard: the note is of sepview's width alone.
  EXPECT_EQ(index.err,
            "sepindex: note: rows are 37 pixels wide; sepview needs -w 37 to "
            "show them (its default is 512)\n");
  EXPECT_EQ(read_text(dir_ / "FRACTAL.gpl"),
            "GIMP Palette\nName: FRACTAL\nColumns: 16\n#\n"
            "  0   0   0\tindex 0\n"
            "  0   0 255\tindex 1\n"
            "255   0   0\tindex 2\n"
            "255   0 255\tindex 3\n"
            "  0 255   0\tindex 4\n"
            "  0 255 255\tindex 5\n"
            "255 255   0\tindex 6\n"
            "255 255 255\tindex 7\n");
  const Bytes indices = read_file(dir_ / "FRACTAL.DAT");
  ASSERT_EQ(indices.size(), 37u * 9);
  for (const std::uint8_t i : indices) EXPECT_LT(i, 8);
}

// -r moves the dots of -e and nothing else: each color keeps its count,
// the run is the same run after run, and -r 0 is -e alone.
TEST_F(SepindexPhoto, RefinementMovesTheDiffusionsDotsAndKeepsTheirCounts) {
  write_file(dir_ / "picture.ppm", ppm(80, 70, random_rgb(80 * 70, 3)));
  const auto indices_of = [&](const std::vector<std::string>& arguments) {
    const RunResult index = run(kSepindex, arguments);
    EXPECT_EQ(index.status, 0) << index.err;
    EXPECT_EQ(index.out, summary(80, 70, 8));
    return read_file(dir_ / "FRACTAL.DAT");
  };
  const Bytes diffused = indices_of({"-e", "picture.ppm"});
  const Bytes refined = indices_of({"-e", "-r", "2", "picture.ppm"});
  EXPECT_NE(refined, diffused);
  std::vector<int> before(8), after(8);
  for (const std::uint8_t i : diffused) ++before[i];
  for (const std::uint8_t i : refined) ++after[i];
  EXPECT_EQ(after, before);
  EXPECT_EQ(indices_of({"-e", "-r2", "picture.ppm"}), refined);
  EXPECT_EQ(indices_of({"-r", "0", "-e", "picture.ppm"}), diffused);
}

// sepmap maps each of the eight to itself, so sepplain and sepdither give
// the same planes, at a width that is not sepdither's 512.
TEST_F(SepindexPhoto, BothConvertersGiveTheSamePlanes) {
  write_file(dir_ / "picture.ppm", ppm(61, 13, random_rgb(61 * 13, 2)));
  ASSERT_EQ(run(kSepindex, {"-e", "picture.ppm"}).status, 0);
  ASSERT_EQ(run(kSepmap, {"FRACTAL.gpl"}).status, 0);
  const Bytes colormap = read_file(dir_ / "COLORMAP");
  const Bytes bigcolor = read_file(dir_ / "BIGCOLOR");
  for (std::uint8_t i = 0; i < 8; ++i) {
    EXPECT_EQ(colormap[i], i);
    EXPECT_EQ(bigcolor[2 * i], i);
    EXPECT_EQ(bigcolor[2 * i + 1], i);
  }
  std::vector<Bytes> planes[2];
  const std::string converters[2] = {kSepplain, kSepdither};
  for (int k = 0; k < 2; ++k) {
    const RunResult convert = run(converters[k], {});
    EXPECT_EQ(convert.status, 0) << convert.err;
    for (const char* plane : {"RED", "GREEN", "BLUE"}) {
      planes[k].push_back(read_file(dir_ / plane));
    }
  }
  EXPECT_EQ(planes[0], planes[1]);
  EXPECT_EQ(planes[0][0].size(), (61u * 13 + 7) / 8);
}

// Every input kind is scaled, and then cropped or padded by -w, before its
// colors are chosen: kept, quantized or diffused.
TEST_F(SepindexPhoto, ScalingTakesEveryInputKindAndEveryColorChoice) {
  struct Input {
    std::string name;
    Bytes bytes;
  };
  std::vector<Input> inputs = {
      {"color.ppm", ppm(10, 4, random_rgb(40, 3))},
      {"gray.pgm",
       [] {
         Bytes file = text("P5 10 4 255\n");
         const Bytes rgb = random_rgb(40, 4);
         file.insert(file.end(), rgb.begin(), rgb.begin() + 40);
         return file;
       }()},
      {"plain.pbm", text("P1 10 4\n" + std::string(40, '1'))},
  };
#if SEP_HAVE_PNG
  PngPicture indexed{{PNG_COLOR_TYPE_PALETTE, 8}, 10, 4, {}, {}, {}, {}};
  for (int i = 0; i < 40; ++i)
    indexed.samples.push_back(static_cast<std::uint16_t>(i % 3));
  indexed.palette = {0, 0, 0, 255, 255, 255, 200, 20, 20};
  PngPicture rgb{{PNG_COLOR_TYPE_RGB, 8}, 10, 4, {}, {}, {}, {}};
  for (const std::uint8_t v : random_rgb(40, 5)) rgb.samples.push_back(v);
  inputs.push_back({"indexed.png", encode_png(indexed)});
  inputs.push_back({"rgb.png", encode_png(rgb)});
#endif
  const struct {
    std::vector<std::string> options;
    std::size_t width, height;
  } cases[] = {
      {{"-s5"}, 5, 2},         // 10 x 4 halved
      {{"-s", "25"}, 25, 10},  // enlarged
      {{"-s3"}, 3, 1},         // 1.2 rows, rounded
      {{"-s5", "-w7"}, 7, 2},  // scaled, then padded
      {{"-s5", "-n2"}, 5, 2}, {{"-s5", "-e"}, 5, 2}, {{"-s1"}, 1, 1},
  };
  for (const Input& input : inputs) {
    write_file(dir_ / input.name, input.bytes);
    for (const auto& c : cases) {
      std::vector<std::string> arguments = c.options;
      arguments.push_back(input.name);
      const std::string where =
          input.name + " " + ::testing::PrintToString(c.options);
      const RunResult index = run(kSepindex, arguments);
      EXPECT_EQ(index.status, 0) << where << ": " << index.err;
      EXPECT_TRUE(index.out.starts_with("width " + std::to_string(c.width) +
                                        ", height " + std::to_string(c.height) +
                                        ", "))
          << where << ": " << index.out;
      EXPECT_EQ(read_file(dir_ / "FRACTAL.DAT").size(), c.width * c.height)
          << where;
    }
  }
}

// A flat picture scaled stays flat: the summary counts its one color.
TEST_F(SepindexPhoto, AFlatPictureScaledKeepsItsOneColor) {
  // Built by repeating the pixel, not by inserting a list: GCC 12 warns,
  // wrongly, of an overflow in inserting a list of bytes.
  Bytes rgb;
  for (int i = 0; i < 7 * 3; ++i) {
    for (const std::uint8_t v : {30, 140, 250}) rgb.push_back(v);
  }
  write_file(dir_ / "flat.ppm", ppm(7, 3, rgb));
  const RunResult index = run(kSepindex, {"-s", "4", "flat.ppm"});
  EXPECT_EQ(index.out, summary(4, 2, 1));
  EXPECT_EQ(read_text(dir_ / "FRACTAL.gpl"),
            "GIMP Palette\nName: FRACTAL\nColumns: 16\n#\n"
            " 30 140 250\tindex 0\n");
}

// Scaled past sepindex's limit: one line naming the picture, status 1,
// the old outputs as they were and no temporary file.
TEST_F(SepindexPhoto, AScalePastTheLimitIsRefused) {
  const Bytes old_indices(12, 3);
  const Bytes old_palette = text("GIMP Palette\n1 2 3 old\n");
  write_file(dir_ / "FRACTAL.DAT", old_indices);
  write_file(dir_ / "FRACTAL.gpl", old_palette);
  write_file(dir_ / "pixel.ppm", ppm(1, 1, {1, 2, 3}));
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-s20000"}, {"-e", "-s20000"}}) {
    std::vector<std::string> arguments = options;
    arguments.push_back("pixel.ppm");
    const RunResult index = run(kSepindex, arguments);
    EXPECT_EQ(index.status, 1);
    EXPECT_EQ(index.err,
              "sepindex: pixel.ppm: 20000 x 20000 pixels, more than sepindex "
              "takes (at most 268435456)\n");
    EXPECT_EQ(index.out, "");
    EXPECT_EQ(read_file(dir_ / "FRACTAL.DAT"), old_indices);
    EXPECT_EQ(read_file(dir_ / "FRACTAL.gpl"), old_palette);
    EXPECT_TRUE(hidden_names(dir_.path()).empty());
  }
}

}  // namespace
}  // namespace tests
