/*
 * Turns a colormap into lookup tables once, when a PlanePacker is made, and packs runs of pixels
 * from them afterwards. Each pack() offers the run to the chosen vector kernel first and gives
 * what is left to the scalar kernel. Both read the same constant tables, and the count of pixels
 * already packed ties them together: it sets where the scalar kernel reads, where it writes and at
 * which dither phase it starts.
 */
#include "separation/plane_packer.h"

#include <cassert>

#include "kernels.h"

namespace separation {

namespace {

using base::Plane;

// A code with the red and blue bits set becomes bits 0 and 32.
constexpr std::uint64_t spread_code(base::ColorCode code) {
  std::uint64_t spread = 0;
  for (const base::PlaneFile& plane : base::kPlanesInRgbOrder) {
    if (code & plane_bit(plane.plane)) {
      spread |= std::uint64_t{1} << spread_shift(plane.plane);
    }
  }
  return spread;
}

NibbleTables nibble_tables(const Colormap& colormap, base::DitherPhase phase,
                           Plane plane) {
  NibbleTables tables{};
  for (unsigned index = 0; index < 256; ++index) {
    if (!(colormap.lookup(static_cast<std::uint8_t>(index), phase) &
          plane_bit(plane))) {
      continue;
    }
    // Index 179 (0xB3) has row 3 and column 11, so it sets bit 3 of high[3].
    const unsigned row = index & 15, column = index >> 4;
    std::uint8_t* half = column < 8 ? tables.low : tables.high;
    half[row] = static_cast<std::uint8_t>(half[row] | (1u << (column & 7)));
  }
  return tables;
}

std::unique_ptr<const KernelTables> make_tables(const Colormap& colormap) {
  auto tables = std::make_unique<KernelTables>();
  tables->dithered = colormap.variant() == Variant::dithered;
  for (base::DitherPhase pattern = 0; pattern < 2; ++pattern) {
    for (unsigned place = 0; place < 4; ++place) {
      // Phases alternate along the places: pattern 1 has phase 1 at places 0 and 2, phase 0 at 1
      // and 3. Places 4 to 7 would repeat these phases, which is why four tables do for a byte.
      const base::DitherPhase phase = pattern ^ (place & 1);
      for (unsigned index = 0; index < 256; ++index) {
        tables->spread[pattern][place][index] =
            spread_code(
                colormap.lookup(static_cast<std::uint8_t>(index), phase))
            << (3 - place);
      }
    }
  }
  for (base::DitherPhase phase = 0; phase < 2; ++phase) {
    for (const base::PlaneFile& plane : base::kPlanesInRgbOrder) {
      tables->nibbles[phase][base::index_of(plane.plane)] =
          nibble_tables(colormap, phase, plane.plane);
    }
  }
  for (unsigned index = 0; index < 256; ++index) {
    // Masking to three bits keeps each code inside its nibble, as a colormap byte may hold more:
    // codes 5 and 3 give 0x35.
    const auto code = [&](base::DitherPhase phase) {
      return colormap.lookup(static_cast<std::uint8_t>(index), phase) & 7u;
    };
    tables->codes[index] = static_cast<std::uint8_t>(code(0) | code(1) << 4);
  }
  // dither_phase gets k + 1 because the pixel after k pixels is number k + 1, counting from 1. The
  // remainder makes the entries past the period repeat those from 0 on.
  for (std::size_t k = 0; k < tables->phase_after.size(); ++k) {
    // Plain colormaps hold the same code at both phases, so any phase does.
    tables->phase_after[k] = static_cast<std::uint8_t>(
        tables->dithered ? base::dither_phase(k % base::kDitherPeriod + 1) : 0);
    tables->phase_nibbles[k] = tables->phase_after[k] ? 0xF0 : 0x0F;
  }
  return tables;
}

// The vector kernel's share of a run, from its start: how many pixels it
// packed.
std::size_t pack_vectors(Kernel kernel, const KernelTables& tables,
                         std::uint64_t pixels_before,
                         std::span<const std::uint8_t> pixels, PlaneBytes out) {
  // A return of 0 leaves the whole run to the scalar kernel.
  switch (kernel) {
    case Kernel::scalar:
      return 0;
    case Kernel::ssse3:
      return pack_ssse3(tables, pixels_before, pixels, out);
    case Kernel::avx2:
      return pack_avx2(tables, pixels_before, pixels, out);
    case Kernel::avx512:
      return pack_avx512(tables, pixels_before, pixels, out);
    case Kernel::neon:
      return pack_neon(tables, pixels_before, pixels, out);
  }
  return 0;
}

}  // namespace

// The offset may equal a plane's size, which gives an empty span, but must not exceed it.
PlaneBytes PlaneBytes::from(std::size_t offset) const {
  return {.red = red.subspan(offset),
          .green = green.subspan(offset),
          .blue = blue.subspan(offset)};
}

PlanePacker::PlanePacker(const Colormap& colormap, Kernel kernel)
    : kernel_(kernel), tables_(make_tables(colormap)) {
  assert(kernel_available(kernel));
}

// Defined here because deleting the tables needs the complete KernelTables, which the public
// header only declares.
PlanePacker::~PlanePacker() = default;

void PlanePacker::pack(std::uint64_t pixels_before,
                       std::span<const std::uint8_t> pixels,
                       PlaneBytes out) const {
  [[maybe_unused]] const std::size_t bytes = (pixels.size() + 7) / 8;
  assert(out.red.size() >= bytes && out.green.size() >= bytes &&
         out.blue.size() >= bytes);
  const std::size_t done =
      pack_vectors(kernel_, *tables_, pixels_before, pixels, out);
  assert(done % 8 == 0 && done <= pixels.size());
  // The vector kernel stops on a whole byte so that the two never write the same one. Of 100
  // pixels with 96 done, the scalar kernel packs the last 4 into byte 12, with 96 added to
  // pixels_before to keep the phase right.
  pack_scalar(*tables_, pixels_before + done, pixels.subspan(done),
              out.from(done / 8));
}

}  // namespace separation
