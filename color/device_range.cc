#include "color/device_range.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

#include "base/cielab.h"
#include "color/float_lab.h"

namespace indexing {

namespace {

using Vector = std::array<double, 3>;

Vector vector_of(const LinearColor& c) { return {c.r, c.g, c.b}; }

constexpr Vector minus(const Vector& x, const Vector& y) {
  return {x[0] - y[0], x[1] - y[1], x[2] - y[2]};
}

constexpr Vector cross(const Vector& x, const Vector& y) {
  return {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2],
          x[0] * y[1] - x[1] * y[0]};
}

constexpr double dot(const Vector& x, const Vector& y) {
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
// Newton's method stops after a step shorter than this: it converges
// quadratically, so the step lands some 1e-12 from the face, below float's
// rounding of the color by four orders.
constexpr double kNewtonStep = 1e-6;

// sRGB's matrix (base::xyz) and its inverse, as columns of linear RGB.
using Matrix = std::array<Vector, 3>;  // [row][column]

constexpr Matrix srgb_to_xyz() {
  Matrix m{};
  const base::Xyz columns[3] = {base::xyz(1, 0, 0), base::xyz(0, 1, 0),
                                base::xyz(0, 0, 1)};
  for (int c = 0; c < 3; ++c) {
    m[0][c] = columns[c].x;
    m[1][c] = columns[c].y;
    m[2][c] = columns[c].z;
  }
  return m;
}

constexpr Matrix inverse(const Matrix& m) {
  const Vector rows[3] = {m[0], m[1], m[2]};
  // The inverse's columns are the cross products of the rows, over the
  // determinant.
  const Vector c0 = cross(rows[1], rows[2]), c1 = cross(rows[2], rows[0]),
               c2 = cross(rows[0], rows[1]);
  const double det = dot(rows[0], c0);
  Matrix inv{};
  for (int r = 0; r < 3; ++r) {
    inv[r] = {c0[r] / det, c1[r] / det, c2[r] / det};
  }
  return inv;
}

constexpr Matrix kToXyz = srgb_to_xyz();
constexpr Matrix kToRgb = inverse(kToXyz);

constexpr Vector times(const Matrix& m, const Vector& v) {
  return {dot(m[0], v), dot(m[1], v), dot(m[2], v)};
}

double luminance(const Vector& rgb) { return dot(kToXyz[1], rgb); }

// CIELAB's f of X, Y and Z over the white's: L*, a* and b* are linear in
// them, so a straight line in CIELAB is one in these too.
Vector lab_f_of(const Vector& rgb) {
  const Vector v = times(kToXyz, rgb);
  return {base::lab_f(v[0] / base::kWhite.x, cube_root),
          base::lab_f(v[1] / base::kWhite.y, cube_root),
          base::lab_f(v[2] / base::kWhite.z, cube_root)};
}

using base::lab_f_inverse;

// The slope of lab_f_inverse at f.
double lab_f_inverse_slope(double f) {
  constexpr double delta = base::kLabDelta;
  return f > delta ? 3 * f * f : 3 * delta * delta;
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
  const Matrix& m = kToRgb;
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
  range.black_xyz_ = times(kToXyz, vector_of(k));
  range.gray_xyz_way_ = times(kToXyz, minus(vector_of(w), vector_of(k)));
  range.black_luminance_ = luminance(vector_of(k));
  range.luminance_span_ = luminance(vector_of(w)) - range.black_luminance_;
  // A face is in each layer that the span of its corners' luminance
  // meets (by t, with a margin for rounding).
  std::vector<std::pair<double, double>> spans(range.faces_.size());
  for (std::size_t j = 0; j < range.faces_.size(); ++j) {
    const Face& face = range.faces_[j];
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const Vector& p : points) {
      if (std::abs(dot(face.normal, p) - face.offset) > kTolerance) continue;
      const double t =
          (luminance(p) - range.black_luminance_) / range.luminance_span_;
      low = std::min(low, t);
      high = std::max(high, t);
    }
    spans[j] = {low, high};
  }
  for (std::size_t l = 0; l < kLayers; ++l) {
    Layer& layer = range.layers_[l];
    layer.start = range.layer_faces_.size();
    for (std::size_t j = 0; j < range.faces_.size(); ++j) {
      if (spans[j].second < double(l) / kLayers - 1e-9 ||
          spans[j].first > double(l + 1) / kLayers + 1e-9) {
        continue;
      }
      const Face& face = range.faces_[j];
      const Face& xyz = range.xyz_faces_[j];
      range.layer_faces_.push_back(
          {face.normal, face.offset, xyz.normal[0] * base::kWhite.x,
           xyz.normal[2] * base::kWhite.z, xyz.normal[1], xyz.offset,
           dot(face.normal, vector_of(k)) - face.offset,
           dot(face.normal, minus(vector_of(w), vector_of(k)))});
    }
    layer.count = range.layer_faces_.size() - layer.start;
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
  return brought_in(y);
}

LinearColor DeviceRange::brought_in(const Vector& y) const {
  const double y_luminance = luminance(y);
  const double t = (y_luminance - black_luminance_) / luminance_span_;
  // A gray of another luminance (a device whose white is not lighter than
  // its black in every channel): the line then changes lightness, and is
  // left to the search.
  if (!(t >= 0 && t <= 1)) {
    return contains(color_of(y)) ? color_of(y) : searched(y);
  }
  const Layer& layer =
      layers_[std::min(static_cast<std::size_t>(t * kLayers), kLayers - 1)];
  const LayerFace* faces = layer_faces_.data() + layer.start;
  std::array<double, kMaxFaces> beyond;
  double most = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < layer.count; ++i) {
    beyond[i] = dot(faces[i].normal, y) - faces[i].offset;
    most = std::max(most, beyond[i]);
  }
  if (most <= kTolerance) return color_of(y);
  return onto_hull(y, y_luminance, t, layer, beyond);
}

namespace {

// The line from the gray toward y: CIELAB's f of X and of Z go straight,
// u = u0 + du s and v = v0 + dv s for s from 0 to 1, Y stays y's. A face
// is a x + b z + c = 0 for X = kWhite.x x, Z = kWhite.z z, so its distance
// along the line is h(s) = a f^-1(u) + b f^-1(v) + c; f^-1 is a cube
// above kLabDelta and a straight line below it.
struct Line {
  double u0, du, v0, dv;
};

struct FaceOnLine {
  double a, b, c;
  double at(const Line& line, double s) const {
    return a * lab_f_inverse(line.u0 + line.du * s) +
           b * lab_f_inverse(line.v0 + line.dv * s) + c;
  }
  double slope(const Line& line, double s) const {
    return a * lab_f_inverse_slope(line.u0 + line.du * s) * line.du +
           b * lab_f_inverse_slope(line.v0 + line.dv * s) * line.dv;
  }
};

// h(s) on a stretch where neither u nor v crosses kLabDelta: c0 + c1 s +
// c2 s^2 + c3 s^3.
struct Cubic {
  double c0 = 0, c1 = 0, c2 = 0, c3 = 0;

