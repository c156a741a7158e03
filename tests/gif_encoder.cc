/*
 * Makes a GIF in memory with giflib, which hands its output to a callback that appends to the
 * result. The screen descriptor goes first, then for each frame an optional graphic control, the
 * image descriptor and the rows, an order the format needs. Failures giflib reports become
 * exceptions naming the call.
 */
#include <gif_lib.h>

#include <bit>
#include <cassert>
#include <stdexcept>

#include "format_encoders.h"

namespace tests {

namespace {

int on_write(GifFileType* gif, const GifByteType* data, int size) {
  // UserData is the address EGifOpen was given, so that vector must outlive the encoder; returning
  // less than `size` would count as a failed write.
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + size);
  return size;
}

// A giflib color map of RGB triples; null for none. The caller frees it.
ColorMapObject* color_map(const Bytes& table) {
  if (table.empty()) return nullptr;
  const int count = static_cast<int>(table.size() / 3);
  // giflib refuses other counts: 12 bytes make 4 colors, but 9 would make 3.
  assert(std::has_single_bit(static_cast<unsigned>(count)));
  ColorMapObject* map = GifMakeMapObject(
      count, reinterpret_cast<const GifColorType*>(table.data()));
  if (map == nullptr) throw std::runtime_error("GifMakeMapObject");
  return map;
}

void check(int result, const char* what) {
  if (result == GIF_ERROR) throw std::runtime_error(what);
}

}  // namespace

Bytes encode_gif(const GifPicture& picture) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, on_write, &error);
  if (gif == nullptr) throw std::runtime_error("EGifOpen");
  // Set before the screen descriptor, because the signature is written along with it; graphic
  // controls belong to GIF89a.
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = color_map(picture.global_table);
  check(EGifPutScreenDesc(gif, picture.screen_width, picture.screen_height, 8,
                          0, global),
        "EGifPutScreenDesc");
  // giflib has made its own copy by now; null is allowed here.
  GifFreeMapObject(global);
  for (const GifFrame& frame : picture.frames) {
    if (frame.transparent >= 0) {
      GraphicsControlBlock control = {};
      control.TransparentColor = frame.transparent;
      GifByteType block[4];
      const std::size_t length = EGifGCBToExtension(&control, block);
      check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE,
                             static_cast<int>(length), block),
            "EGifPutExtension");
    }
    // giflib drops, without freeing, the copy of a frame's table that it
    // keeps when the next frame has none.
    if (frame.local_table.empty() && gif->Image.ColorMap != nullptr) {
      GifFreeMapObject(gif->Image.ColorMap);
      gif->Image.ColorMap = nullptr;
    }
    ColorMapObject* local = color_map(frame.local_table);
    check(EGifPutImageDesc(gif, frame.left, frame.top, frame.width,
                           frame.height, frame.interlaced, local),
          "EGifPutImageDesc");
    GifFreeMapObject(local);
    // giflib writes the rows in the order given: an interlaced frame's in
    // the order of its passes.
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    // With 5 rows the passes write row 0, then 4, then 2, then 1 and 3; a pass starting beyond the
    // height writes nothing.
    const int passes = frame.interlaced ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      for (int y = frame.interlaced ? kStart[pass] : 0; y < frame.height;
           y += frame.interlaced ? kStep[pass] : 1) {
        Bytes row(frame.indices.begin() + y * frame.width,
                  frame.indices.begin() + (y + 1) * frame.width);
        check(EGifPutLine(gif, row.data(), frame.width), "EGifPutLine");
      }
    }
  }
  // Closing writes the trailer, so `out` is a whole GIF only after this.
  check(EGifCloseFile(gif, &error), "EGifCloseFile");
  return out;
}

}  // namespace tests
