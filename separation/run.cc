// One separation run: set-up in a fixed order, the conversion loop, and the
// end of the picture.
//
// What the plane names lead to is examined first, before anything is
// written; files are then opened mapfile, picture, "RED", "BLUE", "GREEN",
// and the planes are always written in that order too. A plane is emptied
// only once all three are open and none has turned out to be an input or
// another plane. The picture is read in blocks and the planes are written
// every few blocks, so memory stays the same for any picture; a block is a
// multiple of 8 pixels, so only the last one can leave a partly filled plane
// byte.
#include <array>
#include <cassert>
#include <cstdio>
#include <string>
#include <vector>

#include "base/converter_inputs.h"
#include "base/file.h"
#include "base/planes.h"
#include "base/status.h"
#include "page_block.h"
#include "plane_targets.h"
#include "separation/colormap.h"
#include "separation/plane_packer.h"
#include "separation/separation.h"

namespace separation {

namespace {

using base::File;
using base::FileIdentity;
using base::OpenedFile;
using base::PlaneFile;
using base::Status;

// Reads of 1 MiB, and writes of 1 MiB to each plane: fewer, larger writes
// save more time than the planes' buffers cost in memory.
constexpr std::size_t kBlockPixels = std::size_t{1} << 20;
constexpr std::size_t kBlocksPerWrite = 8;
constexpr std::size_t kPlaneBufferBytes = kBlocksPerWrite * kBlockPixels / 8;
static_assert(kBlockPixels % 8 == 0);

constexpr const std::array<PlaneFile, 3>& kPlanes = base::kPlanesInWriteOrder;

Status cant(const std::string& what, const std::string& name) {
  return Status::failure("Can't " + what + " " + name + "!\n");
}

Status cant_open_plane(const PlaneFile& plane) {
  return cant("open " + std::string(plane.label) + " file", plane.name);
}

Status cant_write_plane(const PlaneFile& plane) {
  return cant("write " + std::string(plane.label) + " file", plane.name);
}

// Loads the colormap and notes which file it came from. A mapfile that is
// a plane is refused once the picture is open (the picture is named first
// when both are planes); it is no colormap, so its length goes unjudged.
Status read_colormap(const std::string& name, const PlaneTargets& planes,
                     Colormap& colormap, OpenedFile& opened,
                     std::FILE* warnings) {
  File mapfile;
  if (!mapfile.open_for_reading(name).is_ok()) {
    return cant("open mapfile", name);
  }
  const ColormapLoad load = load_colormap(mapfile, colormap);
  if (load.read_failed || !mapfile.examine(opened).is_ok()) {
    return cant("read mapfile", name);
  }
  if (load.records != Colormap::kRecords && !planes.include(opened)) {
    std::fprintf(warnings, "Could only read %zu colors from colormap\n",
                 load.records);
  }
  // Closing a file that was only read cannot lose anything the run needs.
  static_cast<void>(mapfile.close());
  return Status::ok();
}

// Standard output and standard error take the run's notes and warnings,
// which a stream that leads to a plane would put among the plane's bytes.
// A stream that cannot be examined is no plane's concern.
Status check_streams_are_not_planes(const PlaneTargets& planes, std::FILE* out,
                                    std::FILE* warnings) {
  const auto leads_to_a_plane = [&](std::FILE* stream) {
    FileIdentity file;
    return base::identify_descriptor(fileno(stream), file).is_ok() &&
           planes.include(file);
  };
  if (leads_to_a_plane(out)) {
    return Status::failure("Standard output is also a plane file!\n");
  }
  if (leads_to_a_plane(warnings)) {
    return Status::failure("Standard error is also a plane file!\n");
  }
  return Status::ok();
}

Status picture_is_a_plane(const RunSettings& settings) {
  return Status::failure("Picture file " + settings.picture +
                         " is also a plane file!\n");
}

Status mapfile_is_a_plane(const RunSettings& settings) {
  return Status::failure("Mapfile " + settings.mapfile +
                         " is also a plane file!\n");
}

Status planes_are_one_file(const PlaneFile& first, const PlaneFile& second) {
  return Status::failure("Plane files " + std::string(first.name) + " and " +
                         second.name + " are the same file!\n");
}

// The files a run reads, which no plane may be.
struct Inputs {
  const RunSettings& settings;
  OpenedFile mapfile;
  OpenedFile picture;
};

// The run empties "RED", "BLUE" and "GREEN", so an input that is one of
// them would be destroyed before it is read, and two planes that are one
// file would be written into each other: refused by their names before
// any plane is opened or made. A plane name that cannot be examined is not
// opened either; every name was examined first, so that an input that is a
// plane is the reason given whenever it is one.
Status check_planes_can_be_opened(const Inputs& inputs,
                                  const PlaneTargets& planes) {
  if (planes.include(inputs.picture)) {
    return picture_is_a_plane(inputs.settings);
  }
  if (planes.include(inputs.mapfile)) {
    return mapfile_is_a_plane(inputs.settings);
  }
  if (const auto pair = planes.same_file()) {
    return planes_are_one_file(pair->first, pair->second);
  }
  if (const auto plane = planes.unexamined()) return cant_open_plane(*plane);
  return Status::ok();
}

// The picture, open and examined. A folder opens for reading like a file,
// but it is no picture, and saying so at once keeps the planes as they are.
Status open_picture(const std::string& name, File& picture,
                    OpenedFile& opened) {
  if (!picture.open_for_reading(name).is_ok()) {
    return cant("open picture file", name);
  }
  if (!picture.examine(opened).is_ok()) {
    return cant("read picture file", name);
  }
  if (opened.type == base::FileType::folder) {
    return cant("open picture file", name);
  }
  return Status::ok();
}

// The three plane files and the bytes waiting to be written to them.
class PlaneOutput {
 public:
  PlaneOutput()
      : buffers_{PageBlock(kPlaneBufferBytes), PageBlock(kPlaneBufferBytes),
                 PageBlock(kPlaneBufferBytes)} {}

