/*
 * Turns rows of gray, RGB or CMYK samples, 8 or 16 bits and with or without alpha, into 8-bit sRGB
 * triples over black. The RowConverter constructor settles the route once: from an ICC profile, or
 * else a color description, it builds a Little CMS transform, and leaves transform_ null where
 * there is neither, where the profile already acts as sRGB or where it cannot be used. convert
 * then takes each row through that transform or, with none, through read_as_srgb; both routes
 * finish with composite where there is alpha. Built without Little CMS, transform_ stays null and
 * the constructor warns instead.
 */
#include "color_profile.h"

#include <cassert>
#include <cstring>

#include "decoders.h"

#if SEP_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace indexing {

namespace {

// Rounds to nearest, since half the divisor is added first: 128 gives 65407 / 65535 = 0, 129 gives
// 65662 / 65535 = 1, and 65535 gives 255. The largest sum, 16744192, fits 32 bits.
std::uint8_t eight_bits(std::uint16_t v) {
  return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u);
}

// Scales an 8-bit color by a 16-bit alpha in one rounded division, without first cutting the alpha
// to 8 bits: 200 at alpha 32768 gives 6586367 / 65535 = 100.
std::uint8_t over_black_16(std::uint8_t c, std::uint16_t a) {
  return static_cast<std::uint8_t>((c * std::uint32_t{a} + 32767u) / 65535u);
}

// Alpha is not counted here: format_of declares it to Little CMS as an extra channel, and
// PixelLayout::samples adds it for the distance between pixels.
std::size_t color_samples(PixelLayout::Colors colors) {
  switch (colors) {
    case PixelLayout::Colors::kGray:
      return 1;
    case PixelLayout::Colors::kRgb:
      return 3;
    case PixelLayout::Colors::kCmyk:
    default:
      return 4;
  }
}

// One sample, 8 bits or the machine's 16.
template <bool kSixteen>
struct Samples {
  using Type = std::conditional_t<kSixteen, std::uint16_t, std::uint8_t>;
  static Type at(const std::uint8_t* row, std::size_t i) {
    if constexpr (kSixteen) {
      std::uint16_t v;
      // Copied rather than read through a cast pointer, as a byte row need not be aligned for
      // 16-bit access. The index counts samples, hence the doubling.
      std::memcpy(&v, row + 2 * i, 2);
      return v;
    } else {
      return row[i];
    }
  }
  static std::uint8_t eight(Type v) {
    if constexpr (kSixteen) {
      return eight_bits(v);
    } else {
      return v;
    }
  }
  static std::uint8_t over(std::uint8_t c, Type a) {
    if constexpr (kSixteen) {
      return over_black_16(c, a);
    } else {
      return over_black(c, a);
    }
  }
};

// Alpha over black, the colors already at `rgb`, the alphas in `row`.
template <bool kSixteen>
void composite(const std::uint8_t* row, std::size_t count, std::size_t samples,
               std::uint8_t* rgb) {
  using S = Samples<kSixteen>;
  for (std::size_t x = 0; x < count; ++x, rgb += 3) {
    // Alpha is the last sample of its pixel. It is read after the colors were written to `rgb`, so
    // the two buffers must not overlap.
    const auto a = S::at(row, x * samples + samples - 1);
    for (int c = 0; c < 3; ++c) rgb[c] = S::over(rgb[c], a);
  }
}

// The samples read as sRGB: gray spread over three channels, CMYK as the
// inks' product with black.
template <bool kSixteen>
void read_as_srgb(const std::uint8_t* row, std::size_t count,
                  const PixelLayout& layout, std::uint8_t* rgb) {
  using S = Samples<kSixteen>;
  const std::size_t samples = layout.samples();
  // A second pointer walks the output, because composite needs `rgb` still at the start of the
  // row.
  std::uint8_t* out = rgb;
  for (std::size_t x = 0; x < count; ++x, out += 3) {
    const std::size_t at = x * samples;
    switch (layout.colors) {
      case PixelLayout::Colors::kGray:
        out[0] = out[1] = out[2] = S::eight(S::at(row, at));
        break;
      case PixelLayout::Colors::kRgb:
        for (std::size_t c = 0; c < 3; ++c) {
          out[c] = S::eight(S::at(row, at + c));
        }
        break;
      case PixelLayout::Colors::kCmyk: {
        const auto light = [&](std::size_t c) {
          const std::uint8_t v = S::eight(S::at(row, at + c));
          // Gives light, not ink: a plain ink value of 55 becomes 200, while inverted inks already
          // store 200 for the same amount.
          return static_cast<std::uint8_t>(layout.inverted_inks ? v : 255 - v);
        };
        const std::uint8_t k = light(3);
        for (std::size_t c = 0; c < 3; ++c) out[c] = over_black(light(c), k);
        break;
      }
    }
  }
  if (layout.alpha) composite<kSixteen>(row, count, samples, rgb);
}

}  // namespace

