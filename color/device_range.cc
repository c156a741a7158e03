#include "color/device_range.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "base/cielab.h"
#include "color/float_lab.h"

namespace indexing {

namespace {

using Vector = std::array<double, 3>;

Vector vector_of(const LinearColor& c) { return {c.r, c.g, c.b}; }

Vector minus(const Vector& x, const Vector& y) {
  return {x[0] - y[0], x[1] - y[1], x[2] - y[2]};
}

Vector cross(const Vector& x, const Vector& y) {
  return {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2],
          x[0] * y[1] - x[1] * y[0]};
}

double dot(const Vector& x, const Vector& y) {
  return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
}

// Six times the largest tetrahedron of the eight below this spans no
// volume: the rounding of colors on one plane in linear light is some
// 1e-17, while eight colors a step of 8-bit sRGB apart span 1e-8.
constexpr double kLeastVolume = 1e-12;
// A point this far outside a face (in linear light, along its unit
// normal) still counts as inside: the width of a rounding, not of a color.
constexpr double kTolerance = 1e-9;
// The last point inside the line from the gray to the color is found to
// within 2^-40 of the line's length, or to a millionth of the hull's
// tolerance, far finer than float's rounding of the result; kMaxSteps
// bounds the search whatever the hull.
constexpr double kLineWidth = 1.0 / (1ull << 40);
constexpr int kMaxSteps = 100;

// sRGB's matrix (base::xyz) and its inverse, as columns of linear RGB.
using Matrix = std::array<Vector, 3>;  // [row][column]

Matrix srgb_to_xyz() {
  Matrix m;
  const base::Xyz columns[3] = {base::xyz(1, 0, 0), base::xyz(0, 1, 0),
                                base::xyz(0, 0, 1)};
  for (int c = 0; c < 3; ++c) {
    m[0][c] = columns[c].x;
    m[1][c] = columns[c].y;
    m[2][c] = columns[c].z;
  }
  return m;
}

Matrix inverse(const Matrix& m) {
  const Vector rows[3] = {m[0], m[1], m[2]};
  // The inverse's columns are the cross products of the rows, over the
  // determinant.
  const Vector c0 = cross(rows[1], rows[2]), c1 = cross(rows[2], rows[0]),
               c2 = cross(rows[0], rows[1]);
  const double det = dot(rows[0], c0);
  Matrix inv;
  for (int r = 0; r < 3; ++r) {
    inv[r] = {c0[r] / det, c1[r] / det, c2[r] / det};
  }
  return inv;
}

const Matrix& to_xyz() {
  static const Matrix m = srgb_to_xyz();
  return m;
}

const Matrix& to_rgb() {
  static const Matrix m = inverse(to_xyz());
  return m;
}

Vector times(const Matrix& m, const Vector& v) {
  return {dot(m[0], v), dot(m[1], v), dot(m[2], v)};
}

double luminance(const Vector& rgb) { return dot(to_xyz()[1], rgb); }

// CIELAB's f of X, Y and Z over the white's: L*, a* and b* are linear in
// them, so a straight line in CIELAB is one in these too.
Vector lab_f_of(const Vector& rgb) {
  const Vector v = times(to_xyz(), rgb);
  return {base::lab_f(v[0] / base::kWhite.x, cube_root),
          base::lab_f(v[1] / base::kWhite.y, cube_root),
          base::lab_f(v[2] / base::kWhite.z, cube_root)};
}

double lab_f_inverse(double f) {
  constexpr double delta = base::kLabDelta;
  return f > delta ? f * f * f : 3 * delta * delta * (f - 4.0 / 29.0);
}

Vector xyz_of_f(const Vector& f) {
  return {base::kWhite.x * lab_f_inverse(f[0]),
          base::kWhite.y * lab_f_inverse(f[1]),
          base::kWhite.z * lab_f_inverse(f[2])};
}

LinearColor color_of(const Vector& v) { return {v[0], v[1], v[2]}; }

std::uint64_t next_id() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

}  // namespace