  // Opens the planes in write order and, once none of them has turned out
  // to be an input or another plane, empties them. A name can lead to a
  // descriptor that the run opened after its names were examined
  // (/proc/self/fd/N, /dev/fd/N: the picture, or a plane opened before it),
  // so what each one opened decides, before a byte of any file changes;
  // and a name can lead to the file beneath an overlay that another name
  // reaches through it (base::one_file).
  // A plane that cannot be opened ends the run as it would have had the
  // planes before it been emptied on opening: they are emptied.
  Status open(const Inputs& inputs) {
    for (std::size_t i = 0; i < kPlanes.size(); ++i) {
      if (!files_[i].open_for_writing_unemptied(kPlanes[i].name).is_ok() ||
          !files_[i].examine(opened_[i]).is_ok()) {
        static_cast<void>(empty(i));  // the line names plane i whatever
        return cant_open_plane(kPlanes[i]);
      }
      if (Status s = check_is_no_other_file(i, inputs); !s.is_ok()) return s;
    }
    return empty(kPlanes.size());
  }

  PlaneBytes buffers() {
    return {.red = buffer(base::Plane::red),
            .green = buffer(base::Plane::green),
            .blue = buffer(base::Plane::blue)};
  }

  // Writes `count` bytes of each buffer from `first` on, in write order.
  Status write(std::size_t first, std::size_t count) {
    for (std::size_t i = 0; i < kPlanes.size(); ++i) {
      if (!files_[i]
               .write_all(buffer(kPlanes[i].plane).subspan(first, count))
               .is_ok()) {
        return cant_write_plane(kPlanes[i]);
      }
    }
    return Status::ok();
  }

  // Closes every plane; the first that fails is the one reported.
  Status close() {
    Status status = Status::ok();
    for (std::size_t i = 0; i < kPlanes.size(); ++i) {
      if (!files_[i].close().is_ok() && status.is_ok()) {
        status = cant_write_plane(kPlanes[i]);
      }
    }
    return status;
  }

 private:
  std::span<std::uint8_t> buffer(base::Plane plane) {
    return buffers_[base::index_of(plane)].bytes();
  }

