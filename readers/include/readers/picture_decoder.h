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

namespace indexing {

// The picture made upright by its orientation; `scale_width` other than 0
// scales it to that width as scale_to_width does (scaling.h), the rows
// taken as they are decoded where the decoder gives rows (PNG, JPEG,
// WebP), so that the whole picture is not held.
base::Status decode_picture(std::span<const std::uint8_t> bytes,
                            const std::string& name, std::size_t scale_width,
                            Picture& picture);

// The failures of the decoders that name no fault of this picture's bytes
// alone, which a test can therefore check only as they are made here:
// "sepindex: NAME: bad FORMAT: REASON", for what a library found wrong;
base::Status bad_picture(const std::string& name, const char* format,
                         const std::string& reason);
// "sepindex: NAME: this sepindex was built without FORMAT support";
base::Status built_without(const std::string& name, const char* format);
// "sepindex: NAME: cannot load LIBRARY: REASON", for the library of its
// format, which is opened only then, when it cannot be (REASON dlerror's);
base::Status cannot_load(const std::string& name, const char* library,
                         const std::string& reason);
// "sepindex: not enough memory for NAME", for memory that ran out.
base::Status out_of_memory(const std::string& name);

}  // namespace indexing
