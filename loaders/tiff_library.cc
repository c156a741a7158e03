// libtiff, opened when sepindex first reads a TIFF picture
// (delay_loaded_library.h): each function tiff_decoder.cc calls, defined
// with tiffio.h's signature, calls libtiff's own; the variadic ones call
// their va_list forms.
#include "loaders/delay_loaded_library.h"

#if SEP_HAVE_TIFF
#include <tiffio.h>

#include <cstdarg>

// Three names here differ from the functions defined below: TIFFVGetField, TIFFVGetFieldDefaulted
// and TIFFVSetField stand in for the variadic forms. C++ has no way to pass a "..." on to another
// function, but a va_list can be passed, so those are the entry points needed from libtiff.
#define SEP_TIFF_FUNCTIONS(F)             \
  F(TIFFClientOpenExt)                    \
  F(TIFFClose)                            \
  F(TIFFComputeStrip)                     \
  F(TIFFComputeTile)                      \
  F(TIFFVGetField)                        \
  F(TIFFVGetFieldDefaulted)               \
  F(TIFFGetStrileByteCountWithErr)        \
  F(TIFFGetStrileOffsetWithErr)           \
  F(TIFFIsTiled)                          \
  F(TIFFNumberOfStrips)                   \
  F(TIFFNumberOfTiles)                    \
  F(TIFFOpenOptionsAlloc)                 \
  F(TIFFOpenOptionsFree)                  \
  F(TIFFOpenOptionsSetErrorHandlerExtR)   \
  F(TIFFOpenOptionsSetMaxSingleMemAlloc)  \
  F(TIFFOpenOptionsSetWarningHandlerExtR) \
  F(TIFFReadEncodedStrip)                 \
  F(TIFFReadEncodedTile)                  \
  F(TIFFReadScanline)                     \
  F(TIFFScanlineSize)                     \
  F(TIFFVSetField)                        \
  F(TIFFStripSize)                        \
  F(TIFFTileSize)
SEP_DELAY_LOADED_LIBRARY(tiff, SEP_TIFF_SONAME, SEP_TIFF_FUNCTIONS)

