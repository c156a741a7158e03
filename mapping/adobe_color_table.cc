/*
 * Tells a binary color table from palette text by size and content, then unpacks its byte triples
 * into colors. The parser only asserts the size, so the size test in is_adobe_color_table has to
 * come first. A refused count leaves the caller's colors untouched, because they are cleared only
 * after that check.
 */
#include "adobe_color_table.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace mapping {

namespace {

constexpr std::size_t kTableBytes = 3 * kMaxColors;
constexpr std::size_t kWithCountBytes = kTableBytes + 4;

bool is_control_byte(unsigned char byte) {
  return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') ||
         byte == 0x7f;
}

// Each byte passes through unsigned char because a signed char of 0x80 or more would widen with
// its sign bits set. The bytes 01 00 give 1 << 8 | 0 = 256; at + 1 must lie inside the view.
unsigned big_endian_16(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) << 8 |
         static_cast<unsigned char>(bytes[at + 1]);
}

}  // namespace

bool is_adobe_color_table(std::string_view bytes) {
  if (bytes.size() != kTableBytes && bytes.size() != kWithCountBytes) {
    return false;
  }
  const bool one_line = bytes.find('\n') == std::string_view::npos;
  return one_line || std::any_of(bytes.begin(), bytes.end(), [](char c) {
           return is_control_byte(static_cast<unsigned char>(c));
         });
}

base::Status parse_adobe_color_table(std::string_view bytes,
                                     const std::string& name,
                                     std::vector<Rgb>& colors) {
  assert(bytes.size() == kTableBytes || bytes.size() == kWithCountBytes);
  const std::size_t count = bytes.size() == kTableBytes
                                ? kMaxColors
                                : big_endian_16(bytes, kTableBytes);
  if (count > kMaxColors) {
    return base::Status::failure("sepmap: " + name +
                                 ": Adobe color table with a color count of " +
                                 std::to_string(count) + ", more than 256\n");
  }
  colors.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const auto channel = [&](std::size_t c) {
      return static_cast<std::uint8_t>(bytes[3 * i + c]);
    };
    colors.push_back({channel(0), channel(1), channel(2)});
  }
  return base::Status::ok();
}

}  // namespace mapping
