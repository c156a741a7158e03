/*
 * Walks a HEIF file's nested boxes without decoding pixels, and compares the sizes that grids and
 * overlays carry in their own data with the sizes in their properties. A bounded big-endian cursor
 * splits bytes into boxes, and each top-level meta box is gathered into a map of items keyed by
 * id. The check then fetches each derived item's bytes through its extents, reads the output size
 * and returns the first failure. Types and bodies are views into the caller's bytes, so those must
 * outlive everything built here.
 */
#include "heif_grid.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "picture/failure.h"
#include "picture/picture.h"

namespace indexing {

namespace {

// Big-endian numbers from a span; a read past its end gives 0 and marks
// the reader spent, so that a damaged box stops the walk.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // A size of 0 gives 0 without marking the reader spent, which read_iloc relies on for fields a
  // file declares absent. Bytes 01 02 read as size 2 give 258.
  std::uint64_t number(std::size_t size) {
    std::uint64_t v = 0;
    // at_ never passes the end, so this subtraction cannot wrap; comparing at_ + size instead
    // could overflow.
    if (size > bytes_.size() - at_) {
      at_ = bytes_.size();
      spent_ = true;
      return 0;
    }
    for (std::size_t i = 0; i < size; ++i) v = v << 8 | bytes_[at_++];
    return v;
  }
  std::string_view type() {
    if (bytes_.size() - at_ < 4) {
      spent_ = true;
      return {};
    }
    const auto* at = reinterpret_cast<const char*>(&bytes_[at_]);
    at_ += 4;
    return {at, 4};
  }
  // Clamps to the end rather than passing it, which keeps left() and rest() valid after a skip
  // that is too long.
  void skip(std::uint64_t size) {
    if (size > left()) spent_ = true;
    at_ += static_cast<std::size_t>(std::min<std::uint64_t>(size, left()));
  }
  std::size_t left() const { return bytes_.size() - at_; }
  bool spent() const { return spent_; }
  std::span<const std::uint8_t> rest() const { return bytes_.subspan(at_); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool spent_ = false;
};

struct Box {
  std::string_view type;
  std::span<const std::uint8_t> body;
};

// The boxes laid one after another in `bytes`, as far as they lie whole.
std::vector<Box> boxes_in(std::span<const std::uint8_t> bytes) {
  std::vector<Box> boxes;
  Reader r(bytes);
  while (r.left() >= 8) {
    const std::span<const std::uint8_t> start = r.rest();
    std::uint64_t size = r.number(4);
    const std::string_view type = r.type();
    // The size counts the header too: a box of size 24 has 8 bytes of header and 16 of body.
    std::uint64_t header = 8;
    // A size of 1 means that the real size follows the type as 64 bits; 0 means that the box runs
    // to the end of its container.
    if (size == 1) {
      size = r.number(8);
      header = 16;
    } else if (size == 0) {
      size = start.size();
    }
    // A size below the header would wrap the body's length in the subtraction below. Boxes already
    // collected are kept.
    if (r.spent() || size < header || size > start.size()) break;
    boxes.push_back({type, start.subspan(header, size - header)});
    r.skip(size - header);
  }
  return boxes;
}

struct Size {
  std::uint64_t width = 0, height = 0;
};

struct Extent {
  std::uint64_t offset = 0, length = 0;
};

// Built up from several boxes in whatever order they name the id, so an item may have extents or
// tiles and still an empty type.
struct Item {
  std::string_view type;
  std::optional<Size> ispe;
  std::vector<std::uint32_t> tiles;  // dimg references
  std::vector<Extent> extents;       // in the file, or in idat
  bool in_idat = false;
};

class MetaBox {
 public:
  explicit MetaBox(std::span<const std::uint8_t> meta) {
    Reader r(meta);
    r.skip(4);  // version and flags
    std::vector<Size> properties;
    // Kept until the walk is over: ipma refers to properties by position, so the whole ipco list
    // must exist first, wherever the two boxes stand. If either box is absent, its empty span
    // reads as zero entries.
    std::span<const std::uint8_t> iloc, ipma;
    for (const Box& box : boxes_in(r.rest())) {
      if (box.type == "iinf") read_iinf(box.body);
      if (box.type == "iref") read_iref(box.body);
      if (box.type == "iloc") iloc = box.body;
      if (box.type == "idat") idat_ = box.body;
      if (box.type == "iprp") {
        for (const Box& part : boxes_in(box.body)) {
          if (part.type == "ipco") {
            for (const Box& property : boxes_in(part.body)) {
              // Properties other than ispe take a zero Size as placeholder, so that positions
              // still match ipma's indices.
              properties.push_back(property.type == "ispe"
                                       ? ispe_of(property.body)
                                       : Size{});
            }
          }
          if (part.type == "ipma") ipma = part.body;
        }
      }
    }
    read_ipma(ipma, properties);
    read_iloc(iloc);
  }

