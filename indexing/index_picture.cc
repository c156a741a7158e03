#include "indexing/index_picture.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <filesystem>
#include <new>
#include <vector>

#include "base/converter_inputs.h"
#include "base/input_file.h"
#include "base/replaced_files.h"
#include "dither/diffusion.h"
#include "dither/plane_device.h"
#include "dither/refinement.h"
#include "dither/row_diffusion.h"
#include "gimp_palette.h"
#include "indexing/input.h"
#include "mapping/device.h"
#include "picture/failure.h"
#include "picture/picture.h"
#include "quantize/quantizer.h"
#include "readers/picture_decoder.h"
#include "resample/picture_sink.h"
#include "resample/scaling.h"

namespace indexing {

namespace {

// Scaled as it is decoded; the rows to `rows` where it takes them.
base::Status read_picture(const std::string& image, const std::string& label,
                          const ScaleTarget& scale, Picture& picture,
                          RowStream* rows) {
  std::vector<std::uint8_t> bytes;
  if (base::Status s = read_input(image, label, bytes); !s.is_ok()) return s;
  return decode_picture(bytes, label, scale, picture, rows);
}

// sepindex -e's diffusion beside the decoder: the decoder's rows go
// through a ring of row buffers to a thread of their own, which diffuses
// them in order while the decoder decodes the next ones, and the whole
// picture is never held. Where no thread can be started, the rows make
// the picture as they would have.
class DiffusionBeside final : public RowStream {
 public:
  explicit DiffusionBeside(const PlaneDevice& device) : device_(device) {}
  ~DiffusionBeside() override {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  DiffusionBeside(const DiffusionBeside&) = delete;
  DiffusionBeside& operator=(const DiffusionBeside&) = delete;

  bool begin(std::size_t width, std::size_t height) override {
    row_bytes_ = 3 * width;
    height_ = height;
    indices_.resize(width * height);
    diffusion_.emplace(width, height, device_, indices_.data());
    slots_ = std::min(kSlots, height);
    ring_.resize(slots_ * row_bytes_);
    try {
      thread_ = std::thread([this] { diffuse_rows(); });
    } catch (const std::system_error&) {
      // The rows make the whole picture instead: what was made for the
      // diffusion is given back before it is.
      diffusion_.reset();
      std::vector<std::uint8_t>().swap(indices_);
      std::vector<std::uint8_t>().swap(ring_);
      return false;
    }
    return true;
  }

  std::uint8_t* next_row() override {
    std::unique_lock<std::mutex> hold(lock_);
    // A diffusion that failed takes no more rows: they go anywhere until
    // finish says why.
    changed_.wait(hold,
                  [&] { return produced_ - consumed_ < slots_ || failure_; });
    return slot(produced_);
  }

  void row_done() override {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      ++produced_;
    }
    changed_.notify_all();
  }

  void finish() override {
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [&] { return consumed_ == height_ || failure_; });
    }
    thread_.join();
    if (failure_) std::rethrow_exception(failure_);
  }

  // Whether the rows were taken, and then the colors they were diffused
  // onto, as diffuse_onto_planes gives them.
  bool taken() const { return diffusion_.has_value(); }
  IndexedColors take_colors() { return {plane_palette(), std::move(indices_)}; }

 private:
  // Rows at hand between the two threads: enough that neither waits on
  // the other for a row's uneven time.
  static constexpr std::size_t kSlots = 32;

  std::uint8_t* slot(std::size_t row) {
    return &ring_[(row % slots_) * row_bytes_];
  }

  void diffuse_rows() {
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return produced_ > consumed_ || stop_; });
        if (stop_) return;
      }
      try {
        diffusion_->add_row(slot(consumed_));
      } catch (...) {
        {
          const std::lock_guard<std::mutex> hold(lock_);
          failure_ = std::current_exception();
        }
        changed_.notify_all();
        return;
      }
      bool last;
      {
        const std::lock_guard<std::mutex> hold(lock_);
        last = ++consumed_ == height_;
      }
      changed_.notify_all();
      if (last) return;
    }
  }

  const PlaneDevice& device_;
  std::size_t row_bytes_ = 0, height_ = 0, slots_ = 0;
  std::vector<std::uint8_t> indices_;
  std::optional<RowDiffusion> diffusion_;
  std::vector<std::uint8_t> ring_;
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::size_t produced_ = 0, consumed_ = 0;
  bool stop_ = false;
  std::exception_ptr failure_;
};

// The diffusion's view of `device`: its colors, and the picture's
// brought into its range as the light to aim at.
PlaneDevice plane_device(const mapping::Device& device) {
  return {device.shown,
          [&range = device.range](const std::uint8_t* rgb, std::size_t count,
                                  float* linear) {
            range.bring_in_row(rgb, count, linear);
          }};
}

