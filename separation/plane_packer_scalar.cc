// The portable kernel: a plane byte is the OR of eight table lookups, one
// per pixel (two halves of four), from the table of the byte's phase
// pattern (see SpreadTable and KernelTables::spread). Along a row of 512
// every plane byte has the same pattern, so the pixels' phases are never
// looked up; a byte that straddles two rows takes its bits from both
// patterns, and only a last partial byte is packed pixel by pixel with the
// phase of each. Four plane bytes at a time are stored with one write to
// each plane.
#include <algorithm>
#include <cassert>

#include "kernels.h"

namespace separation {

namespace {

using base::PlaneFile;

// The spread codes of four pixels of one pattern, ORed: half a plane byte
// in the low bits of each plane's.
std::uint64_t spread_half(const SpreadTable& spread,
                          const std::uint8_t* pixels) {
  return (spread[0][pixels[0]] | spread[1][pixels[1]]) |
         (spread[2][pixels[2]] | spread[3][pixels[3]]);
}

// The same for eight pixels: a whole plane byte.
std::uint64_t spread_byte(const SpreadTable& spread,
                          const std::uint8_t* pixels) {
  return spread_half(spread, pixels) << 4 | spread_half(spread, pixels + 4);
}

void store_one(std::uint64_t spread, std::size_t byte, PlaneBytes out) {
  for (const PlaneFile& plane : base::kPlanesInRgbOrder) {
    out.of(plane.plane)[byte] =
        static_cast<std::uint8_t>(spread >> spread_shift(plane.plane));
  }
}

// Each word holds two plane bytes, the second shifted by 8.
void store_four(std::uint64_t first, std::uint64_t second, std::size_t byte,
                PlaneBytes out) {
  for (const PlaneFile& plane : base::kPlanesInRgbOrder) {
    const std::uint32_t four =
        static_cast<std::uint32_t>((first >> spread_shift(plane.plane)) &
                                   0xFFFF) |
        static_cast<std::uint32_t>((second >> spread_shift(plane.plane)) &
                                   0xFFFF)
            << 16;
    // Byte by byte, first byte lowest, whatever the byte order: compilers
    // make this one store.
    std::uint8_t* bytes = &out.of(plane.plane)[byte];
    for (int i = 0; i < 4; ++i) {
      bytes[i] = static_cast<std::uint8_t>(four >> (8 * i));
    }
  }
}

// Packs `bytes` whole plane bytes whose pixels all follow one pattern.
void pack_one_pattern(const SpreadTable& spread, const std::uint8_t* pixels,
                      std::size_t bytes, PlaneBytes out) {
  std::size_t byte = 0;
  for (; byte + 4 <= bytes; byte += 4, pixels += 32) {
    store_four(
        spread_byte(spread, pixels) | spread_byte(spread, pixels + 8) << 8,
        spread_byte(spread, pixels + 16) | spread_byte(spread, pixels + 24)
                                               << 8,
        byte, out);
  }
  for (; byte < bytes; ++byte, pixels += 8) {
    store_one(spread_byte(spread, pixels), byte, out);
  }
}

// Packs up to 8 pixels into one byte of each plane, each pixel with its own
// phase.
void pack_by_pixel(const KernelTables& tables, std::uint64_t pixels_before,
                   const std::uint8_t* pixels, std::size_t count,
                   std::size_t byte, PlaneBytes out) {
  assert(count >= 1 && count <= 8);
  const std::uint8_t* phase =
      &tables.phase_after[pixels_before % base::kDitherPeriod];
  std::uint64_t spread = 0;
  for (std::size_t i = 0; i < count; ++i) {
    spread |= tables.spread[phase[i] ^ (i & 1)][i % 4][pixels[i]]
              << (i < 4 ? 4 : 0);
  }
  store_one(spread, byte, out);
}

// Packs the plane byte whose pixels from place `first_of_next` (1 to 7) on
// begin the next row: those take the other pattern, since the first pixel
// of a row repeats the phase of the last one before it.
void pack_across_rows(const KernelTables& tables, std::uint64_t pixels_before,
                      const std::uint8_t* pixels, unsigned first_of_next,
                      std::size_t byte, PlaneBytes out) {
  assert(first_of_next >= 1 && first_of_next <= 7);
  const base::DitherPhase pattern =
      tables.phase_after[pixels_before % base::kDitherPeriod];
  const std::uint64_t bits_in_row = 0xFFu << (8 - first_of_next) & 0xFFu;
  std::uint64_t in_row = 0;
  for (const PlaneFile& plane : base::kPlanesInRgbOrder) {
    in_row |= bits_in_row << spread_shift(plane.plane);
  }
  store_one((spread_byte(tables.spread[pattern], pixels) & in_row) |
                (spread_byte(tables.spread[pattern ^ 1], pixels) & ~in_row),
            byte, out);
}

}  // namespace

void pack_scalar(const KernelTables& tables, std::uint64_t pixels_before,
                 std::span<const std::uint8_t> pixels, PlaneBytes out) {
  const std::size_t whole = pixels.size() / 8;
  std::size_t byte = 0;
  while (byte < whole) {
    const std::uint64_t before = pixels_before + 8 * byte;
    // Plain pictures have one pattern throughout.
    const std::size_t in_row =
        tables.dithered ? base::pixels_left_in_row(before) / 8 : whole;
    if (in_row == 0) {
      pack_across_rows(tables, before, &pixels[8 * byte],
                       static_cast<unsigned>(base::pixels_left_in_row(before)),
                       byte, out);
      ++byte;
      continue;
    }
    const std::size_t bytes = std::min(in_row, whole - byte);
    pack_one_pattern(
        tables.spread[tables.phase_after[before % base::kDitherPeriod]],
        &pixels[8 * byte], bytes, out.from(byte));
    byte += bytes;
  }
  if (const std::size_t rest = pixels.size() % 8; rest != 0) {
    pack_by_pixel(tables, pixels_before + 8 * whole, &pixels[8 * whole], rest,
                  whole, out);
  }
}

}  // namespace separation