  double at(double s) const { return ((c3 * s + c2) * s + c1) * s + c0; }
  double slope(double s) const { return (3 * c3 * s + 2 * c2) * s + c1; }

  // k f^-1(w0 + dw s) added.
  void add(double k, double w0, double dw, bool cube) {
    if (cube) {
      c0 += k * w0 * w0 * w0;
      c1 += 3 * k * w0 * w0 * dw;
      c2 += 3 * k * w0 * dw * dw;
      c3 += k * dw * dw * dw;
    } else {
      const double m = 3 * base::kLabDelta * base::kLabDelta * k;
      c0 += m * (w0 - 4.0 / 29.0);
      c1 += m * dw;
    }
  }
};

// The roots of the cubic's slope within (low, high), in order, into
// `at`; how many.
int turns(const Cubic& p, double low, double high, double at[2]) {
  const double a = 3 * p.c3, b = 2 * p.c2, c = p.c1;
  double roots[2];
  int n = 0;
  if (a == 0) {
    if (b != 0) roots[n++] = -c / b;
  } else {
    const double discriminant = b * b - 4 * a * c;
    if (discriminant >= 0) {
      const double q = -(b + std::copysign(std::sqrt(discriminant), b)) / 2;
      roots[n++] = q / a;
      if (q != 0) roots[n++] = c / q;
    }
  }
  if (n == 2 && roots[1] < roots[0]) std::swap(roots[0], roots[1]);
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    if (roots[i] > low && roots[i] < high) at[kept++] = roots[i];
  }
  return kept;
}

// The last point inside before the face, on a stretch where h rises from
// `low` <= 0 at `inside` to `high` > 0 at `outside`: Newton's method, kept
// within the bracket, on h's cubic where neither u nor v crosses
// kLabDelta on the stretch.
double crossing(const FaceOnLine& face, const Line& line, double inside,
                double outside, double low, double high) {
  if (low > 0) return inside;
  constexpr double delta = base::kLabDelta;
  const bool u_cube = line.u0 + line.du * inside > delta;
  const bool v_cube = line.v0 + line.dv * inside > delta;
  const bool plain = u_cube == (line.u0 + line.du * outside > delta) &&
                     v_cube == (line.v0 + line.dv * outside > delta);
  Cubic p;
  p.c0 = face.c;
  p.add(face.a, line.u0, line.du, u_cube);
  p.add(face.b, line.v0, line.dv, v_cube);
  double s = inside + (outside - inside) * (-low / (high - low));
  for (int i = 0; i < kMaxSteps && outside - inside > kLineWidth; ++i) {
    const double by = plain ? p.at(s) : face.at(line, s);
    (by > 0 ? outside : inside) = s;
    const double step =
        by / (plain ? p.slope(s) : face.slope(line, s));
    // A step this short lands on the face to some step^2.
    if (std::abs(step) < kNewtonStep && s - step > inside &&
        s - step < outside) {
      return s - step;
    }
    double next = s - step;
    if (!(next > inside && next < outside)) next = (inside + outside) / 2;
    s = next;
  }
  return inside;
}

// Where the line first crosses the face between s = 0 and `end`, if it
// does: the stretch cut where u or v crosses kLabDelta and where h turns,
// so that h is monotonic on each piece and the first piece that ends
// outside holds the crossing.
std::optional<double> crossing_on_pieces(const FaceOnLine& face,
                                         const Line& line, double end) {
  double cuts[4];
  int n = 0;
  for (const auto& [w0, dw] : {std::pair{line.u0, line.du},
                              std::pair{line.v0, line.dv}}) {
    if (dw == 0) continue;
    const double s = (base::kLabDelta - w0) / dw;
    if (s > 0 && s < end) cuts[n++] = s;
  }
  if (n == 2 && cuts[1] < cuts[0]) std::swap(cuts[0], cuts[1]);
  cuts[n++] = end;
  double from = 0;
  for (int i = 0; i < n; ++i) {
    const double to = cuts[i], middle = (from + to) / 2;
    Cubic p;
    p.c0 = face.c;
    p.add(face.a, line.u0, line.du,
          line.u0 + line.du * middle > base::kLabDelta);
    p.add(face.b, line.v0, line.dv,
          line.v0 + line.dv * middle > base::kLabDelta);
    double at[3];
    const int m = turns(p, from, to, at);
    at[m] = to;
    double start = from;
    for (int j = 0; j <= m; ++j) {
      const double high = face.at(line, at[j]);
      if (high > 0) {
        return crossing(face, line, start, at[j], face.at(line, start), high);
      }
      start = at[j];
    }
    from = to;
  }
  return std::nullopt;
}


// The same, with h at both ends, by the shape of h where it is plain:
// where h bends one way only on the whole stretch, the part of the line
// outside the face is one piece, so a line that ends outside crosses the
// face once, and one inside at both ends of a convex h never leaves;
// a concave h that does not rise above 0 where its tangents at the two
// ends meet stays inside too. Otherwise crossing_on_pieces.
std::optional<double> first_crossing(const FaceOnLine& face, const Line& line,
                                     double end, double at_start,
                                     double at_end) {
  const double u_end = line.u0 + line.du * end, v_end = line.v0 + line.dv * end;
  constexpr double delta = base::kLabDelta;
  // h'' / 6 = a du^2 u + b dv^2 v where both are above kLabDelta, each
  // term 0 below: straight in s, and so known by its ends, unless u or v
  // crosses kLabDelta on the way, where the term jumps.
  const auto bend = [&](double u, double v) {
    return (u > delta ? face.a * line.du * line.du * u : 0.0) +
           (v > delta ? face.b * line.dv * line.dv * v : 0.0);
  };
  bool convex, concave;
  if ((line.u0 > delta) == (u_end > delta) &&
      (line.v0 > delta) == (v_end > delta)) {
    const double first = bend(line.u0, line.v0), last = bend(u_end, v_end);
    convex = first >= 0 && last >= 0;
    concave = first <= 0 && last <= 0;
  } else {
    // f^-1 is convex, so h bends as the signs of a and b say where they
    // agree.
    convex = face.a >= 0 && face.b >= 0;
    concave = face.a <= 0 && face.b <= 0;
  }
  if (at_end > 0) {
    if (convex || concave) {
      return crossing(face, line, 0, end, at_start, at_end);
    }
    return crossing_on_pieces(face, line, end);
  }
  if (convex) return std::nullopt;
  if (concave) {
    const double rise = face.slope(line, 0), fall = face.slope(line, end);
    if (rise <= 0 || fall >= 0) return std::nullopt;
    const double meet = (at_end - fall * end - at_start) / (rise - fall);
    if (at_start + rise * meet <= 0) return std::nullopt;
  }
  return crossing_on_pieces(face, line, end);
}

}  // namespace

