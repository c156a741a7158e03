// Decoding a picture file's bytes, told apart by their first bytes: PNG,
// JPEG, GIF, WebP, TIFF, HEIC and AVIF, and JPEG XL (each where this build
// has its library), BMP and PNM (PBM, PGM, PPM, plain and raw, any maxval).
// Colors are sRGB: an embedded profile's are converted (color_profile.h).
//
// A failure is one line naming the picture `name`. Nothing is allocated for
// pixels before the header is known to fit kMaxPixels and, where the format
// bounds it, the data is long enough to hold them (see each decoder).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/status.h"
#include "picture/picture.h"
#include "resample/picture_sink.h"
#include "resample/scaling.h"

namespace indexing {

// The picture made upright by its orientation and scaled to `scale`
// (scaling.h), the rows taken as they are decoded where the decoder gives
// rows (PNG, JPEG, WebP), so that the whole picture is not held. With
// `rows`, the rows go there where the sink hands them on (picture_sink.h's
// stream_rows).
base::Status decode_picture(std::span<const std::uint8_t> bytes,
                            const std::string& name, const ScaleTarget& scale,
                            Picture& picture, RowStream* rows = nullptr);

}  // namespace indexing