  const std::map<std::uint32_t, Item>& items() const { return items_; }

  // The item's data, whole, where it lies within the file.
  std::optional<std::vector<std::uint8_t>> data_of(
      const Item& item, std::span<const std::uint8_t> file) const {
    std::vector<std::uint8_t> data;
    const std::span<const std::uint8_t> from = item.in_idat ? idat_ : file;
    for (const Extent& e : item.extents) {
      // An offset that read_iloc saturated to UINT64_MAX is refused here too.
      if (e.offset > from.size()) return std::nullopt;
      // A length of 0 reaches to the end.
      const std::uint64_t length =
          e.length == 0 ? from.size() - e.offset : e.length;
      // Compared with what remains after the offset, so no sum can overflow: in 100 bytes, offset
      // 90 with length 0 takes 10 bytes, and length 11 is refused.
      if (length > from.size() - e.offset) return std::nullopt;
      const auto at = from.begin() + static_cast<std::ptrdiff_t>(e.offset);
      data.insert(data.end(), at, at + static_cast<std::ptrdiff_t>(length));
    }
    return data;
  }

 private:
  static Size ispe_of(std::span<const std::uint8_t> body) {
    Reader r(body);
    r.skip(4);
    Size size;
    size.width = r.number(4);
    size.height = r.number(4);
    return r.spent() ? Size{} : size;
  }

  void read_iinf(std::span<const std::uint8_t> body) {
    Reader r(body);
    const std::uint64_t version = r.number(1);
    r.skip(3);
    // The entry count is passed over, as the walk below ends with the bytes.
    r.skip(version == 0 ? 2 : 4);
    for (const Box& infe : boxes_in(r.rest())) {
      if (infe.type != "infe") continue;
      Reader e(infe.body);
      const std::uint64_t infe_version = e.number(1);
      e.skip(3);
      // Entries before version 2 carry no four-character item type.
      if (infe_version < 2) continue;
      const auto id =
          static_cast<std::uint32_t>(e.number(infe_version == 2 ? 2 : 4));
      e.skip(2);  // the protection index
      const std::string_view type = e.type();
      if (!e.spent()) items_[id].type = type;
    }
  }

  void read_iref(std::span<const std::uint8_t> body) {
    Reader r(body);
    // Version 0 writes item ids in 2 bytes, later versions in 4; this holds for both ends of a
    // reference.
    const std::size_t id_size = r.number(1) == 0 ? 2 : 4;
    r.skip(3);
    for (const Box& reference : boxes_in(r.rest())) {
      if (reference.type != "dimg") continue;
      Reader d(reference.body);
      const auto from = static_cast<std::uint32_t>(d.number(id_size));
      const std::uint64_t count = d.number(2);
      for (std::uint64_t i = 0; i < count && !d.spent(); ++i) {
        const auto to = static_cast<std::uint32_t>(d.number(id_size));
        if (!d.spent()) items_[from].tiles.push_back(to);
      }
    }
  }

  void read_ipma(std::span<const std::uint8_t> body,
                 const std::vector<Size>& properties) {
    Reader r(body);
    const std::uint64_t version = r.number(1);
    const bool wide_index = (r.number(3) & 1) != 0;
    const std::uint64_t entries = r.number(4);
    // The spent test ends the loop early when a damaged count promises more entries than the bytes
    // hold.
    for (std::uint64_t i = 0; i < entries && !r.spent(); ++i) {
      const auto id = static_cast<std::uint32_t>(r.number(version < 1 ? 2 : 4));
      const std::uint64_t count = r.number(1);
      for (std::uint64_t k = 0; k < count && !r.spent(); ++k) {
        // The top bit is the essential flag, not part of the index: a byte 0x83 means property 3.
        const std::uint64_t index =
            wide_index ? r.number(2) & 0x7FFF : r.number(1) & 0x7F;
        // Indices count from 1, and 0 means no property. The width test drops the placeholders; of
        // several ispe properties, the last one stays.
        if (index >= 1 && index <= properties.size() &&
            properties[index - 1].width != 0) {
          items_[id].ispe = properties[index - 1];
        }
      }
    }
  }

