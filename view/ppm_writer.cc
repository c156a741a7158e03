// Binary PPM: a text header, then three bytes a pixel, row after row.
#include <string>

#include "image_writer.h"

namespace view {

namespace {

class PpmWriter : public ImageWriter {
 public:
  explicit PpmWriter(Output& output) : output_(output) {}

  base::Status begin(std::uint32_t width, std::uint32_t height) override {
    const std::string header = "P6\n" + std::to_string(width) + " " +
                               std::to_string(height) + "\n255\n";
    return output_.write(std::span(
        reinterpret_cast<const std::uint8_t*>(header.data()), header.size()));
  }

  base::Status write_row(std::span<const std::uint8_t> rgb) override {
    return output_.write(rgb);
  }

  base::Status finish() override { return output_.finish(); }

 private:
  Output& output_;
};

}  // namespace

std::unique_ptr<ImageWriter> make_ppm_writer(Output& output) {
  return std::make_unique<PpmWriter>(output);
}

}  // namespace view
