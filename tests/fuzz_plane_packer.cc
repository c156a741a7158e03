// libFuzzer target: every plane kernel this machine has against the
// pixel-at-a-time model, with a colormap, a starting count, block
// boundaries and picture bytes all chosen by the fuzzer. Built once per
// variant (FUZZ_DITHERED 0 or 1).
//
// Input: 512 colormap bytes, 8 bytes of starting count, 1 byte giving the
// number of blocks, a byte per block giving its length in plane bytes, then
// the picture. Missing bytes are zero. Blocks cover the picture in turn,
// the last takes the rest, as a run feeds its read blocks.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plane_model.h"
#include "separation/plane_packer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  Bytes rest() { return Bytes(data_ + std::min(at_, size_), data_ + size_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void require(bool condition) {
  if (!condition) std::abort();
}

// Packs the picture block by block with `kernel`, as a run does.
tests::ModelPlanes pack_in_blocks(const separation::Colormap& colormap,
                                  separation::Kernel kernel,
                                  std::uint64_t pixels_before,
                                  const Bytes& picture,
                                  const std::vector<std::size_t>& blocks) {
  const separation::PlanePacker packer(colormap, kernel);
  tests::ModelPlanes planes;
  const std::size_t bytes = (picture.size() + 7) / 8;
  planes.red.resize(bytes);
  planes.green.resize(bytes);
  planes.blue.resize(bytes);
  std::size_t done = 0;
  for (std::size_t i = 0; done < picture.size(); ++i) {
    const std::size_t left = picture.size() - done;
    const std::size_t length =
        i < blocks.size() ? std::min(8 * blocks[i], left) : left;
    packer.pack(
        pixels_before + done, std::span(picture).subspan(done, length),
        separation::PlaneBytes{
            .red = planes.red, .green = planes.green, .blue = planes.blue}
            .from(done / 8));
    done += length;
  }
  return planes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  constexpr separation::Variant variant = FUZZ_DITHERED
                                              ? separation::Variant::dithered
                                              : separation::Variant::plain;
  Input input(data, size);
  separation::Colormap colormap(variant);
  Bytes table(512);
  for (std::uint8_t& b : table) b = input.byte();
  std::memcpy(colormap.bytes().data(), table.data(), colormap.bytes().size());
  table.resize(colormap.bytes().size());
  std::uint64_t pixels_before = 0;
  for (int i = 0; i < 8; ++i) pixels_before = pixels_before << 8 | input.byte();
  std::vector<std::size_t> blocks(input.byte() % 16);
  for (std::size_t& block : blocks) block = input.byte();
  const Bytes picture = input.rest();

  const tests::ModelPlanes model =
      tests::model_planes(picture, table, FUZZ_DITHERED, pixels_before + 1);
  for (const separation::Kernel kernel : separation::kKernels) {
    if (!separation::kernel_available(kernel)) continue;
    const tests::ModelPlanes packed =
        pack_in_blocks(colormap, kernel, pixels_before, picture, blocks);
    require(packed.red == model.red);
    require(packed.green == model.green);
    require(packed.blue == model.blue);
  }
  return 0;
}
