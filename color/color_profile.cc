/*
 * Turns rows of decoded gray, RGB or CMYK samples into 8-bit sRGB, with any alpha composited over
 * black. The RowConverter constructor decides once, from the file's profile or described colors
 * and the pixel layout, how its rows will be read, and keeps the outcome in `transform_`.
 * convert() then takes the separable form, the gray table or a Little CMS transform, in that
 * order, and a null `transform_` means the samples are read as sRGB already. Alpha comes last on
 * each path, because composite() works on finished colors and goes back to `row` for the alphas.
 * Without Little CMS only the plain reading remains, with a warning for files that carry color
 * information.
 */
#include "color/color_profile.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>

#include "base/cielab.h"
#include "color/over_black.h"

#if SEP_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace indexing {

namespace {

// Rounds to the nearest of 256 levels: 128 gives 65407 / 65535 = 0 and 129 gives 65662 / 65535 =
// 1. The largest sum, 65535 * 255 + 32767, still fits 32 bits unsigned.
std::uint8_t eight_bits(std::uint16_t v) {
  return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u);
}

// Alpha is not counted here; PixelLayout::samples() adds it. format_of() relies on that, since
// Little CMS counts extra channels separately.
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
      // Copied rather than read through a cast pointer, as `row` is a byte pointer and may not be
      // aligned for 16 bits.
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
  // The color is already 8 bits while the alpha keeps its full width, so the alpha's own maximum
  // has to go along with it.
  static std::uint8_t over(std::uint8_t c, Type a) {
    return over_black(c, a, kSixteen ? 65535 : 255);
  }
};

