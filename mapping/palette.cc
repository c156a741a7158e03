/*
 * Loads a palette file whole, up to a size limit, and decides from its bytes how to parse it.
 * read_palette does the input and notes whether sepindex wrote the file; parse_palette then picks
 * the color table or the text parser, turning pictures away with a hint to use sepindex. Messages
 * carry the input's label. names_the_codes works on the finished palette and relies on the mark
 * that read_palette set.
 */
#include "mapping/palette.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "adobe_color_table.h"
#include "base/color_code.h"
#include "base/file.h"
#include "base/input_file.h"
#include "base/picture_format.h"
#include "base/sepindex_palette.h"
#include "base/whole_file.h"
#include "text_palette.h"

namespace mapping {

namespace {

// 1,048,576 bytes; the message in read_palette states this limit as 1 MiB, so the two change
// together.
constexpr std::size_t kMaxFileBytes = 1 << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The result is a view into the same bytes, three shorter if the mark was there, and is valid as
// long as they are.
std::string_view without_byte_order_mark(std::string_view text) {
  if (text.starts_with(kByteOrderMark))
    text.remove_prefix(kByteOrderMark.size());
  return text;
}

base::Status is_a_picture(const base::PictureKind& picture,
                          const std::string& name) {
  return base::Status::failure(
      "sepmap: " + name + ": a " + std::string(picture.name) +
      " picture, not a palette; sepindex makes a palette from a picture\n");
}

}  // namespace

base::Status parse_palette(std::string_view bytes, const std::string& name,
                           std::vector<Rgb>& colors) {
  // A table of 768 bytes may begin as a picture does; no picture is a
  // table.
  const bool table = is_adobe_color_table(bytes);
  // The table test takes precedence: bytes that pass both tests are parsed as a color table.
  if (const auto picture = base::picture_format(bytes); picture && !table) {
    return is_a_picture(*picture, name);
  }
  const base::Status status =
      table ? parse_adobe_color_table(bytes, name, colors)
            : parse_text_palette(without_byte_order_mark(bytes), name, colors);
  if (!status.is_ok()) return status;
  // A file can parse without error and still hold no color, so this is checked separately from the
  // status.
  if (colors.empty()) {
    return base::Status::failure("sepmap: " + name + " has no colors\n");
  }
  return base::Status::ok();
}

base::Status read_palette(const std::string& name, Palette& palette) {
  const std::string label = base::input_label(name);
  const auto cant_read = [&](const base::CallResult& cause) {
    return base::Status::failure("sepmap: can't read " + label, cause);
  };
  base::File file;
  if (const base::CallResult r = base::open_input(name, file); !r.is_ok()) {
    return cant_read(r);
  }
  // Far more than 256 color lines need; a longer file is no palette, and
  // the limit keeps a wrong argument from filling memory.
  std::vector<std::uint8_t> bytes;
  bool too_long;
  if (const base::CallResult r =
          base::read_whole_file(file, kMaxFileBytes, bytes, too_long);
      !r.is_ok()) {
    return cant_read(r);
  }
  static_cast<void>(file.close());  // only read: nothing to lose
  // This has to come before parsing, or a cut-off file could be taken for a whole palette.
  if (too_long) {
    // Most often a picture, which its first bytes tell.
    const std::string_view beginning(
        reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const auto picture = base::picture_format(beginning)) {
      return is_a_picture(*picture, label);
    }
    return base::Status::failure("sepmap: " + label +
                                 ": longer than 1 MiB, not a palette\n");
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()),
                              bytes.size());
  // Set before parsing, so it may be true even when parse_palette then fails; the palette is to be
  // used after an ok status. The header must be at the very first byte, ahead of any byte order
  // mark removal.
  palette.from_sepindex = text.starts_with(base::kSepindexPaletteHeader);
  return parse_palette(text, label, palette.colors);
}

bool names_the_codes(const Palette& palette) {
  // The size check also keeps the loop's indexing within colors. Eight matching colors in a file
  // without sepindex's header don't count.
  if (!palette.from_sepindex || palette.colors.size() != 8) return false;
  for (std::uint8_t code = 0; code < 8; ++code) {
    // Code 3, blue 1 plus red 2, must be exactly (255, 0, 255); one channel off by one makes the
    // palette an ordinary one.
    const auto full = [code](base::ColorCode bit) {
      return static_cast<std::uint8_t>((code & bit) != 0 ? 255 : 0);
    };
    const Rgb ideal{full(base::kRedBit), full(base::kGreenBit),
                    full(base::kBlueBit)};
    if (palette.colors[code] != ideal) return false;
  }
  return true;
}

}  // namespace mapping