std::optional<DeviceRange> DeviceRange::make(const std::array<Rgb, 8>& shown) {
  DeviceRange range;
  std::array<Vector, 8> points;
  for (std::size_t i = 0; i < 8; ++i) {
    range.light_[i] = {base::channel_linear_light(shown[i].r),
                       base::channel_linear_light(shown[i].g),
                       base::channel_linear_light(shown[i].b)};
    points[i] = vector_of(range.light_[i]);
  }
  double volume = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t j = i + 1; j < 8; ++j) {
      for (std::size_t k = j + 1; k < 8; ++k) {
        const Vector normal = cross(minus(points[j], points[i]),
                                    minus(points[k], points[i]));
        for (std::size_t l = k + 1; l < 8; ++l) {
          volume = std::max(
              volume, std::abs(dot(normal, minus(points[l], points[i]))));
        }
      }
    }
  }
  if (volume < kLeastVolume) return std::nullopt;
  // A face is the plane of three of the colors with all eight on one side;
  // four or more on one plane give it more than once, kept once.
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t j = i + 1; j < 8; ++j) {
      for (std::size_t k = j + 1; k < 8; ++k) {
        Vector normal = cross(minus(points[j], points[i]),
                              minus(points[k], points[i]));
        const double length = std::sqrt(dot(normal, normal));
        if (length < kLeastVolume) continue;  // three on one line
        for (double& n : normal) n /= length;
        const double offset = dot(normal, points[i]);
        bool below = true, above = true;
        for (const Vector& p : points) {
          const double side = dot(normal, p) - offset;
          below = below && side <= kTolerance;
          above = above && side >= -kTolerance;
        }
        if (!below && !above) continue;
        if (above) {
          for (double& n : normal) n = -n;
        }
        const Face face{normal, below ? offset : -offset};
        const bool known = std::any_of(
            range.faces_.begin(), range.faces_.end(), [&](const Face& f) {
              return std::abs(f.offset - face.offset) <= kTolerance &&
                     dot(f.normal, face.normal) >= 1 - kTolerance;
            });
        if (!known) range.faces_.push_back(face);
      }
    }
  }
  // n . rgb = n . (to_rgb xyz) = (to_rgb^T n) . xyz.
  const Matrix& m = to_rgb();
  for (const Face& face : range.faces_) {
    Vector n{};
    for (int c = 0; c < 3; ++c) {
      for (int r = 0; r < 3; ++r) n[c] += m[r][c] * face.normal[r];
    }
    range.xyz_faces_.push_back({n, face.offset});
  }
  const LinearColor& k = range.light_[0];
  const LinearColor& w = range.light_[7];
  for (int v = 0; v < 256; ++v) {
    const double x = base::channel_linear_light(static_cast<std::uint8_t>(v));
    range.channel_[v] = {k.r + (w.r - k.r) * x, k.g + (w.g - k.g) * x,
                         k.b + (w.b - k.b) * x};
  }
  range.id_ = next_id();
  return range;
}

bool DeviceRange::contains(const LinearColor& color) const {
  const Vector p = vector_of(color);
  return std::all_of(faces_.begin(), faces_.end(), [&](const Face& face) {
    return dot(face.normal, p) <= face.offset + kTolerance;
  });
}