  void read_iloc(std::span<const std::uint8_t> body) {
    Reader r(body);
    const std::uint64_t version = r.number(1);
    r.skip(3);
    const std::uint64_t sizes = r.number(2);
    // Four 4-bit field widths in bytes: 0x4480 gives offsets of 4, lengths of 4, bases of 8 and no
    // extent index. Version 0 has no index field, so its low bits are ignored.
    const std::size_t offset_size = sizes >> 12, length_size = sizes >> 8 & 15,
                      base_size = sizes >> 4 & 15,
                      index_size = version >= 1 ? sizes & 15 : 0;
    const std::uint64_t count = r.number(version < 2 ? 2 : 4);
    for (std::uint64_t i = 0; i < count && !r.spent(); ++i) {
      const auto id = static_cast<std::uint32_t>(r.number(version < 2 ? 2 : 4));
      const std::uint64_t method = version >= 1 ? r.number(2) & 15 : 0;
      r.skip(2);  // the data reference
      const std::uint64_t base = r.number(base_size);
      const std::uint64_t extents = r.number(2);
      Item& item = items_[id];
      // Construction method 1 counts offsets from the start of the idat body instead of the file.
      item.in_idat = method == 1;
      for (std::uint64_t e = 0; e < extents && !r.spent(); ++e) {
        r.skip(index_size);
        const std::uint64_t offset = r.number(offset_size);
        // Braces evaluate left to right, and the offset is already read, so the length comes from
        // the bytes after it.
        item.extents.push_back(
            {offset > UINT64_MAX - base ? UINT64_MAX : base + offset,
             r.number(length_size)});
      }
    }
  }

  std::map<std::uint32_t, Item> items_;
  std::span<const std::uint8_t> idat_;
};

// The output size a grid's or overlay's data gives.
std::optional<Size> derived_size(std::string_view type,
                                 std::span<const std::uint8_t> data) {
  Reader r(data);
  r.skip(1);  // version
  // The low flag bit chooses 32-bit sides over 16-bit ones. Grid data 00 00 01 01 04 00 03 00
  // gives 1024 x 768.
  const std::size_t size = (r.number(1) & 1) != 0 ? 4 : 2;
  r.skip(type == "grid" ? 2 : 8);  // rows and columns, or the fill color
  Size s;
  s.width = r.number(size);
  s.height = r.number(size);
  if (r.spent()) return std::nullopt;
  return s;
}

std::string sides(const Size& s) {
  return std::to_string(s.width) + " x " + std::to_string(s.height);
}

}  // namespace

base::Status check_heif_derived_images(std::span<const std::uint8_t> bytes,
                                       const std::string& name) {
  for (const Box& top : boxes_in(bytes)) {
    if (top.type != "meta") continue;
    const MetaBox meta(top.body);
    for (const auto& [id, item] : meta.items()) {
      if (item.type != "grid" && item.type != "iovl") continue;
      const auto data = meta.data_of(item, bytes);
      // Items whose data or size cannot be read are passed over, not refused, and the remaining
      // items are still checked.
      if (!data) continue;
      const std::optional<Size> size = derived_size(item.type, *data);
      if (!size) continue;
      if (base::Status s = check_pixel_count(name, size->width, size->height);
          !s.is_ok()) {
        return s;
      }
      // A derived image with no ispe at all is refused as well, and the message then says "no
      // size".
      if (!item.ispe || item.ispe->width != size->width ||
          item.ispe->height != size->height) {
        return bad_picture(
            name, "HEIF",
            "a " + std::string(item.type == "grid" ? "grid" : "canvas") +
                " of " + sides(*size) + " in an image of " +
                (item.ispe ? sides(*item.ispe) : std::string("no size")));
      }
      for (const std::uint32_t tile_id : item.tiles) {
        const auto tile = meta.items().find(tile_id);
        if (tile == meta.items().end() || !tile->second.ispe) continue;
        const Size& t = *tile->second.ispe;
        // Pixel counts are compared, not sides, and an equal count passes. Each side comes from at
        // most 4 bytes, so the products fit in 64 bits.
        if (t.width * t.height > size->width * size->height) {
          return bad_picture(name, "HEIF",
                             "a tile of " + sides(t) + " in a grid of " +
                                 sides(*size));
        }
      }
    }
  }
  return base::Status::ok();
}

}  // namespace indexing