std::size_t PixelLayout::samples() const {
  return color_samples(colors) + (alpha ? 1 : 0);
}

#if SEP_HAVE_LCMS2

namespace {

// Little CMS's messages are not shown: a profile it cannot use is one
// warning, made here.
void ignore_message(cmsContext, cmsUInt32Number, const char*) {}

cmsColorSpaceSignature space_of(PixelLayout::Colors colors) {
  switch (colors) {
    case PixelLayout::Colors::kGray:
      return cmsSigGrayData;
    case PixelLayout::Colors::kRgb:
      return cmsSigRgbData;
    case PixelLayout::Colors::kCmyk:
    default:
      return cmsSigCmykData;
  }
}

// Alpha is declared as an extra channel, which Little CMS steps over without using, so convert has
// to apply it afterwards. The flavor bit makes it read inverted inks the right way round.
cmsUInt32Number format_of(const PixelLayout& layout) {
  const int space = layout.colors == PixelLayout::Colors::kGray  ? PT_GRAY
                    : layout.colors == PixelLayout::Colors::kRgb ? PT_RGB
                                                                 : PT_CMYK;
  return COLORSPACE_SH(space) |
         CHANNELS_SH(color_samples(layout.colors)) |
         BYTES_SH(layout.sixteen_bits ? 2 : 1) | EXTRA_SH(layout.alpha ? 1 : 0) |
         FLAVOR_SH(layout.inverted_inks ? 1 : 0);
}

// The caller owns the curve and must free it; it is null if Little CMS could not build it.
cmsToneCurve* transfer_curve(cmsContext context,
                             ColorDescription::Transfer transfer) {
  switch (transfer) {
    case ColorDescription::Transfer::kSrgb: {
      // Type 4 takes its parameters in the order g, a, b, c, d: (aX + b)^g from d upwards and cX
      // below. At X = 0.04045 both branches give about 0.00313, so the curve has no visible jump.
      const double p[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
      return cmsBuildParametricToneCurve(context, 4, p);
    }
    case ColorDescription::Transfer::kBt709: {
      const double p[] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
      return cmsBuildParametricToneCurve(context, 4, p);
    }
    case ColorDescription::Transfer::kLinear:
      return cmsBuildGamma(context, 1.0);
    case ColorDescription::Transfer::kGamma22:
      return cmsBuildGamma(context, 2.2);
    case ColorDescription::Transfer::kGamma28:
    default:
      return cmsBuildGamma(context, 2.8);
  }
}

cmsHPROFILE described_profile(cmsContext context, const ColorDescription& d) {
  const cmsCIExyY white = {d.white_x, d.white_y, 1.0};
  const cmsCIExyYTRIPLE primaries = {{d.red_x, d.red_y, 1.0},
                                     {d.green_x, d.green_y, 1.0},
                                     {d.blue_x, d.blue_y, 1.0}};
  cmsToneCurve* curve = transfer_curve(context, d.transfer);
  if (curve == nullptr) return nullptr;
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile =
      cmsCreateRGBProfileTHR(context, &white, &primaries, curves);
  // The profile holds its own copies of the curve, so the one shared by all three channels is
  // freed once, here, whether or not the profile was made.
  cmsFreeToneCurve(curve);
  return profile;
}

// Whether `profile` gives 8-bit gray or RGB its sRGB values back, within a
// step, on a grid through the whole cube: then its transform is skipped.
bool means_srgb(cmsContext context, cmsHPROFILE profile, cmsHPROFILE srgb,
                PixelLayout::Colors colors) {
  if (colors == PixelLayout::Colors::kCmyk) return false;
  const bool gray = colors == PixelLayout::Colors::kGray;
  cmsHTRANSFORM probe =
      cmsCreateTransformTHR(context, profile, gray ? TYPE_GRAY_8 : TYPE_RGB_8,
                            srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  // Not a verdict on the profile: the constructor goes on to try the real transform, and its
  // failure is what raises the warning.
  if (probe == nullptr) return false;
  constexpr int kSteps = 9;
  std::vector<std::uint8_t> in, out;
  for (int r = 0; r < kSteps; ++r) {
    for (int g = 0; g < kSteps; ++g) {
      for (int b = 0; b < kSteps; ++b) {
        const auto level = [](int i) {
          // The nine levels are 0, 31, 63, 95, 127, 159, 191, 223 and 255, so both ends of the
          // range are tested exactly; RGB gets 729 colors.
          return static_cast<std::uint8_t>(i * 255 / (kSteps - 1));
        };
        in.insert(in.end(), {level(r), level(g), level(b)});
      }
    }
  }
  std::vector<std::uint8_t> expected = in;
  std::size_t count = in.size() / 3;
  // Gray has one sample a pixel, so the cube shrinks to the nine levels, each expected back as
  // three equal channels: 27 bytes in all.
  if (gray) {
    in.resize(count = kSteps);
    for (int i = 0; i < kSteps; ++i) {
      in[i] = static_cast<std::uint8_t>(i * 255 / (kSteps - 1));
      std::memset(&expected[3 * i], in[i], 3);
    }
    expected.resize(3 * count);
  }
  out.resize(3 * count);
  cmsDoTransform(probe, in.data(), out.data(),
                 static_cast<cmsUInt32Number>(count));
  cmsDeleteTransform(probe);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // An expected 127 accepts 126 to 128, which leaves room for rounding in the transform.
    if (out[i] > expected[i] + 1 || out[i] + 1 < expected[i]) return false;
  }
  return true;
}

}  // namespace

struct RowConverter::Transform {
  cmsContext context = nullptr;
  cmsHTRANSFORM transform = nullptr;
  // The transform goes before the context it was made in. Either may be null, as when the
  // constructor drops a profile that means sRGB and no transform was made.
  ~Transform() {
    if (transform != nullptr) cmsDeleteTransform(transform);
    if (context != nullptr) cmsDeleteContext(context);
  }
};

RowConverter::RowConverter(const FileColors& file_colors, PixelLayout layout,
                           const std::string& name,
                           std::vector<std::string>& warnings)
    : layout_(layout) {
  // Nothing says what the colors are: transform_ stays null and convert reads them as sRGB,
  // without a warning.
  if (file_colors.icc.empty() && !file_colors.description) return;
  auto made = std::make_unique<Transform>();
  made->context = cmsCreateContext(nullptr, nullptr);
  if (made->context == nullptr) throw std::bad_alloc();
  // Set before the profile is opened, so that errors in parsing it are silent too.
  cmsSetLogErrorHandlerTHR(made->context, ignore_message);
  cmsHPROFILE profile =
      file_colors.icc.empty()
          ? described_profile(made->context, *file_colors.description)
          : cmsOpenProfileFromMemTHR(
                made->context, file_colors.icc.data(),
                static_cast<cmsUInt32Number>(file_colors.icc.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(made->context);
  bool usable = profile != nullptr && srgb != nullptr &&
                cmsGetColorSpace(profile) == space_of(layout.colors);
  // When the profile means sRGB, `usable` stays true and transform_ null: convert takes the plain
  // route and no warning is given.
  if (usable && !means_srgb(made->context, profile, srgb, layout.colors)) {
    made->transform = cmsCreateTransformTHR(
        made->context, profile, format_of(layout), srgb, TYPE_RGB_8,
        INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    usable = made->transform != nullptr;
    if (usable) transform_ = std::move(made);
  }
  // The finished transform no longer needs the profiles. They are closed while their context still
  // lives, held by `made` or, after the move, by transform_.
  if (profile != nullptr) cmsCloseProfile(profile);
  if (srgb != nullptr) cmsCloseProfile(srgb);
  if (!usable) {
    warnings.push_back("sepindex: " + name +
                       ": a color profile sepindex cannot use; its colors "
                       "are read as sRGB\n");
  }
}

#else

struct RowConverter::Transform {};

RowConverter::RowConverter(const FileColors& file_colors, PixelLayout layout,
                           const std::string& name,
                           std::vector<std::string>& warnings)
    : layout_(layout) {
  if (file_colors.icc.empty() && !file_colors.description) return;
  warnings.push_back("sepindex: " + name +
                     ": this sepindex was built without color profile "
                     "support (Little CMS); its colors are read as sRGB\n");
}

#endif

// Defaulted here, where Transform is complete, because destroying transform_ runs its destructor.
RowConverter::~RowConverter() = default;

void RowConverter::convert(const std::uint8_t* row, std::size_t count,
                           std::uint8_t* rgb) const {
  // Converting in place works for 8-bit RGB without alpha, where input and output pixels are both
  // three bytes. With alpha, the output would overwrite alphas that composite has yet to read.
  assert(row != rgb || (layout_.colors == PixelLayout::Colors::kRgb &&
                        !layout_.alpha && !layout_.sixteen_bits));
#if SEP_HAVE_LCMS2
  if (transform_ != nullptr) {
    cmsDoTransform(transform_->transform, row, rgb,
                   static_cast<cmsUInt32Number>(count));
    // The transform wrote colors alone, so alpha is taken from the untouched input row and applied
    // to the sRGB result.
    if (layout_.alpha) {
      if (layout_.sixteen_bits) {
        composite<true>(row, count, layout_.samples(), rgb);
      } else {
        composite<false>(row, count, layout_.samples(), rgb);
      }
    }
    return;
  }
#endif
  if (layout_.sixteen_bits) {
    read_as_srgb<true>(row, count, layout_, rgb);
  } else if (row != rgb) {
    read_as_srgb<false>(row, count, layout_, rgb);
  }
}

}  // namespace indexing
