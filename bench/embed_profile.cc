// Writes a JPEG file's bytes again with an ICC profile of Adobe RGB's
// primaries and curve in APP2 segments after its SOI marker, its pixels'
// numbers unchanged: the pair the profile's cost is measured on.
//
//   embed_profile IN.jpg OUT.jpg
#include <lcms2.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<unsigned char> adobe_rgb_profile() {
  const cmsCIExyY white = {0.3127, 0.3290, 1};
  const cmsCIExyYTRIPLE primaries = {
      {0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 563 / 256.0);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<unsigned char> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: embed_profile IN.jpg OUT.jpg\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<unsigned char> jpeg((std::istreambuf_iterator<char>(in)), {});
  if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) {
    std::fprintf(stderr, "embed_profile: %s: not a JPEG\n", argv[1]);
    return 1;
  }
  const std::vector<unsigned char> profile = adobe_rgb_profile();
  // One segment holds it: its marker and length, "ICC_PROFILE" and its
  // NUL, its number 1 of 1, the profile.
  const char tag[] = "ICC_PROFILE";
  const std::size_t length = 2 + sizeof tag + 2 + profile.size();
  std::vector<unsigned char> segment(2 + length);
  segment[0] = 0xFF;
  segment[1] = 0xE2;
  segment[2] = static_cast<unsigned char>(length >> 8);
  segment[3] = static_cast<unsigned char>(length);
  std::memcpy(&segment[4], tag, sizeof tag);
  segment[4 + sizeof tag] = 1;
  segment[5 + sizeof tag] = 1;
  std::memcpy(&segment[6 + sizeof tag], profile.data(), profile.size());
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(jpeg.data()),
            static_cast<std::streamsize>(jpeg.size()));
  // What is still buffered is written at the close, and may fail there.
  out.close();
  return out.good() ? 0 : 1;
}
