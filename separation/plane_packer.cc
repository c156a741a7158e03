#include "separation/plane_packer.h"

#include <cassert>

namespace sep {

namespace {

constexpr std::uint32_t spread_code(ColorCode code) {
  return ((code & kRedBit) ? 0x000001u : 0) |
         ((code & kBlueBit) ? 0x000100u : 0) |
         ((code & kGreenBit) ? 0x010000u : 0);
}

constexpr std::array<ColorCode, 3> kPlaneBits = {kRedBit, kBlueBit, kGreenBit};

NibbleTables nibble_tables(const Colormap& colormap, DitherPhase phase,
                           ColorCode plane_bit) {
  NibbleTables tables{};
  for (unsigned index = 0; index < 256; ++index) {
    if (!(colormap.lookup(static_cast<std::uint8_t>(index), phase) &
          plane_bit)) {
      continue;
    }
    const unsigned row = index & 15, column = index >> 4;
    std::uint8_t* half = column < 8 ? tables.low : tables.high;
    half[row] = static_cast<std::uint8_t>(half[row] | (1u << (column & 7)));
  }
  return tables;
}

// Packs up to 8 pixels into one byte of each plane.
void pack_byte(const PlanePacker::Tables& tables, std::uint64_t pixels_before,
               const std::uint8_t* pixels, std::size_t count, std::size_t byte,
               PlaneBytes out) {
  assert(count >= 1 && count <= 8);
  const std::uint8_t* phase =
      &tables.phase_after[pixels_before % kDitherPeriod];
  std::uint32_t packed = 0;
  for (std::size_t i = 0; i < count; ++i) {
    packed |= tables.spread[phase[i]][i][pixels[i]];
  }
  out.red[byte] = static_cast<std::uint8_t>(packed);
  out.blue[byte] = static_cast<std::uint8_t>(packed >> 8);
  out.green[byte] = static_cast<std::uint8_t>(packed >> 16);
}

}  // namespace

bool kernel_available(Kernel kernel) {
  switch (kernel) {
    case Kernel::scalar:
      return true;
    case Kernel::avx2:
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  return false;
}

Kernel best_kernel() {
  return kernel_available(Kernel::avx2) ? Kernel::avx2 : Kernel::scalar;
}

PlanePacker::PlanePacker(const Colormap& colormap, Kernel kernel)
    : kernel_(kernel) {
  assert(kernel_available(kernel));
  tables_.dithered = colormap.variant() == Variant::dithered;
  for (DitherPhase phase = 0; phase < 2; ++phase) {
    for (unsigned index = 0; index < 256; ++index) {
      const std::uint32_t spread =
          spread_code(colormap.lookup(static_cast<std::uint8_t>(index), phase));
      for (unsigned place = 0; place < 8; ++place) {
        tables_.spread[phase][place][index] = spread << (7 - place);
      }
    }
    for (std::size_t plane = 0; plane < 3; ++plane) {
      tables_.nibbles[phase][plane] =
          nibble_tables(colormap, phase, kPlaneBits[plane]);
    }
  }
  for (std::size_t k = 0; k < tables_.phase_after.size(); ++k) {
    // Plain colormaps hold the same code at both phases, so any phase does.
    tables_.phase_after[k] = static_cast<std::uint8_t>(
        tables_.dithered ? dither_phase(k % kDitherPeriod + 1) : 0);
  }
}

void PlanePacker::pack(std::uint64_t pixels_before,
                       std::span<const std::uint8_t> pixels,
                       PlaneBytes out) const {
  if (kernel_ == Kernel::avx2) {
    const std::size_t done = pack_avx2(tables_, pixels_before, pixels, out);
    assert(done % 8 == 0);
    pixels_before += done;
    pixels = pixels.subspan(done);
    out = {out.red + done / 8, out.blue + done / 8, out.green + done / 8};
  }
  pack_scalar(tables_, pixels_before, pixels, out);
}

void pack_scalar(const PlanePacker::Tables& tables, std::uint64_t pixels_before,
                 std::span<const std::uint8_t> pixels, PlaneBytes out) {
  const std::size_t whole = pixels.size() / 8;
  for (std::size_t byte = 0; byte < whole; ++byte) {
    pack_byte(tables, pixels_before + 8 * byte, &pixels[8 * byte], 8, byte,
              out);
  }
  if (const std::size_t rest = pixels.size() % 8; rest != 0) {
    pack_byte(tables, pixels_before + 8 * whole, &pixels[8 * whole], rest,
              whole, out);
  }
}

}  // namespace sep