// Alpha over black, the colors already at `rgb`, the alphas in `row`.
template <bool kSixteen>
void composite(const std::uint8_t* row, std::size_t count, std::size_t samples,
               std::uint8_t* rgb) {
  using S = Samples<kSixteen>;
  for (std::size_t x = 0; x < count; ++x, rgb += 3) {
    // Alpha is the last sample of its pixel: with RGB and alpha, pixel 2's is sample 2 * 4 + 3 =
    // 11.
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
  // A second pointer does the walking, because composite() below needs `rgb` still at the row's
  // start.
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
        // The light an ink lets through. Plain samples count ink, so 55 leaves 200; inverted ones
        // count light already and are taken as they are.
        const auto light = [&](std::size_t c) {
          const std::uint8_t v = S::eight(S::at(row, at + c));
          return static_cast<std::uint8_t>(layout.inverted_inks ? v : 255 - v);
        };
        // Black's light scales the other three as an alpha over black would: full black ink gives
        // k = 0 and a black pixel whatever the other inks are.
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

// A profile over the limit is not copied, only flagged, and the constructor turns the flag into a
// warning. One of exactly kMaxProfileBytes is kept; an empty one leaves `icc` empty, which counts
// as no profile.
void FileColors::take_profile(const std::uint8_t* profile, std::size_t size) {
  if (size > kMaxProfileBytes) {
    unusable_profile = true;
  } else {
    icc.assign(profile, profile + size);
  }
}

#if SEP_HAVE_LCMS2

namespace {

std::string cannot_use(const std::string& name) {
  return "sepindex: " + name +
         ": a color profile sepindex cannot use; its colors are read as "
         "sRGB\n";
}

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

// Describes one pixel of `row` to Little CMS. Alpha is declared as an extra channel, which the
// transform steps over and convert() applies afterwards; the flavor bit tells it that the inks are
// stored inverted.
cmsUInt32Number format_of(const PixelLayout& layout) {
  const int space = layout.colors == PixelLayout::Colors::kGray  ? PT_GRAY
                    : layout.colors == PixelLayout::Colors::kRgb ? PT_RGB
                                                                 : PT_CMYK;
  return COLORSPACE_SH(space) |
         CHANNELS_SH(color_samples(layout.colors)) |
         BYTES_SH(layout.sixteen_bits ? 2 : 1) | EXTRA_SH(layout.alpha ? 1 : 0) |
         FLAVOR_SH(layout.inverted_inks ? 1 : 0);
}

// Curves from encoded value to linear light; the caller frees the result, which is null on
// failure. Parametric type 4 takes {g, a, b, c, d} and means (a x + b)^g from d upward and c x
// below. For sRGB the two pieces meet at 0.04045, where 0.04045 / 12.92 is about 0.00313.
cmsToneCurve* transfer_curve(cmsContext context,
                             ColorDescription::Transfer transfer) {
  switch (transfer) {
    case ColorDescription::Transfer::kSrgb: {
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
  // The profile holds its own copy of the curve, so the curve is freed here whether or not the
  // profile was made, and once though it was passed three times.
  cmsFreeToneCurve(curve);
  return profile;
}

// 8-bit RGB colors through the whole cube, 9 levels of each channel from 0
// to 255: enough to hold a transform to Little CMS's at its corners,
// edges and inside, few enough to be run through its unoptimized
// transform whenever a picture is read.
constexpr int kGridLevels = 9;
// Integer division gives 0, 31, 63, 95, 127, 159, 191, 223 and 255, so both ends are hit exactly.
// Three channels make 9 * 9 * 9 = 729 colors.
std::uint8_t grid_level(int i) {
  return static_cast<std::uint8_t>(i * 255 / (kGridLevels - 1));
}
std::vector<std::uint8_t> cube_grid() {
  std::vector<std::uint8_t> grid;
  for (int r = 0; r < kGridLevels; ++r) {
    for (int g = 0; g < kGridLevels; ++g) {
      for (int b = 0; b < kGridLevels; ++b) {
        grid.insert(grid.end(), {grid_level(r), grid_level(g), grid_level(b)});
      }
    }
  }
  return grid;
}

// Whether `profile` gives 8-bit gray or RGB its sRGB values back, within a
// step, on a grid through the whole cube: then its transform is skipped.
// `probe` is the profile's transform of 8-bit gray or RGB to sRGB.
bool means_srgb(cmsHTRANSFORM probe, bool gray) {
  std::vector<std::uint8_t> in = cube_grid(), out;
  std::vector<std::uint8_t> expected = in;
  std::size_t count = in.size() / 3;
  if (gray) {
    // Gray has one byte a pixel, so the input shrinks to the 9 levels, and the first 9 triples of
    // `expected` are overwritten with each level three times.
    in.resize(count = kGridLevels);
    for (int i = 0; i < kGridLevels; ++i) {
      in[i] = grid_level(i);
      std::memset(&expected[3 * i], in[i], 3);
    }
    expected.resize(3 * count);
  }
  out.resize(3 * count);
  cmsDoTransform(probe, in.data(), out.data(),
                 static_cast<cmsUInt32Number>(count));
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The 1 is added to one side or the other, never subtracted, and the sums are ints, so nothing
    // wraps at 0 or 255.
    if (out[i] > expected[i] + 1 || out[i] + 1 < expected[i]) return false;
  }
  return true;
}

// A matrix-and-curves profile's transform of 8-bit RGB in a form fast
// enough for every pixel of a photograph (separable_transform.h), its
// encoding table clipping to sRGB's gamut as Little CMS clips. Taken only
// where it matches Little CMS's own transform within one step on a grid
// through the whole cube.
class SeparableRgb {
 public:
  using Form = SeparableTransform;

  // `reference` is Little CMS's transform of 8-bit RGB to sRGB.
  bool make(cmsContext context, cmsHPROFILE profile,
            cmsHTRANSFORM reference) {
    // The form adds up what each channel contributes, which holds only for curves followed by a
    // matrix; a profile built on lookup tables may mix channels in other ways. When make() returns
    // false the form may be half filled, and the caller drops it.
    if (!cmsIsMatrixShaper(profile)) return false;
    if (!take_parts(context, profile)) return false;
    form_.encoded.assign(Form::kSums, 0);
    // Index kBlack stands for no light and kWhite for full light. Sums below kBlack keep the 0
    // they were filled with and those from kWhite on become 255, which is the clipping to the
    // gamut.
    for (std::size_t i = Form::kBlack; i < Form::kWhite; ++i) {
      const double linear = static_cast<double>(i - Form::kBlack) / Form::kSteps;
      form_.encoded[i] = static_cast<std::uint8_t>(
          std::lround(255 * base::linear_to_srgb(linear)));
    }
    std::fill(form_.encoded.begin() + Form::kWhite, form_.encoded.end(), 255);
    // This runs convert() itself, so both the parts and the encoding table must be complete by
    // now.
    return matches(reference);
  }

  // `count` pixels of `stride` bytes, their RGB first, to 8-bit sRGB.
  void convert(const std::uint8_t* row, std::size_t count, std::size_t stride,
               std::uint8_t* rgb) const {
    // One packed sum holds all three output channels, each in its own bit field, and each field
    // indexes the same encoding table.
    const std::uint8_t* encoded = form_.encoded.data();
    for (std::size_t x = 0; x < count; ++x, row += stride, rgb += 3) {
      // Read before written: `row` may be `rgb`.
      const std::uint64_t sum = form_.sum(row);
      const std::uint8_t out[3] = {encoded[Form::field(sum, 0)],
                                   encoded[Form::field(sum, 1)],
                                   encoded[Form::field(sum, 2)]};
      rgb[0] = out[0];
      rgb[1] = out[1];
      rgb[2] = out[2];
    }
  }

  const Form& form() const { return form_; }

 private:
  // Each channel's values alone, the others 0, in linear sRGB, unclipped.
  bool take_parts(cmsContext context, cmsHPROFILE profile) {
    // The target has sRGB's white and primaries but a straight curve, and its output is in
    // doubles, so a channel's negative share survives until the three are added. Clipping each
    // part alone would change the sum.
    const cmsCIExyY d65 = {0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE srgb = {
        {0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* linear = cmsBuildGamma(context, 1.0);
    if (linear == nullptr) return false;
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE light = cmsCreateRGBProfileTHR(context, &d65, &srgb, curves);
    cmsFreeToneCurve(linear);
    if (light == nullptr) return false;
    cmsHTRANSFORM to_light =
        cmsCreateTransformTHR(context, profile, TYPE_RGB_8, light,
                              TYPE_RGB_DBL, INTENT_PERCEPTUAL,
                              cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    cmsCloseProfile(light);
    if (to_light == nullptr) return false;
    std::vector<std::uint8_t> in(3 * 3 * 256, 0);
    for (int c = 0; c < 3; ++c) {
      for (int v = 0; v < 256; ++v) {
        // Pixel c * 256 + v has v in channel c and 0 elsewhere: green 5 is pixel 261, its value at
        // byte 784. `parts` is filled in the same order.
        in[(c * 256 + v) * 3 + c] = static_cast<std::uint8_t>(v);
      }
    }
    std::vector<double> out(in.size());
    cmsDoTransform(to_light, in.data(), out.data(), 3 * 256);
    cmsDeleteTransform(to_light);
    for (std::size_t i = 0; i < 3 * 256; ++i) {
      std::uint64_t packed = 0;
      for (int k = 0; k < 3; ++k) {
        const double part = out[3 * i + k] * Form::kSteps;
        // Written as a negated test so that a NaN is refused too.
        if (!(part >= -Form::kBias && part < Form::kMostPart)) return false;
        // The bias keeps every field at 0 or more; the sign bits of a negative value would
        // otherwise spread over the fields above it.
        packed |= static_cast<std::uint64_t>(std::lround(part) + Form::kBias)
                  << (Form::kFieldBits * k);
      }
      form_.parts[i] = packed;
    }
    return true;
  }

  bool matches(cmsHTRANSFORM reference) const {
    const std::vector<std::uint8_t> grid = cube_grid();
    const std::size_t count = grid.size() / 3;
    std::vector<std::uint8_t> theirs(grid.size()), ours(grid.size());
    cmsDoTransform(reference, grid.data(), theirs.data(),
                   static_cast<cmsUInt32Number>(count));
    convert(grid.data(), count, 3, ours.data());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      // The bytes are promoted to int before the subtraction, so the difference can be negative.
      if (std::abs(ours[i] - theirs[i]) > 1) return false;
    }
    return true;
  }

  Form form_;
};

// Each gray value's sRGB, 8 or 16 bits of them.
bool gray_table(cmsContext context, cmsHPROFILE profile, cmsHPROFILE srgb,
                bool sixteen_bits, std::vector<std::uint8_t>& table) {
  // Built at the layout's own sample width, so that 16-bit grays are looked up without first being
  // rounded to 8 bits.
  cmsHTRANSFORM transform = cmsCreateTransformTHR(
      context, profile, sixteen_bits ? TYPE_GRAY_16 : TYPE_GRAY_8, srgb,
      TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
  if (transform == nullptr) return false;
  const std::size_t count = sixteen_bits ? 65536 : 256;
  // Both lists are filled, but the transform reads only the one that suits its input format: 256
  // bytes or 65536 machine-order words, the order in which look_up_grays() reads its samples.
  std::vector<std::uint16_t> values(count);
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t v = 0; v < count; ++v) {
    values[v] = static_cast<std::uint16_t>(v);
    bytes[v] = static_cast<std::uint8_t>(v);
  }
  table.resize(3 * count);
  cmsDoTransform(transform,
                 sixteen_bits ? static_cast<const void*>(values.data())
                              : static_cast<const void*>(bytes.data()),
                 table.data(), static_cast<cmsUInt32Number>(count));
  cmsDeleteTransform(transform);
  return true;
}

}  // namespace

// Owns whatever the chosen path needs. convert() tries `separable`, then `gray`, then `transform`,
// so the last may be null only when one of the others is set.
struct RowConverter::Transform {
  cmsContext context = nullptr;
  cmsHTRANSFORM transform = nullptr;
  // What convert() uses where the profile and layout allow: for 8-bit
  // RGB, the separable form; for gray, each gray value's sRGB, from Little
  // CMS's unoptimized transform (its 8-bit optimization is ten steps off
  // near black for a linear gray profile).
  std::unique_ptr<SeparableRgb> separable;
  std::vector<std::uint8_t> gray;  // three bytes a value
  ~Transform() {
    // The transform belongs to the context, so it goes first.
    if (transform != nullptr) cmsDeleteTransform(transform);
    if (context != nullptr) cmsDeleteContext(context);
  }
};

// Leaves `transform_` null when there is no color information, when the profile already means
// sRGB, and when it cannot be used; only the last adds a warning. In all three cases convert()
// reads the samples as sRGB.
RowConverter::RowConverter(const FileColors& file_colors, PixelLayout layout,
                           const std::string& name,
                           std::vector<std::string>& warnings)
    : layout_(layout) {
  // The size is tested again because `icc` can be filled without take_profile().
  if (file_colors.unusable_profile ||
      file_colors.icc.size() > kMaxProfileBytes) {
    warnings.push_back(cannot_use(name));
    return;
  }
  if (file_colors.icc.empty() && !file_colors.description) return;
  auto made = std::make_unique<Transform>();
  made->context = cmsCreateContext(nullptr, nullptr);
  if (made->context == nullptr) throw std::bad_alloc();
  cmsSetLogErrorHandlerTHR(made->context, ignore_message);
  // An embedded profile wins over a description when a file has both.
  cmsHPROFILE profile =
      file_colors.icc.empty()
          ? described_profile(made->context, *file_colors.description)
          : cmsOpenProfileFromMemTHR(
                made->context, file_colors.icc.data(),
                static_cast<cmsUInt32Number>(file_colors.icc.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(made->context);
  // The profile must be for the kind of samples the file holds: an RGB profile on a gray picture
  // counts as unusable.
  bool usable = profile != nullptr && srgb != nullptr &&
                cmsGetColorSpace(profile) == space_of(layout.colors);
  // 8-bit gray or RGB to sRGB: to tell whether the profile is sRGB's, and
  // what the separable form must match.
  const bool gray = layout.colors == PixelLayout::Colors::kGray;
  // CMYK gets no probe, since its samples cannot be compared with sRGB values, and so always goes
  // on to a transform of its own. The probe is 8-bit even for 16-bit layouts: it judges the
  // profile, not the samples.
  cmsHTRANSFORM probe =
      usable && layout.colors != PixelLayout::Colors::kCmyk
          ? cmsCreateTransformTHR(made->context, profile,
                                  gray ? TYPE_GRAY_8 : TYPE_RGB_8, srgb,
                                  TYPE_RGB_8, INTENT_PERCEPTUAL,
                                  cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE)
          : nullptr;
  if (usable && (probe == nullptr || !means_srgb(probe, gray))) {
    // The separable form reads 8-bit RGB only. A refusal is not an error, as the general transform
    // below takes over.
    if (probe != nullptr && !gray && !layout.sixteen_bits) {
      made->separable = std::make_unique<SeparableRgb>();
      if (!made->separable->make(made->context, profile, probe)) {
        made->separable.reset();
      }
    }
    if (gray) {
      usable = gray_table(made->context, profile, srgb, layout.sixteen_bits,
                          made->gray);
    } else if (made->separable == nullptr) {
      // Reached by CMYK, by 16-bit RGB and by 8-bit RGB that the separable form did not match. The
      // finer precalculated grid is asked for because this transform is not checked against the
      // probe.
      made->transform = cmsCreateTransformTHR(
          made->context, profile, format_of(layout), srgb, TYPE_RGB_8,
          INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE | cmsFLAGS_HIGHRESPRECALC);
      usable = made->transform != nullptr;
    }
    // If `made` is not moved from, it frees its transform and context when the constructor
    // returns, after the probe and the profiles below are released.
    if (usable) transform_ = std::move(made);
  }
  // A finished transform no longer needs the profiles it was made from, so these can go although
  // `transform_` lives on.
  if (probe != nullptr) cmsDeleteTransform(probe);
  if (profile != nullptr) cmsCloseProfile(profile);
  if (srgb != nullptr) cmsCloseProfile(srgb);
  if (!usable) warnings.push_back(cannot_use(name));
}

#else

struct RowConverter::Transform {};

// Each file with a profile, a description or an oversized profile gets the warning, even if its
// colors would have turned out to be sRGB. `transform_` stays null, so convert() reads the samples
// plainly.
RowConverter::RowConverter(const FileColors& file_colors, PixelLayout layout,
                           const std::string& name,
                           std::vector<std::string>& warnings)
    : layout_(layout) {
  if (file_colors.icc.empty() && !file_colors.description &&
      !file_colors.unusable_profile) {
    return;
  }
  warnings.push_back("sepindex: " + name +
                     ": this sepindex was built without color profile "
                     "support (Little CMS); its colors are read as sRGB\n");
}

#endif

// Defaulted here, where Transform is a complete type that can be destroyed.
RowConverter::~RowConverter() = default;

// The pointer leads into `transform_`, so it is good only as long as this converter. Null does not
// mean that the colors are sRGB: gray tables and general transforms give null too.
const SeparableTransform* RowConverter::separable() const {
#if SEP_HAVE_LCMS2
  if (transform_ != nullptr && transform_->separable != nullptr) {
    return &transform_->separable->form();
  }
#endif
  return nullptr;
}

#if SEP_HAVE_LCMS2
// Requires a filled gray table. Only the gray sample is read and alpha is stepped over: with
// 16-bit gray and alpha, pixel 3 starts at byte 2 * 3 * 2 = 12. The sample needs no range check,
// as the table has an entry for each value of its width.
void RowConverter::look_up_grays(const std::uint8_t* row, std::size_t count,
                                 std::uint8_t* rgb) const {
  const std::size_t samples = layout_.samples();
  const std::uint8_t* table = transform_->gray.data();
  for (std::size_t x = 0; x < count; ++x) {
    std::size_t v;
    if (layout_.sixteen_bits) {
      std::uint16_t wide;
      std::memcpy(&wide, row + 2 * x * samples, 2);
      v = wide;
    } else {
      v = row[x * samples];
    }
    std::memcpy(rgb + 3 * x, table + 3 * v, 3);
  }
}
#endif

void RowConverter::convert(const std::uint8_t* row, std::size_t count,
                           std::uint8_t* rgb) const {
  // Converting in place works only where a pixel is three bytes on both sides. With gray, writing
  // three bytes a pixel would overwrite samples not yet read, and with alpha composite() would
  // find its alphas gone.
  assert(row != rgb || (layout_.colors == PixelLayout::Colors::kRgb &&
                        !layout_.alpha && !layout_.sixteen_bits));
#if SEP_HAVE_LCMS2
  if (transform_ != nullptr) {
    if (transform_->separable != nullptr) {
      transform_->separable->convert(row, count, layout_.samples(), rgb);
    } else if (!transform_->gray.empty()) {
      look_up_grays(row, count, rgb);
    } else {
      cmsDoTransform(transform_->transform, row, rgb,
                     static_cast<cmsUInt32Number>(count));
    }
    // All three paths above leave alpha out. read_as_srgb() does its own compositing, hence the
    // return before it.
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
    // Sixteen-bit rows are never in place, so they need no test of `row` against `rgb`.
    read_as_srgb<true>(row, count, layout_, rgb);
  } else if (row != rgb) {
    // In place, the samples are 8-bit RGB without alpha and already the answer, so there is
    // nothing to do.
    read_as_srgb<false>(row, count, layout_, rgb);
  }
}

}  // namespace indexing