  // Plane i, open and examined, is neither an input nor a plane before it.
  // A character device keeps no bytes that could mix with others.
  Status check_is_no_other_file(std::size_t i, const Inputs& inputs) const {
    if (opened_[i].type == base::FileType::character_device) {
      return Status::ok();
    }
    if (base::one_file(opened_[i], inputs.picture)) {
      return picture_is_a_plane(inputs.settings);
    }
    if (base::one_file(opened_[i], inputs.mapfile)) {
      return mapfile_is_a_plane(inputs.settings);
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (opened_[j].type != base::FileType::character_device &&
          base::one_file(opened_[j], opened_[i])) {
        return planes_are_one_file(kPlanes[j], kPlanes[i]);
      }
    }
    return Status::ok();
  }

  // Empties the first `count` planes in write order, as opening them to
  // write would have: a regular file, and nothing else.
  Status empty(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (opened_[i].type == base::FileType::regular &&
          !files_[i].empty().is_ok()) {
        return cant_open_plane(kPlanes[i]);
      }
    }
    return Status::ok();
  }

  // In write order: each plane, and what it turned out to be when opened.
  std::array<File, 3> files_;
  std::array<OpenedFile, 3> opened_{};
  std::array<PageBlock, 3> buffers_;  // by index_of(plane)
};

// Converts the whole picture. Complete plane bytes are written before the
// uneven-picture warning, and the last partial byte after it.
Status convert(File& picture, const std::string& picture_name, PageBlock& block,
               const PlanePacker& packer, PlaneOutput& planes,
               std::FILE* warnings) {
  std::uint64_t pixels_before = 0;
  std::size_t waiting = 0;  // complete plane bytes packed but not written
  std::size_t got;
  do {
    if (!picture.read_full(block.bytes(), got).is_ok()) {
      return cant("read picture file", picture_name);
    }
    assert(waiting + kBlockPixels / 8 <= kPlaneBufferBytes);
    packer.pack(pixels_before, block.bytes().first(got),
                planes.buffers().from(waiting));
    pixels_before += got;
    waiting += got / 8;
    if (waiting == kPlaneBufferBytes) {
      if (Status s = planes.write(0, waiting); !s.is_ok()) return s;
      waiting = 0;
    }
  } while (got == kBlockPixels);

  // Closing a file that was only read cannot lose anything the run needs.
  static_cast<void>(picture.close());
  if (Status s = planes.write(0, waiting); !s.is_ok()) return s;
  if (got % 8 != 0) {
    std::fputs("File did not come out even!\n", warnings);
    if (Status s = planes.write(waiting, 1); !s.is_ok()) return s;
  }
  return Status::ok();
}

}  // namespace

RunSettings default_settings(Variant variant) {
  return {variant == Variant::plain ? base::kPlainColormapFile
                                    : base::kDitheredColormapFile,
          base::kPictureFile};
}

Status run_separation(const RunSettings& settings,
                      const std::vector<std::string>& notes, Variant variant,
                      Kernel kernel, std::FILE* out, std::FILE* warnings) {
  const PlaneTargets planes = PlaneTargets::examine();
  if (Status s = check_streams_are_not_planes(planes, out, warnings);
      !s.is_ok()) {
    return s;
  }
  write_notes(notes, out);

  Colormap colormap(variant);
  Inputs inputs{settings, {}, {}};
  if (Status s = read_colormap(settings.mapfile, planes, colormap,
                               inputs.mapfile, warnings);
      !s.is_ok()) {
    return s;
  }
  File picture;
  if (Status s = open_picture(settings.picture, picture, inputs.picture);
      !s.is_ok()) {
    return s;
  }
  if (Status s = check_planes_can_be_opened(inputs, planes); !s.is_ok()) {
    return s;
  }

  // All the memory of the run, taken before a plane is emptied: memory that
  // runs out leaves the old planes as they were.
  PlaneOutput output;
  PageBlock block(kBlockPixels);
  const PlanePacker packer(colormap, kernel);
  if (Status s = output.open(inputs); !s.is_ok()) return s;
  if (Status s =
          convert(picture, settings.picture, block, packer, output, warnings);
      !s.is_ok()) {
    return s;
  }
  return output.close();
}

}  // namespace separation
