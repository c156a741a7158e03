// Both programs against the pixel-at-a-time model on seeded random pictures
// and colormaps, of lengths around every boundary that matters: plane
// bytes, the dither period, the programs' read blocks and their plane
// writes. The same conversions run again through kernel_run with each
// kernel this processor has.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "plane_model.h"
#include "random_bytes.h"
#include "separation/kernel.h"
#include "test_support.h"

namespace tests {
namespace {

using separation::Kernel;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The programs themselves, or kernel_run with a kernel.
class Differential : public ::testing::TestWithParam<std::optional<Kernel>> {
 protected:
  // An empty parameter stands for the programs themselves and always runs. A kernel this machine
  // lacks is skipped here, before the test body can try to run it.
  void SetUp() override {
    if (GetParam() && !separation::kernel_available(*GetParam())) {
      GTEST_SKIP() << "not on this machine";
    }
  }
  // Both routes get the same two file arguments and run inside `dir`, so the caller finds RED,
  // GREEN and BLUE there whichever converter ran.
  RunResult convert(bool dithered, const std::filesystem::path& dir) {
    if (!GetParam()) {
      return run_program(dithered ? kSepdither : kSepplain, {"-cmap", "-ppic"},
                         dir);
    }
    return run_program(kKernelRun,
                       {separation::kernel_name(*GetParam()),
                        dithered ? "dithered" : "plain", "-cmap", "-ppic"},
                       dir);
  }
};

TEST_P(Differential, ConversionsMatchTheModel) {
  std::vector<std::size_t> lengths = {
      0, 1, 7, 8, 9, 511, 512, 513, 1023, 1024, 1025, 4095, 4096, 4097, 65535};
  // Read blocks of 1 MiB; plane writes every eighth block.
  for (const std::size_t around : {kMiB, 2 * kMiB, 8 * kMiB, 9 * kMiB}) {
    for (const int delta : {-9, -8, -1, 0, 1, 7, 8}) {
      // A negative delta wraps to a huge unsigned value, and the addition wraps it back: 1048576
      // with -9 gives 1048567.
      lengths.push_back(around + static_cast<std::size_t>(delta));
    }
  }
  // The fixed seed gives each converter the same sequence of cases. Adding, dropping or reordering
  // a draw changes every later round.
  Random random(42);
  const std::size_t rounds = 300;
  TempDir dir;
  for (std::size_t round = 0; round < rounds; ++round) {
    const bool dithered = round % 2 == 1;
    // A plain table has one byte for each of 256 colors, a dithered one two.
    const std::size_t table = dithered ? 512 : 256;
    // Mostly whole colormaps, sometimes short or long ones.
    const std::size_t map_bytes =
        random() % 4 == 0 ? random() % (table + 100) : table;
    // Each listed length takes two consecutive rounds, an even one plain and an odd one dithered.
    // The 43 lengths use rounds 0 to 85, and the rest draw lengths below 5000, so `rounds` must
    // stay at least twice the size of the list.
    const std::size_t pixels =
        round < 2 * lengths.size() ? lengths[round / 2] : random() % 5000;

    Bytes map(map_bytes), picture(pixels);
    fill_random(map, random);
    fill_random(picture, random);
    write_file(dir / "map", map);
    write_file(dir / "pic", picture);

    // The model needs a whole table: a short colormap is padded with zeros, and bytes past the
    // table are dropped without any expected message.
    Bytes full_table(table);
    std::copy_n(map.begin(), std::min(map.size(), table), full_table.begin());
    const ModelPlanes model = model_planes(picture, full_table, dithered);
    std::string err;
    // Only whole colors count: 301 bytes of a dithered map are reported as 150. This message must
    // come before the one about the picture, as standard error is compared whole.
    if (map_bytes < table) {
      err += "Could only read " + std::to_string(map_bytes / (table / 256)) +
             " colors from colormap\n";
    }
    if (pixels % 8 != 0) err += "File did not come out even!\n";

    const RunResult run = convert(dithered, dir.path());
    const std::string where = "round " + std::to_string(round) + ", " +
                              std::to_string(pixels) + " pixels, " +
                              std::to_string(map_bytes) + " map bytes";
    // The assertions end the test at the first mismatch, and `where` gives the round and sizes
    // needed to find it again.
    ASSERT_EQ(run.status, 0) << where;
    ASSERT_EQ(run.out, "") << where;
    ASSERT_EQ(run.err, err) << where;
    ASSERT_EQ(read_file(dir / "RED"), model.red) << where;
    ASSERT_EQ(read_file(dir / "GREEN"), model.green) << where;
    ASSERT_EQ(read_file(dir / "BLUE"), model.blue) << where;
  }
}

TEST(KernelRun, AnUnknownKernelIsNamedAndTheBestRunsInstead) {
  TempDir dir;
  write_file(dir / "map", Bytes(256, 7));
  // Nine pixels fill one plane byte and start a second. Every colormap entry is 7, which sets the
  // red bit for each pixel, so RED is 0xFF, then 0x80 with the ninth pixel in the top bit and
  // zeros below.
  write_file(dir / "pic", Bytes(9, 1));
  const RunResult run =
      run_program(kKernelRun, {"mmx", "plain", "-cmap", "-ppic"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, std::string("kernel_run: no kernel named mmx; running ") +
                         separation::kernel_name(separation::best_kernel()) +
                         " instead\nFile did not come out even!\n");
  EXPECT_EQ(read_file(dir / "RED"), (Bytes{0xFF, 0x80}));
}

TEST(KernelRun, AKernelThisProcessorLacksIsNamedAndTheBestRunsInstead) {
  const auto lacking =
      std::find_if_not(separation::kKernels.begin(), separation::kKernels.end(),
                       separation::kernel_available);
  // This check must come before `*lacking` is read, since the end iterator can't be dereferenced.
  if (lacking == separation::kKernels.end()) {
    GTEST_SKIP() << "this processor has every kernel";
  }
  TempDir dir;
  write_file(dir / "map", Bytes(256, 7));
  write_file(dir / "pic", Bytes(9, 1));
  const RunResult run = run_program(
      kKernelRun,
      {separation::kernel_name(*lacking), "plain", "-cmap", "-ppic"},
      dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, std::string("kernel_run: kernel ") +
                         separation::kernel_name(*lacking) +
                         " is not available on this processor; running " +
                         separation::kernel_name(separation::best_kernel()) +
                         " instead\nFile did not come out even!\n");
  EXPECT_EQ(read_file(dir / "RED"), (Bytes{0xFF, 0x80}));
}

// Kernels the processor lacks are listed too, so they show up as skipped tests instead of
// vanishing from the results.
std::vector<std::optional<Kernel>> converters() {
  std::vector<std::optional<Kernel>> all = {std::nullopt};
  all.insert(all.end(), separation::kKernels.begin(),
             separation::kKernels.end());
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    ProgramsAndKernels, Differential, ::testing::ValuesIn(converters()),
    [](const ::testing::TestParamInfo<std::optional<Kernel>>& info) {
      // GoogleTest needs these suffixes to be unique and made of letters, digits and underscores,
      // so a kernel's name must fit that and can't be "programs".
      return info.param ? separation::kernel_name(*info.param)
                        : std::string("programs");
    });

}  // namespace
}  // namespace tests
