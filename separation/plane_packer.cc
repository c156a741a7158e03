#include "separation/plane_packer.h"

#include <cassert>

#include "separation/kernels.h"

namespace separation {

namespace {

using base::Plane;

// Where a plane's byte sits in a spread code (see KernelTables::spread).
constexpr unsigned spread_shift(Plane plane) {
  return 8 * static_cast<unsigned>(base::index_of(plane));
}

constexpr std::uint32_t spread_code(ColorCode code) {
  std::uint32_t spread = 0;
  for (const base::PlaneFile& plane : base::kPlanesInRgbOrder) {
    if (code & plane_bit(plane.plane))
      spread |= 1u << spread_shift(plane.plane);
  }
  return spread;
}

NibbleTables nibble_tables(const Colormap& colormap, DitherPhase phase,
                           Plane plane) {
  NibbleTables tables{};
  for (unsigned index = 0; index < 256; ++index) {
    if (!(colormap.lookup(static_cast<std::uint8_t>(index), phase) &
          plane_bit(plane))) {
      continue;
    }
    const unsigned row = index & 15, column = index >> 4;
    std::uint8_t* half = column < 8 ? tables.low : tables.high;
    half[row] = static_cast<std::uint8_t>(half[row] | (1u << (column & 7)));
  }
  return tables;
}

std::unique_ptr<const KernelTables> make_tables(const Colormap& colormap) {
  auto tables = std::make_unique<KernelTables>();
  tables->dithered = colormap.variant() == Variant::dithered;
  for (DitherPhase phase = 0; phase < 2; ++phase) {
    for (unsigned index = 0; index < 256; ++index) {
      const std::uint32_t spread =
          spread_code(colormap.lookup(static_cast<std::uint8_t>(index), phase));
      for (unsigned place = 0; place < 8; ++place) {
        tables->spread[phase][place][index] = spread << (7 - place);
      }
    }
    for (const base::PlaneFile& plane : base::kPlanesInRgbOrder) {
      tables->nibbles[phase][base::index_of(plane.plane)] =
          nibble_tables(colormap, phase, plane.plane);
    }
  }
  for (std::size_t k = 0; k < tables->phase_after.size(); ++k) {
    // Plain colormaps hold the same code at both phases, so any phase does.
    tables->phase_after[k] = static_cast<std::uint8_t>(
        tables->dithered ? dither_phase(k % kDitherPeriod + 1) : 0);
  }
  return tables;
}

// Packs up to 8 pixels into one byte of each plane.
void pack_byte(const KernelTables& tables, std::uint64_t pixels_before,
               const std::uint8_t* pixels, std::size_t count, std::size_t byte,
               PlaneBytes out) {
  assert(count >= 1 && count <= 8);
  const std::uint8_t* phase =
      &tables.phase_after[pixels_before % kDitherPeriod];
  std::uint32_t packed = 0;
  for (std::size_t i = 0; i < count; ++i) {
    packed |= tables.spread[phase[i]][i][pixels[i]];
  }
  out.red[byte] = static_cast<std::uint8_t>(packed >> spread_shift(Plane::red));
  out.green[byte] =
      static_cast<std::uint8_t>(packed >> spread_shift(Plane::green));
  out.blue[byte] =
      static_cast<std::uint8_t>(packed >> spread_shift(Plane::blue));
}

}  // namespace

std::span<std::uint8_t> PlaneBytes::of(Plane plane) const {
  switch (plane) {
    case Plane::red:
      return red;
    case Plane::green:
      return green;
    case Plane::blue:
      return blue;
  }
  return {};
}

PlaneBytes PlaneBytes::from(std::size_t offset) const {
  return {.red = red.subspan(offset),
          .green = green.subspan(offset),
          .blue = blue.subspan(offset)};
}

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
    : kernel_(kernel), tables_(make_tables(colormap)) {
  assert(kernel_available(kernel));
}

PlanePacker::~PlanePacker() = default;

void PlanePacker::pack(std::uint64_t pixels_before,
                       std::span<const std::uint8_t> pixels,
                       PlaneBytes out) const {
  [[maybe_unused]] const std::size_t bytes = (pixels.size() + 7) / 8;
  assert(out.red.size() >= bytes && out.green.size() >= bytes &&
         out.blue.size() >= bytes);
  if (kernel_ == Kernel::avx2) {
    const std::size_t done = pack_avx2(*tables_, pixels_before, pixels, out);
    assert(done % 8 == 0);
    pixels_before += done;
    pixels = pixels.subspan(done);
    out = out.from(done / 8);
  }
  pack_scalar(*tables_, pixels_before, pixels, out);
}

void pack_scalar(const KernelTables& tables, std::uint64_t pixels_before,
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

}  // namespace separation