extern "C" {

// The callbacks go to libtiff as they are, and it calls them directly with client as their first
// argument. What client refers to must therefore outlive the TIFF, up to and including TIFFClose,
// which calls the close callback. A null result means the open failed.
TIFF* TIFFClientOpenExt(const char* name, const char* mode, thandle_t client,
                        TIFFReadWriteProc read, TIFFReadWriteProc write,
                        TIFFSeekProc seek, TIFFCloseProc close,
                        TIFFSizeProc size, TIFFMapFileProc map,
                        TIFFUnmapFileProc unmap, TIFFOpenOptions* options) {
  return SEP_REAL(libtiff(), TIFFClientOpenExt)(
      name, mode, client, read, write, seek, close, size, map, unmap, options);
}
void TIFFClose(TIFF* tiff) { SEP_REAL(libtiff(), TIFFClose)(tiff); }
// sample matters when the planes are stored separately; with interleaved samples the strip follows
// from the row alone.
uint32_t TIFFComputeStrip(TIFF* tiff, uint32_t row, uint16_t sample) {
  return SEP_REAL(libtiff(), TIFFComputeStrip)(tiff, row, sample);
}
uint32_t TIFFComputeTile(TIFF* tiff, uint32_t x, uint32_t y, uint32_t z,
                         uint16_t sample) {
  return SEP_REAL(libtiff(), TIFFComputeTile)(tiff, x, y, z, sample);
}
// The caller's pointers travel inside the va_list. For TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH,
// &width), values holds &width and libtiff writes the width through it. Their number and types
// must suit the tag, as the compiler can't check them. The result is 1 if the tag is set and 0 if
// not.
int TIFFGetField(TIFF* tiff, uint32_t tag, ...) {
  va_list values;
  va_start(values, tag);
  // The result is kept in a variable because va_end has to run before the function returns.
  const int got = SEP_REAL(libtiff(), TIFFVGetField)(tiff, tag, values);
  va_end(values);
  return got;
}
// Works as TIFFGetField does, but libtiff fills in the TIFF default for an absent tag that has
// one: a file without BitsPerSample gives 1.
int TIFFGetFieldDefaulted(TIFF* tiff, uint32_t tag, ...) {
  va_list values;
  va_start(values, tag);
  const int got =
      SEP_REAL(libtiff(), TIFFVGetFieldDefaulted)(tiff, tag, values);
  va_end(values);
  return got;
}
// The separate error result tells a failed lookup from a strip or tile whose byte count really is
// 0.
uint64_t TIFFGetStrileByteCountWithErr(TIFF* tiff, uint32_t strile,
                                       int* error) {
  return SEP_REAL(libtiff(), TIFFGetStrileByteCountWithErr)(tiff, strile,
                                                            error);
}
uint64_t TIFFGetStrileOffsetWithErr(TIFF* tiff, uint32_t strile, int* error) {
  return SEP_REAL(libtiff(), TIFFGetStrileOffsetWithErr)(tiff, strile, error);
}
int TIFFIsTiled(TIFF* tiff) { return SEP_REAL(libtiff(), TIFFIsTiled)(tiff); }
uint32_t TIFFNumberOfStrips(TIFF* tiff) {
  return SEP_REAL(libtiff(), TIFFNumberOfStrips)(tiff);
}
uint32_t TIFFNumberOfTiles(TIFF* tiff) {
  return SEP_REAL(libtiff(), TIFFNumberOfTiles)(tiff);
}
TIFFOpenOptions* TIFFOpenOptionsAlloc() {
  return SEP_REAL(libtiff(), TIFFOpenOptionsAlloc)();
}
void TIFFOpenOptionsFree(TIFFOpenOptions* options) {
  SEP_REAL(libtiff(), TIFFOpenOptionsFree)(options);
}
// The handler and user_data are kept for the TIFF opened with these options, so user_data must
// outlive that TIFF, not just the options.
void TIFFOpenOptionsSetErrorHandlerExtR(TIFFOpenOptions* options,
                                        TIFFErrorHandlerExtR handler,
                                        void* user_data) {
  SEP_REAL(libtiff(), TIFFOpenOptionsSetErrorHandlerExtR)(options, handler,
                                                          user_data);
}
// The limit is in bytes and applies to one allocation at a time, not to their sum. It has to be
// set before the options are passed to TIFFClientOpenExt.
void TIFFOpenOptionsSetMaxSingleMemAlloc(TIFFOpenOptions* options,
                                         tmsize_t most) {
  SEP_REAL(libtiff(), TIFFOpenOptionsSetMaxSingleMemAlloc)(options, most);
}
void TIFFOpenOptionsSetWarningHandlerExtR(TIFFOpenOptions* options,
                                          TIFFErrorHandlerExtR handler,
                                          void* user_data) {
  SEP_REAL(libtiff(), TIFFOpenOptionsSetWarningHandlerExtR)(options, handler,
                                                            user_data);
}
// The result is the number of decoded bytes, or -1 on failure, so callers need the signed type.
tmsize_t TIFFReadEncodedStrip(TIFF* tiff, uint32_t strip, void* buffer,
                              tmsize_t size) {
  return SEP_REAL(libtiff(), TIFFReadEncodedStrip)(tiff, strip, buffer, size);
}
tmsize_t TIFFReadEncodedTile(TIFF* tiff, uint32_t tile, void* buffer,
                             tmsize_t size) {
  return SEP_REAL(libtiff(), TIFFReadEncodedTile)(tiff, tile, buffer, size);
}
int TIFFReadScanline(TIFF* tiff, void* buffer, uint32_t row,
                     uint16_t sample) {
  return SEP_REAL(libtiff(), TIFFReadScanline)(tiff, buffer, row, sample);
}
tmsize_t TIFFScanlineSize(TIFF* tiff) {
  return SEP_REAL(libtiff(), TIFFScanlineSize)(tiff);
}
// Small arguments are promoted on their way through "...": a uint16_t arrives as an int, and
// TIFFVSetField reads it back as one. A value of another width than the tag expects would be
// misread.
int TIFFSetField(TIFF* tiff, uint32_t tag, ...) {
  va_list values;
  va_start(values, tag);
  const int set = SEP_REAL(libtiff(), TIFFVSetField)(tiff, tag, values);
  va_end(values);
  return set;
}
tmsize_t TIFFStripSize(TIFF* tiff) {
  return SEP_REAL(libtiff(), TIFFStripSize)(tiff);
}
tmsize_t TIFFTileSize(TIFF* tiff) {
  return SEP_REAL(libtiff(), TIFFTileSize)(tiff);
}

}  // extern "C"

#endif