LinearColor DeviceRange::onto_hull(
    const Vector& y, double luminance, double t, const Layer& layer,
    const std::array<double, kMaxFaces>& beyond) const {
  // X and Z over the white's, of the gray and of y.
  const double gray_x = (black_xyz_[0] + gray_xyz_way_[0] * t) / base::kWhite.x;
  const double gray_z = (black_xyz_[2] + gray_xyz_way_[2] * t) / base::kWhite.z;
  const double y_x = dot(kToXyz[0], y) / base::kWhite.x;
  const double y_z = dot(kToXyz[2], y) / base::kWhite.z;
  Line line;
  line.u0 = base::lab_f(gray_x, cube_root);
  line.v0 = base::lab_f(gray_z, cube_root);
  line.du = base::lab_f(y_x, cube_root) - line.u0;
  line.dv = base::lab_f(y_z, cube_root) - line.v0;
  const std::size_t count = layer.count;
  const LayerFace* faces = layer_faces_.data() + layer.start;
  const auto on_line = [&](const LayerFace& face) {
    return FaceOnLine{face.x, face.z,
                      face.y * luminance - face.line_offset};
  };
  // The line leaves the hull at the first crossing of any face. First the
  // face beyond y that a straight line would cross first, which the line
  // most often leaves by; then every other face that it may cross before.
  std::size_t first = count;
  double first_gray = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!(beyond[i] > 0)) continue;
    const double at_gray = faces[i].at_black + faces[i].along_gray * t;
    // -at_gray / (beyond - at_gray), the straight line's crossing, least.
    if (first == count || -at_gray * (beyond[first] - first_gray) <
                              -first_gray * (beyond[i] - at_gray)) {
      first = i;
      first_gray = at_gray;
    }
  }
  double end = 1, x_end = y_x, z_end = y_z;
  double x_bend = 0, z_bend = 0;
  // How far h may bulge above the straight line between its two ends: no
  // more than end^2 / 8 times the largest |h''|, and |f^-1''| is at most
  // 6 |w|, w largest at an end.
  const auto moved_to = [&](double s) {
    end = s;
    const double u_end = line.u0 + line.du * end;
    const double v_end = line.v0 + line.dv * end;
    x_end = lab_f_inverse(u_end);
    z_end = lab_f_inverse(v_end);
    x_bend = end * end * 6 / 8 * line.du * line.du *
             std::max(std::abs(line.u0), std::abs(u_end));
    z_bend = end * end * 6 / 8 * line.dv * line.dv *
             std::max(std::abs(line.v0), std::abs(v_end));
  };
  const std::optional<double> s = first_crossing(
      on_line(faces[first]), line, 1, first_gray, beyond[first]);
  moved_to(s ? *s : 1);
  for (std::size_t i = 0; i < count; ++i) {
    const LayerFace& face = faces[i];
    const FaceOnLine on = on_line(face);
    const double at_end = face.x * x_end + face.z * z_end + on.c;
    const double at_gray = face.at_black + face.along_gray * t;
    if (i == first || (at_end <= 0 && std::max(at_gray, at_end) +
                                              std::abs(face.x) * x_bend +
                                              std::abs(face.z) * z_bend <=
                                          0)) {
      continue;
    }
    if (const std::optional<double> next =
            first_crossing(on, line, end, at_gray, at_end)) {
      moved_to(*next);
    }
  }
  const Vector at = {base::kWhite.x * x_end, luminance,
                     base::kWhite.z * z_end};
  return color_of(times(kToRgb, at));
}