LinearColor DeviceRange::bring_in(const LinearColor& x) const {
  const Vector k = vector_of(light_[0]), w = vector_of(light_[7]);
  const Vector y = {k[0] + (w[0] - k[0]) * x.r, k[1] + (w[1] - k[1]) * x.g,
                    k[2] + (w[2] - k[2]) * x.b};
  if (contains(color_of(y))) return color_of(y);
  // The gray of y's luminance, or the segment's end nearest to it where
  // the device's black and white do not span it.
  const double black = luminance(k), span = luminance(w) - black;
  const double t =
      span > 0 ? std::clamp((luminance(y) - black) / span, 0.0, 1.0) : 0.0;
  const Vector gray = {k[0] + (w[0] - k[0]) * t, k[1] + (w[1] - k[1]) * t,
                       k[2] + (w[2] - k[2]) * t};
  const Vector from = lab_f_of(gray), to = lab_f_of(y);
  // How far outside the hull the line's point at s is, by its face most
  // exceeded: 0 on the hull, below inside.
  const auto outside_by = [&](double s, Vector& xyz) {
    xyz = xyz_of_f({from[0] + (to[0] - from[0]) * s,
                    from[1] + (to[1] - from[1]) * s,
                    from[2] + (to[2] - from[2]) * s});
    double most = -std::numeric_limits<double>::infinity();
    for (const Face& face : xyz_faces_) {
      most = std::max(most, dot(face.normal, xyz) - face.offset);
    }
    return most;
  };
  // The Illinois method between a point inside and one outside: a secant
  // step, and a halving of the end kept twice, so that it converges in a
  // handful of steps where halving the line alone would take thirty.
  Vector last, xyz;
  double inside = 0, outside = 1;
  double inside_value = std::min(outside_by(0, last), 0.0);
  double outside_value = outside_by(1, xyz);
  enum class End { kNone, kInside, kOutside } moved = End::kNone;
  for (int i = 0; i < kMaxSteps && outside - inside > kLineWidth; ++i) {
    double s = outside - outside_value * (outside - inside) /
                             (outside_value - inside_value);
    if (!(s > inside && s < outside)) s = (inside + outside) / 2;
    const double by = outside_by(s, xyz);
    if (by <= 0) {
      inside = s;
      inside_value = by;
      last = xyz;
      if (moved == End::kInside) outside_value /= 2;
      moved = End::kInside;
    } else {
      outside = s;
      outside_value = by;
      if (moved == End::kOutside) inside_value /= 2;
      moved = End::kOutside;
    }
    // On the hull to far less than the tolerance that counts as inside.
    if (std::abs(by) < kTolerance / 1000) {
      last = xyz;
      break;
    }
  }
  return color_of(times(to_rgb(), last));
}

LinearColor DeviceRange::compute(Rgb color) const {
  const auto& r = channel_[color.r];
  const auto& g = channel_[color.g];
  const auto& b = channel_[color.b];
  const LinearColor y{r[0], g[1], b[2]};
  if (contains(y)) return y;
  return bring_in(LinearColor{base::channel_linear_light(color.r),
                              base::channel_linear_light(color.g),
                              base::channel_linear_light(color.b)});
}

LinearColor DeviceRange::bring_in(Rgb color) const { return compute(color); }

namespace {

// The colors a thread has brought in, by a hash of the color: a color
// found in its slot is taken from there, any other is computed and takes
// the slot, so that every result is exact whatever collides.
struct Remembered {
  static constexpr int kSlotBits = 18;  // 4 MiB, for a photograph's colors
  struct Slot {
    std::uint32_t key = kEmpty;  // the packed color
    float light[3];
  };
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;  // no color's

  std::uint64_t range = 0;
  std::vector<Slot> slots;

  static std::size_t slot_of(std::uint32_t key) {
    return (key * 0x9E3779B1u) >> (32 - kSlotBits);
  }
};

}  // namespace

void DeviceRange::bring_in_row(const std::uint8_t* rgb, std::size_t count,
                               float* linear) const {
  thread_local Remembered remembered;
  if (remembered.range != id_) {
    remembered.slots.assign(std::size_t{1} << Remembered::kSlotBits, {});
    remembered.range = id_;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const Rgb color{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    const std::uint32_t key = base::packed(color);
    Remembered::Slot& slot = remembered.slots[Remembered::slot_of(key)];
    if (slot.key != key) {
      const LinearColor c = compute(color);
      slot = {key,
              {static_cast<float>(c.r), static_cast<float>(c.g),
               static_cast<float>(c.b)}};
    }
    linear[3 * i] = slot.light[0];
    linear[3 * i + 1] = slot.light[1];
    linear[3 * i + 2] = slot.light[2];
  }
}

}  // namespace indexing