// With `bars`, `black` is set to the index of black among the colors;
// `plane` is what -e diffuses onto.
IndexedColors choose_colors(Picture& picture, const IndexSettings& settings,
                            const PlaneDevice& plane, bool bars,
                            std::uint8_t& black) {
  if (settings.diffuse) {
    IndexedColors colors = diffuse_onto_planes(picture, plane);
    refine_by_swaps(picture, colors, settings.refinement_passes, plane);
    black = 0;  // color code 0
    return colors;
  }
  const std::size_t max_colors = settings.max_colors;
  if (picture.indexed() && picture.palette.size() <= max_colors) {
    std::vector<Rgb> palette = picture.palette;
    if (!bars ||
        (find_or_add_black(palette, black) && palette.size() <= max_colors)) {
      return {std::move(palette), std::move(picture.indices)};
    }
  }
  if (picture.indexed()) expand_to_rgb(picture);
  IndexedColors colors = index_colors(picture.rgb, max_colors);
  if (!bars || (find_or_add_black(colors.palette, black) &&
                colors.palette.size() <= max_colors)) {
    return colors;
  }
  // The palette is full without black: one color fewer for the picture.
  if (max_colors == 1) {
    black = 0;
    return {{Rgb{0, 0, 0}},
            std::vector<std::uint8_t>(picture.width * picture.height, 0)};
  }
  colors = index_colors(picture.rgb, max_colors - 1);
  find_or_add_black(colors.palette, black);  // at most 255 colors: room
  return colors;
}

// `indices`, `width` x `height`, centred on a `box_width` x `box_height`
// of `black`.
std::vector<std::uint8_t> on_bars(const std::vector<std::uint8_t>& indices,
                                  std::size_t width, std::size_t height,
                                  std::size_t box_width, std::size_t box_height,
                                  std::uint8_t black) {
  const std::size_t left = (box_width - width) / 2,
                    top = (box_height - height) / 2;
  std::vector<std::uint8_t> box(box_width * box_height, black);
  for (std::size_t y = 0; y < height; ++y) {
    std::copy_n(&indices[y * width], width, &box[(top + y) * box_width + left]);
  }
  return box;
}

// Both files replaced together or not at all (base/replaced_files.h).
base::Status write_index_files(const std::string& dir,
                               const IndexedColors& colors) {
  // `files` holds only a view of this text, so the string has to live until replace_together
  // returns.
  const std::string palette = gimp_palette(colors.palette);
  const auto in_dir = [&](const char* file) {
    return (std::filesystem::path(dir) / file).string();
  };
  const base::NewFile files[] = {
      {in_dir(base::kPictureFile), colors.indices},
      {in_dir("FRACTAL.gpl"),
       std::span(reinterpret_cast<const std::uint8_t*>(palette.data()),
                 palette.size())},
  };
  return base::replace_together("sepindex", files);
}

base::Status index_in_memory(const IndexSettings& settings,
                             const std::string& label, IndexSummary& summary) {
  // Before the picture, which may take long to read.
  std::optional<mapping::Device> device;
  if (settings.device) {
    if (base::Status s =
            mapping::read_device(*settings.device, "sepindex", device);
        !s.is_ok()) {
      return s;
    }
  }
  const ScaleTarget& box = settings.scale;
  // -e alone diffuses the rows as they are decoded.
  const PlaneDevice plane =
      device ? plane_device(*device) : ideal_device();
  std::optional<DiffusionBeside> beside;
  if (settings.diffuse && settings.refinement_passes == 0 && box.width == 0 &&
      settings.width == 0) {
    beside.emplace(plane);
  }
  Picture picture;
  if (base::Status s = read_picture(settings.image, label, box, picture,
                                    beside ? &*beside : nullptr);
      !s.is_ok()) {
    return s;
  }
  std::vector<std::string> warnings = std::move(picture.warnings);
  if (settings.width != 0) {
    if (base::Status s = fit_width(picture, settings.width, label);
        !s.is_ok()) {
      return s;
    }
  }
  const bool bars =
      box.height != 0 && !box.cover &&
      (picture.width != box.width || picture.height != box.height);
  std::uint8_t black = 0;
  IndexedColors colors =
      beside && beside->taken()
          ? beside->take_colors()
          : choose_colors(picture, settings, plane, bars, black);
  std::size_t width = picture.width, height = picture.height;
  if (bars) {
    colors.indices =
        on_bars(colors.indices, width, height, box.width, box.height, black);
    width = box.width;
    height = box.height;
  }
  if (base::Status s = write_index_files(settings.dir, colors); !s.is_ok()) {
    return s;
  }
  summary = {width, height, colors.palette.size(), std::move(warnings)};
  return base::Status::ok();
}

}  // namespace

base::Status index_picture(const IndexSettings& settings,
                           IndexSummary& summary) {
  const std::string label = base::input_label(settings.image);
  // A picture within the limits may still be more than this machine can
  // hold: a failure like any other, not a crash.
  try {
    return index_in_memory(settings, label, summary);
  } catch (const std::bad_alloc&) {
    // By now unwinding has freed the picture and its buffers, which leaves room to build the
    // message.
    return out_of_memory(label);
  }
}

}  // namespace indexing
