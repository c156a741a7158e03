/*
 * Makes WebP files in memory with libwebp: stills, and, where the mux library is built in, stills
 * with a color profile, animations and a frame placed on a canvas. Pixels come in as RGBA, four
 * bytes each, in rows without padding. Each function copies the library's result into Bytes before
 * releasing it, and throws std::runtime_error when encoding or assembly fails.
 */
#include <webp/encode.h>
#if SEP_HAVE_WEBP_ANIMATION
#include <webp/mux.h>
#endif

#include <stdexcept>

#include "format_encoders.h"

namespace tests {

Bytes encode_webp(int width, int height, const Bytes& rgba, bool lossless) {
  std::uint8_t* output = nullptr;
  // The lossless call uses libwebp's defaults, which may change the color of fully transparent
  // pixels; the lossy one runs at quality 90. Both return 0 on failure.
  const std::size_t size =
      lossless
          ? WebPEncodeLosslessRGBA(rgba.data(), width, height, 4 * width,
                                   &output)
          : WebPEncodeRGBA(rgba.data(), width, height, 4 * width, 90, &output);
  if (size == 0) throw std::runtime_error("WebPEncode");
  Bytes out(output, output + size);
  WebPFree(output);
  return out;
}

#if SEP_HAVE_WEBP_ANIMATION
Bytes with_webp_profile(const Bytes& webp, const Bytes& icc) {
  const WebPData image = {webp.data(), webp.size()};
  // The 1 makes the mux keep its own copy of the data, here and for the profile below.
  WebPMux* mux = WebPMuxCreate(&image, 1);
  const WebPData profile = {icc.data(), icc.size()};
  WebPData assembled;
  WebPDataInit(&assembled);
  if (mux == nullptr || WebPMuxSetChunk(mux, "ICCP", &profile, 1) != WEBP_MUX_OK ||
      WebPMuxAssemble(mux, &assembled) != WEBP_MUX_OK) {
    throw std::runtime_error("WebPMux");
  }
  Bytes out(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  WebPMuxDelete(mux);
  return out;
}

Bytes encode_animated_webp(int width, int height,
                           const std::vector<Bytes>& frames) {
  WebPAnimEncoderOptions options;
  WebPConfig config;
  if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config)) {
    throw std::runtime_error("libwebp's version");
  }
  config.lossless = 1;
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
  int timestamp = 0;
  for (const Bytes& rgba : frames) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    // Set before the import, so that the pixels are stored as ARGB, which lossless coding works
    // on, rather than converted to YUV.
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    WebPPictureImportRGBA(&picture, rgba.data(), 4 * width);
    const bool added =
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config) != 0;
    // Freed before the result is looked at, so a failed add releases the picture too.
    WebPPictureFree(&picture);
    if (!added) throw std::runtime_error("WebPAnimEncoderAdd");
    // Timestamps are start times in milliseconds: three frames start at 0, 100 and 200.
    timestamp += 100;
  }
  // A null frame marks the end, and its timestamp gives the last frame its length: after three
  // frames it is 300, so the third also lasts 100 ms.
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAssemble(encoder, &data)) {
    throw std::runtime_error("WebPAnimEncoderAssemble");
  }
  Bytes out(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return out;
}

Bytes encode_webp_frame_on_canvas(int canvas_width, int canvas_height,
                                  int left, int top, int width, int height,
                                  const Bytes& rgba) {
  const Bytes still = encode_webp(width, height, rgba, true);
  WebPMux* mux = WebPMuxNew();
  WebPMuxFrameInfo frame{};
  frame.bitstream = {still.data(), still.size()};
  // WebP stores frame offsets in units of two pixels, so the mux rounds an odd one down: 5 becomes
  // 4.
  frame.x_offset = left;
  frame.y_offset = top;
  frame.duration = 100;
  frame.id = WEBP_CHUNK_ANMF;
  frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
  frame.blend_method = WEBP_MUX_BLEND;
  WebPMuxAnimParams params = {0, 0};  // no background, looping
  WebPData data;
  WebPDataInit(&data);
  // The chain stops at the first step that fails, and the mux is deleted before the outcome is
  // tested, so both paths release it.
  const bool made =
      WebPMuxSetCanvasSize(mux, canvas_width, canvas_height) == WEBP_MUX_OK &&
      WebPMuxPushFrame(mux, &frame, 1) == WEBP_MUX_OK &&
      WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK &&
      WebPMuxAssemble(mux, &data) == WEBP_MUX_OK;
  WebPMuxDelete(mux);
  if (!made) throw std::runtime_error("WebPMux");
  Bytes out(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  return out;
}
#endif

}  // namespace tests
