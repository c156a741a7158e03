/*
 * Encodes a picture, or a two-frame animation, to JPEG XL bytes with libjxl. Image properties and
 * the color description are set before a frame is added, and the input is closed before the output
 * is drained, as the library needs. Samples arrive as 16-bit values and are packed into one or two
 * bytes each. A failing libjxl status throws.
 */
#include <jxl/encode.h>

#include <cstring>
#include <stdexcept>

#include "format_encoders.h"

namespace tests {

namespace {

void check(JxlEncoderStatus status, const char* what) {
  if (status != JXL_ENC_SUCCESS) throw std::runtime_error(what);
}

}  // namespace

Bytes encode_jxl(const JxlPicture& p) {
  JxlEncoder* encoder = JxlEncoderCreate(nullptr);
  const bool deep = p.bits > 8;
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = p.width;
  info.ysize = p.height;
  info.bits_per_sample = static_cast<std::uint32_t>(p.bits);
  info.num_color_channels = p.gray ? 1 : 3;
  info.alpha_bits = p.alpha ? info.bits_per_sample : 0;
  info.num_extra_channels = p.alpha ? 1 : 0;
  // Keeps the samples in the picture's own color space; otherwise libjxl would convert them to its
  // internal one, and lossless coding could not be exact.
  info.uses_original_profile = p.lossless || !p.icc.empty();
  info.orientation = static_cast<JxlOrientation>(p.orientation);
  if (!p.second_frame.empty()) {
    info.have_animation = JXL_TRUE;
    // Ten ticks a second, so a frame duration of 1 lasts a tenth of a second.
    info.animation.tps_numerator = 10;
    info.animation.tps_denominator = 1;
  }
  check(JxlEncoderSetBasicInfo(encoder, &info), "basic info");
  if (p.icc.empty()) {
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, p.gray);
    if (p.gamma_curve) {
      srgb.transfer_function = JXL_TRANSFER_FUNCTION_GAMMA;
      srgb.gamma = 1 / 2.2;
    }
    check(JxlEncoderSetColorEncoding(encoder, &srgb), "color encoding");
  } else {
    check(JxlEncoderSetICCProfile(encoder, p.icc.data(), p.icc.size()),
          "profile");
  }
  JxlEncoderFrameSettings* settings =
      JxlEncoderFrameSettingsCreate(encoder, nullptr);
  if (p.lossless) {
    check(JxlEncoderSetFrameLossless(settings, JXL_TRUE), "lossless");
  } else {
    check(JxlEncoderSetFrameDistance(settings, 1.0f), "distance");
  }
  const std::uint32_t channels = (p.gray ? 1 : 3) + (p.alpha ? 1 : 0);
  const JxlPixelFormat format = {channels,
                                 deep ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8,
                                 JXL_NATIVE_ENDIAN, 0};
  const auto add_frame = [&](const std::vector<std::uint16_t>& samples) {
    Bytes pixels;
    for (const std::uint16_t v : samples) {
      if (deep) {
        // Copied in the machine's own byte order, to agree with JXL_NATIVE_ENDIAN in the format.
        std::uint8_t two[2];
        std::memcpy(two, &v, 2);
        pixels.insert(pixels.end(), two, two + 2);
      } else {
        pixels.push_back(static_cast<std::uint8_t>(v));
      }
    }
    if (info.have_animation) {
      JxlFrameHeader header;
      JxlEncoderInitFrameHeader(&header);
      header.duration = 1;
      check(JxlEncoderSetFrameHeader(settings, &header), "frame header");
    }
    check(JxlEncoderAddImageFrame(settings, &format, pixels.data(),
                                  pixels.size()),
          "frame");
  };
  add_frame(p.samples);
  if (!p.second_frame.empty()) add_frame(p.second_frame);
  // Without this the encoder would expect more frames and could not finish the stream.
  JxlEncoderCloseInput(encoder);
  Bytes out(4096);
  std::uint8_t* next = out.data();
  std::size_t left = out.size();
  for (;;) {
    const JxlEncoderStatus status =
        JxlEncoderProcessOutput(encoder, &next, &left);
    if (status == JXL_ENC_SUCCESS) break;
    if (status != JXL_ENC_NEED_MORE_OUTPUT) throw std::runtime_error("output");
    // Resizing can move the storage, so the position is kept as an offset: with all 4096 bytes
    // used, the buffer grows to 8192 and 4096 are left.
    const std::size_t used = next - out.data();
    out.resize(out.size() * 2);
    next = out.data() + used;
    left = out.size() - used;
  }
  out.resize(next - out.data());
  JxlEncoderDestroy(encoder);
  return out;
}

}  // namespace tests
