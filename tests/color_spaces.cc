/*
 * Makes ICC profiles with Little CMS, and converts and compares sRGB pixels through them.
 * profile_of and to_space both start from open_space, so a picture's samples and the profile
 * embedded with them describe the same colors. The functions share no state: each opens the
 * profiles and transforms it needs and closes them when its result is ready.
 */
#include "color_spaces.h"

#include <lcms2.h>

#include <algorithm>
#include <cassert>
#include <stdexcept>

namespace tests {

namespace {

// Builds the profile from a white point, three primaries and one gamma. The caller must close the
// handle; a profile that can't be made throws instead of returning null.
cmsHPROFILE open_space(Space space) {
  struct Primaries {
    cmsCIExyY white;
    cmsCIExyYTRIPLE rgb;
    double gamma;
  };
  const cmsCIExyY d65 = {0.3127, 0.3290, 1}, d50 = {0.3457, 0.3585, 1};
  Primaries p;
  switch (space) {
    case Space::kAdobeRgb:
      p = {d65, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, 563 / 256.0};
      break;
    case Space::kProPhoto:
      p = {d50, {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}}, 1.8};
      break;
    case Space::kDisplayP3:
      p = {d65, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, 2.2};
      break;
    case Space::kSwappedRedGreen:
    default:
      // The first primary has green's chromaticity and the second red's, so a reader that ignores
      // this profile shows the two exchanged.
      p = {d65, {{0.30, 0.60, 1}, {0.64, 0.33, 1}, {0.15, 0.06, 1}}, 2.2};
      break;
  }
  cmsToneCurve* curve = cmsBuildGamma(nullptr, p.gamma);
  // One curve serves all three channels, so it is freed once, after the profile has been built
  // from it.
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&p.white, &p.rgb, curves);
  cmsFreeToneCurve(curve);
  if (profile == nullptr) throw std::runtime_error("cmsCreateRGBProfile");
  return profile;
}

// The profile's bytes, as a picture embeds them.
Bytes saved(cmsHPROFILE profile) {
  // With no buffer the first call gives just the size needed; the second fills a buffer of that
  // size.
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  return bytes;
}

}  // namespace

const char* name_of(Space space) {
  switch (space) {
    case Space::kAdobeRgb:
      return "Adobe RGB";
    case Space::kProPhoto:
      return "ProPhoto";
    case Space::kDisplayP3:
      return "Display P3";
    case Space::kSwappedRedGreen:
    default:
      return "red and green swapped";
  }
}

Bytes profile_of(Space space) {
  cmsHPROFILE profile = open_space(space);
  const Bytes bytes = saved(profile);
  cmsCloseProfile(profile);
  return bytes;
}

Bytes linear_gray_profile() {
  // Gamma 1.0 is the identity curve, which makes the samples proportional to light.
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0);
  cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
  cmsFreeToneCurve(curve);
  const Bytes bytes = saved(profile);
  cmsCloseProfile(profile);
  return bytes;
}

namespace {

// The Lab (D50, encoded) of the swapped inks' sRGB color.
int sample_swapped_inks(const cmsUInt16Number in[], cmsUInt16Number out[],
                        void* to_lab) {
  const auto ink = [&](int i) { return in[i] / 65535.0; };
  const double k = 1 - ink(3);
  // Red is dimmed by ink 1 and green by ink 0, the reverse of the usual pairing. Full ink 0 alone
  // gives (1, 0, 1), magenta, where ordinary cyan would give (0, 1, 1). Ink 3 scales all three.
  const double rgb[3] = {(1 - ink(1)) * k, (1 - ink(0)) * k, (1 - ink(2)) * k};
  cmsCIELab lab;
  cmsDoTransform(static_cast<cmsHTRANSFORM>(to_lab), rgb, &lab, 1);
  cmsFloat2LabEncoded(out, &lab);
  // A zero here would stop the sampling of the grid.
  return TRUE;
}

}  // namespace

Bytes swapped_inks_profile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // The sampler hands over doubles from 0 to 1 and wants a cmsCIELab back, so both formats are the
  // double ones.
  cmsHTRANSFORM to_lab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL,
                                            INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigInputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
  // 17 points along each of four inks make 17^4 = 83521 nodes of three outputs. The null table
  // leaves them to be filled by the sampler below.
  cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 17, 4, 3, nullptr);
  // Calls the sampler at every node, with to_lab as its last argument, so the transform must still
  // be open here.
  cmsStageSampleCLut16bit(grid, sample_swapped_inks, to_lab, 0);
  // An AToB table is curves, the grid, curves: identity curves here.
  cmsPipelineInsertStage(pipeline, cmsAT_END,
                         cmsStageAllocToneCurves(nullptr, 4, nullptr));
  // The pipeline owns the stage from here on; cmsPipelineFree releases it, and it must not be
  // freed separately.
  cmsPipelineInsertStage(pipeline, cmsAT_END, grid);
  cmsPipelineInsertStage(pipeline, cmsAT_END,
                         cmsStageAllocToneCurves(nullptr, 3, nullptr));
  // The tag keeps its own copy of the pipeline, which is why the original is still freed below.
  cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  const Bytes bytes = saved(profile);
  cmsPipelineFree(pipeline);
  cmsCloseProfile(profile);
  cmsDeleteTransform(to_lab);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  return bytes;
}

std::vector<std::uint16_t> to_space(const Bytes& srgb, Space space,
                                    bool sixteen_bits) {
  cmsHPROFILE from = cmsCreate_sRGBProfile();
  cmsHPROFILE to = open_space(space);
  cmsHTRANSFORM transform =
      cmsCreateTransform(from, TYPE_RGB_8, to,
                         sixteen_bits ? TYPE_RGB_16 : TYPE_RGB_8,
                         INTENT_RELATIVE_COLORIMETRIC, 0);
  // Counts whole pixels; one or two bytes left over at the end are ignored.
  const std::size_t count = srgb.size() / 3;
  std::vector<std::uint16_t> out(3 * count);
  if (sixteen_bits) {
    cmsDoTransform(transform, srgb.data(), out.data(),
                   static_cast<cmsUInt32Number>(count));
  } else {
    // The transform writes single bytes here, so they need a byte buffer before being widened.
    // Their values stay 0 to 255 and are not scaled up to 16 bits.
    Bytes eight(3 * count);
    cmsDoTransform(transform, srgb.data(), eight.data(),
                   static_cast<cmsUInt32Number>(count));
    std::copy(eight.begin(), eight.end(), out.begin());
  }
  cmsDeleteTransform(transform);
  cmsCloseProfile(from);
  cmsCloseProfile(to);
  return out;
}

Differences delta_e(const Bytes& a, const Bytes& b) {
  assert(a.size() == b.size());
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM to_lab = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL,
                                            INTENT_RELATIVE_COLORIMETRIC, 0);
  const std::size_t count = a.size() / 3;
  std::vector<cmsCIELab> la(count), lb(count);
  cmsDoTransform(to_lab, a.data(), la.data(), static_cast<cmsUInt32Number>(count));
  cmsDoTransform(to_lab, b.data(), lb.data(), static_cast<cmsUInt32Number>(count));
  Differences d;
  for (std::size_t i = 0; i < count; ++i) {
    const double e = cmsDeltaE(&la[i], &lb[i]);
    // Each pixel adds its share of the mean, so no division is left for after the loop.
    d.mean += e / static_cast<double>(count);
    d.largest = std::max(d.largest, e);
  }
  cmsDeleteTransform(to_lab);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  return d;
}

}  // namespace tests
