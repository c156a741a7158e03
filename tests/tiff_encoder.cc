/*
 * Builds TIFF files in memory with libtiff, so that tests get pictures of chosen layout, depth,
 * compression and byte order. encode_tiff opens libtiff on a MemoryFile through the callbacks
 * below, and write_page adds one directory for each page: tags first, then tiles or scanlines.
 * Sample values pass through row_of, which picks and pads them, and pack_row, which lays out their
 * bits. A failed tile, scanline or directory write throws std::runtime_error.
 */
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "format_encoders.h"

namespace tests {

namespace {

// A file in memory that libtiff writes and reads back.
struct MemoryFile {
  Bytes bytes;
  std::size_t at = 0;
};

// A position at or past the end gives 0 bytes: the inner min keeps the unsigned subtraction from
// wrapping, so at 10 of 6 bytes leaves 6 - 6 = 0.
tmsize_t on_read(thandle_t file, void* data, tmsize_t size) {
  auto* f = static_cast<MemoryFile*>(file);
  const std::size_t given =
      std::min<std::size_t>(size, f->bytes.size() - std::min(f->at, f->bytes.size()));
  std::memcpy(data, f->bytes.data() + f->at, given);
  f->at += given;
  return static_cast<tmsize_t>(given);
}
tmsize_t on_write(thandle_t file, void* data, tmsize_t size) {
  auto* f = static_cast<MemoryFile*>(file);
  // Writing past the end grows the file, and any gap left by a seek becomes zeros: 8 bytes at 100
  // in an 80-byte file make it 108 long, with 80 to 99 zero.
  if (f->at + size > f->bytes.size()) f->bytes.resize(f->at + size);
  std::memcpy(f->bytes.data() + f->at, data, size);
  f->at += size;
  return size;
}
toff_t on_seek(thandle_t file, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(file);
  const std::uint64_t base = whence == SEEK_CUR   ? f->at
                             : whence == SEEK_END ? f->bytes.size()
                                                  : 0;
  // The offset is unsigned, so a negative one arrives wrapped and the addition wraps it back. The
  // file does not grow here, only on a later write.
  f->at = base + offset;
  return f->at;
}
// Nothing to release: encode_tiff owns the MemoryFile and reads it after the close.
int on_close(thandle_t) { return 0; }
toff_t on_size(thandle_t file) { return static_cast<MemoryFile*>(file)->bytes.size(); }
// Returning 0 says that mapping is unavailable, so libtiff reads through on_read.
int no_map(thandle_t, void**, toff_t*) { return 0; }
void no_unmap(thandle_t, void*, toff_t) {}

// A row's samples at `bits` bits, packed from the most significant bit.
Bytes pack_row(const std::uint16_t* samples, std::size_t count, int bits) {
  if (bits == 16) {
    Bytes out(2 * count);
    std::memcpy(out.data(), samples, out.size());  // the machine's order
    return out;
  }
  // The row is rounded up to whole bytes with zero bits at its end. At 4 bits, samples 0xA, 0x3,
  // 0xF take (12 + 7) / 8 = 2 bytes: 0xA3, 0xF0.
  Bytes out((count * bits + 7) / 8, 0);
  for (std::size_t i = 0; i < count; ++i) {
    for (int b = 0; b < bits; ++b) {
      if ((samples[i] >> (bits - 1 - b)) & 1) {
        const std::size_t bit = i * bits + b;
        out[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
      }
    }
  }
  return out;
}

void write_page(TIFF* tiff, const TiffPicture& p) {
  const std::uint16_t samples = static_cast<std::uint16_t>(p.samples_per_pixel);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, p.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, p.photometric);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, p.compression);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
               p.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  // The JPEG settings exist only once the compression is set, so they must follow it.
  if (p.compression == COMPRESSION_JPEG) {
    TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 95);
    // libtiff converts RGB to YCbCr only for interleaved samples.
    if (p.photometric == PHOTOMETRIC_YCBCR && !p.planes) {
      TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
  }
  if (p.orientation != 1) TIFFSetField(tiff, TIFFTAG_ORIENTATION, p.orientation);
  if (!p.extra_samples.empty()) {
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES,
                 static_cast<std::uint16_t>(p.extra_samples.size()),
                 p.extra_samples.data());
  }
  if (!p.colormap.empty()) {
    // The three channels lie one after another, n entries each: 48 entries at 4 bits put red at 0,
    // green at 16 and blue at 32. libtiff reads 2^bits entries from each pointer.
    const std::size_t n = p.colormap.size() / 3;
    TIFFSetField(tiff, TIFFTAG_COLORMAP, p.colormap.data(),
                 p.colormap.data() + n, p.colormap.data() + 2 * n);
  }
  if (!p.icc.empty()) {
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(p.icc.size()),
                 p.icc.data());
  }
  // For three samples per pixel, separate planes give 3 passes of 1 value a pixel, interleaved
  // ones 1 pass of 3.
  const std::size_t stored = p.planes ? 1 : samples;
  const std::size_t planes = p.planes ? samples : 1;
  // One sample of plane `plane`, or all the pixel's, at (x, y).
  const auto row_of = [&](std::uint32_t y, std::uint32_t x0, std::uint32_t n,
                          std::size_t plane) {
    std::vector<std::uint16_t> values;
    for (std::uint32_t x = x0; x < x0 + n; ++x) {
      for (std::size_t s = 0; s < stored; ++s) {
        // Tiles at the right and bottom edges reach beyond the picture and are filled with zeros:
        // at width 20 with tiles of 16, columns 20 to 31 of the second tile.
        const bool inside = x < p.width && y < p.height;
        values.push_back(!inside         ? 0
                         : p.every_sample ? *p.every_sample
                                          : p.samples[(std::size_t{y} * p.width + x) * samples +
                                                      (p.planes ? plane : s)]);
      }
    }
    return pack_row(values.data(), values.size(), p.bits);
  };
  if (p.tile_size != 0) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, p.tile_size);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, p.tile_size);
    for (std::size_t plane = 0; plane < planes; ++plane) {
      for (std::uint32_t ty = 0; ty < p.height; ty += p.tile_size) {
        for (std::uint32_t tx = 0; tx < p.width; tx += p.tile_size) {
          // Each row is packed by itself, so every tile row starts on a byte boundary.
          Bytes tile;
          for (std::uint32_t r = 0; r < p.tile_size; ++r) {
            const Bytes row = row_of(ty + r, tx, p.tile_size, plane);
            tile.insert(tile.end(), row.begin(), row.end());
          }
          if (TIFFWriteEncodedTile(
                  tiff, TIFFComputeTile(tiff, tx, ty, 0, static_cast<std::uint16_t>(plane)),
                  tile.data(), static_cast<tmsize_t>(tile.size())) < 0) {
            throw std::runtime_error("TIFFWriteEncodedTile");
          }
        }
      }
    }
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, p.rows_per_strip);
    // Planes are the outer loop because scanlines must reach a compressed strip in order.
    for (std::size_t plane = 0; plane < planes; ++plane) {
      for (std::uint32_t y = 0; y < p.height; ++y) {
        Bytes row = row_of(y, 0, p.width, plane);
        if (TIFFWriteScanline(tiff, row.data(), y, static_cast<std::uint16_t>(plane)) < 0) {
          throw std::runtime_error("TIFFWriteScanline");
        }
      }
    }
  }
  // Ends this page's directory, so the next page starts with fresh tags.
  if (!TIFFWriteDirectory(tiff)) throw std::runtime_error("TIFFWriteDirectory");
}

}  // namespace

Bytes encode_tiff(const std::vector<TiffPicture>& pages, bool big_endian) {
  MemoryFile file;
  TIFF* tiff = TIFFClientOpen("test", big_endian ? "wb" : "wl", &file, on_read,
                              on_write, on_seek, on_close, on_size, no_map,
                              no_unmap);
  if (tiff == nullptr) throw std::runtime_error("TIFFClientOpen");
  for (const TiffPicture& page : pages) write_page(tiff, page);
  // Closing may still write through the callbacks, so the bytes are taken only afterwards.
  TIFFClose(tiff);
  return file.bytes;
}

}  // namespace tests