LinearColor DeviceRange::searched(const Vector& y) const {
  const Vector k = vector_of(light_[0]), w = vector_of(light_[7]);
  // The gray of y's luminance, or the segment's end nearest to it where
  // the device's black and white do not span it.
  const double t =
      luminance_span_ > 0
          ? std::clamp((luminance(y) - black_luminance_) / luminance_span_,
                       0.0, 1.0)
          : 0.0;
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
  return color_of(times(kToRgb, last));
}

LinearColor DeviceRange::bring_in(Rgb color) const {
  const auto& r = channel_[color.r];
  const auto& g = channel_[color.g];
  const auto& b = channel_[color.b];
  return brought_in({r[0], g[1], b[2]});
}

namespace {

// What a thread remembers of one range: each cell of the 8-bit sRGB cube
// (8 values a side) as wholly inside the hull or not, once a color in it
// is asked for; and the colors outside brought in, by a hash of the
// color: a color found in its slot is taken from there, any other is
// computed and takes the slot, so that every result is exact whatever
// collides.
struct Remembered {
  static constexpr int kSlotBits = 17;  // 2 MiB, for a photograph's colors
  struct Slot {
    std::uint32_t key;  // the packed color + 1; 0, none
    float light[3];
  };
  enum Cell : std::uint8_t { kUnknown, kInside, kAcross };

  struct Free {
    void operator()(void* memory) const { std::free(memory); }
  };

  std::uint64_t range = 0;
  // From calloc, so that pages no color falls in cost nothing (and all
  // cells start kUnknown); on the heap, not in each thread's own storage.
  std::unique_ptr<Slot[], Free> slots;
  std::unique_ptr<Cell[], Free> cells;

  void reset(std::uint64_t id) {
    slots.reset(static_cast<Slot*>(
        std::calloc(std::size_t{1} << kSlotBits, sizeof(Slot))));
    cells.reset(
        static_cast<Cell*>(std::calloc(DeviceRange::kCells, sizeof(Cell))));
    if (!slots || !cells) throw std::bad_alloc();
    range = id;
  }

  static std::size_t slot_of(std::uint32_t key) {
    return (key * 0x9E3779B1u) >> (32 - kSlotBits);
  }
};

}  // namespace

bool DeviceRange::cell_inside(std::size_t cell) const {
  // The cell's colors, each channel from K + (W - K) x of its lowest value
  // to that of its highest, fill a box; the box is inside the convex hull
  // if, for each face, its corner farthest along the face's normal is.
  const std::size_t low[3] = {(cell >> (2 * kCellBits)) << (8 - kCellBits),
                              ((cell >> kCellBits) & (kCellSide - 1))
                                  << (8 - kCellBits),
                              (cell & (kCellSide - 1)) << (8 - kCellBits)};
  for (const Face& face : faces_) {
    double far = 0;
    for (int c = 0; c < 3; ++c) {
      const double from = channel_[low[c]][c];
      const double to = channel_[low[c] + (1u << (8 - kCellBits)) - 1][c];
      far += face.normal[c] * (face.normal[c] >= 0 ? std::max(from, to)
                                                   : std::min(from, to));
    }
    if (far > face.offset + kTolerance) return false;
  }
  return true;
}

void DeviceRange::bring_in_row(const std::uint8_t* rgb, std::size_t count,
                               float* linear) const {
  thread_local Remembered remembered;
  if (remembered.range != id_) remembered.reset(id_);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    constexpr int shift = 8 - kCellBits;
    const std::size_t cell = std::size_t{r} >> shift << (2 * kCellBits) |
                             std::size_t{g} >> shift << kCellBits |
                             std::size_t{b} >> shift;
    Remembered::Cell& known = remembered.cells[cell];
    if (known == Remembered::kUnknown) {
      known = cell_inside(cell) ? Remembered::kInside : Remembered::kAcross;
    }
    // Inside, a color is only put onto K and W: what compute gives.
    if (known == Remembered::kInside) {
      linear[3 * i] = static_cast<float>(channel_[r][0]);
      linear[3 * i + 1] = static_cast<float>(channel_[g][1]);
      linear[3 * i + 2] = static_cast<float>(channel_[b][2]);
      continue;
    }
    const std::uint32_t key = base::packed({r, g, b}) + 1;
    Remembered::Slot& slot = remembered.slots[Remembered::slot_of(key)];
    if (slot.key != key) {
      const LinearColor c = bring_in(Rgb{r, g, b});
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
