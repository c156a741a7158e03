// Measures candidate color differences for sepmap's two choices:
//  (a) COLORMAP: the nearest of the eight plane colors,
//  (b) BIGCOLOR: the nearest pair mix, averaged in linear light,
// against the cases sepmap's tests hold it to (grays, saturated families,
// dark green, the plane colors and their mixes), the 216 web-safe colors, a
// palette (the sample's by default) and hue wheels. It is how sepmap's
// CIELAB difference was chosen.
//
// Run: color_differences [-v] [PALETTE.gpl]   (-v: every color's choice)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/cielab.h"

using Vec3 = std::array<double, 3>;
// Channels run 0..255. Plain ints let the sums, differences and loop counters that fill them be
// passed in without casts.
struct Rgb {
  int r, g, b;
};

// The 8-bit value is scaled to 0..1 before decoding; every color space below starts from these
// linear values, not from the encoded ones.
double to_linear(int c8) { return base::srgb_to_linear(c8 / 255.0); }
double to_srgb(double l) { return base::linear_to_srgb(l); }
Vec3 linear(Rgb c) { return {to_linear(c.r), to_linear(c.g), to_linear(c.b)}; }

// Code bits: blue 1, red 2, green 4.
Vec3 code_linear(int code) {
  // The result is in r, g, b order, which is not the order of the bits: code 6 gives {1, 1, 0},
  // yellow, and code 3 gives {1, 0, 1}, magenta.
  return {(code & 2) ? 1.0 : 0.0, (code & 4) ? 1.0 : 0.0,
          (code & 1) ? 1.0 : 0.0};
}
// Channels come out as exactly 0, 0.5 or 1, all of which a double holds without rounding. The
// equality tests on mixes in in_family and main rely on that.
Vec3 mix(int a, int b) {
  const Vec3 x = code_linear(a), y = code_linear(b);
  return {(x[0] + y[0]) / 2, (x[1] + y[1]) / 2, (x[2] + y[2]) / 2};
}

// ---- spaces ----
Vec3 xyz(const Vec3& l) {
  // Linear sRGB to XYZ, scaled so that Y is about 1 for white. cam16 multiplies the result by 100
  // for its own scale.
  return {0.4124564 * l[0] + 0.3575761 * l[1] + 0.1804375 * l[2],
          0.2126729 * l[0] + 0.7151522 * l[1] + 0.0721750 * l[2],
          0.0193339 * l[0] + 0.1191920 * l[1] + 0.9503041 * l[2]};
}
Vec3 cielab(const Vec3& l) {
  // White goes through the same matrix as the colors, so white itself gives the ratios 1, 1, 1 and
  // thus lightness 116 - 16 = 100 with a and b at 0. A white taken from a table could leave grays
  // slightly tinted.
  static const Vec3 white = xyz({1, 1, 1});
  const Vec3 v = xyz(l);
  auto f = [](double t) {
    const double d = 6.0 / 29;
    // The straight line replaces the cube root near black, where the root is infinitely steep.
    // Both give 6/29 at t = (6/29)^3, so there is no jump, and t = 0 gives 4/29, which makes the
    // lightness of black 116 * 4/29 - 16 = 0.
    return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29;
  };
  const double fx = f(v[0] / white[0]), fy = f(v[1] / white[1]),
               fz = f(v[2] / white[2]);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}
// Takes linear RGB directly, without going through xyz. Lightness runs from 0 to about 1 here
// against 0 to 100 in cielab, so distances can be compared within one metric but not between
// metrics.
Vec3 oklab(const Vec3& rgb) {
  const double l =
      0.4122214708 * rgb[0] + 0.5363325363 * rgb[1] + 0.0514459929 * rgb[2];
  const double m =
      0.2119034982 * rgb[0] + 0.6806995451 * rgb[1] + 0.1073969566 * rgb[2];
  const double s =
      0.0883024619 * rgb[0] + 0.2817188376 * rgb[1] + 0.6299787005 * rgb[2];
  const double l_ = std::cbrt(l), m_ = std::cbrt(m), s_ = std::cbrt(s);
  return {0.2104542553 * l_ + 0.7936177850 * m_ - 0.0040720468 * s_,
          1.9779984951 * l_ - 2.4285922050 * m_ + 0.4505937099 * s_,
          0.0259040371 * l_ + 0.7827717662 * m_ - 0.8086757660 * s_};
}
Vec3 srgb(const Vec3& l) {
  return {to_srgb(l[0]), to_srgb(l[1]), to_srgb(l[2])};
}

double euclid(const Vec3& a, const Vec3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) +
                   (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}
// Lightness and chroma differences are added, not combined as a root of squares: 10 in lightness
// with (3, 4) in a and b gives 10 + 5 = 15, where euclid gives about 11.2.
double hyab(const Vec3& a, const Vec3& b) {
  return std::fabs(a[0] - b[0]) + std::hypot(a[1] - b[1], a[2] - b[2]);
}
// CIE94, graphic arts weights; `ref` is the palette color.
double cie94(const Vec3& ref, const Vec3& x) {
  const double dl = ref[0] - x[0];
  const double c1 = std::hypot(ref[1], ref[2]), c2 = std::hypot(x[1], x[2]);
  const double dc = c1 - c2;
  const double da = ref[1] - x[1], db = ref[2] - x[2];
  // The squared hue difference is what remains of the squared a, b distance once the chroma part
  // is taken out. For two colors of equal hue, rounding can leave it just below zero, hence the
  // floor at 0.
  const double dh2 = std::max(0.0, da * da + db * db - dc * dc);
  // Both weights come from the chroma of `ref` alone, so swapping the arguments changes the
  // result. At chroma 100 a chroma difference is divided by 5.5 and a hue difference by 2.5.
  const double sc = 1 + 0.045 * c1, sh = 1 + 0.015 * c1;
  return std::sqrt(dl * dl + (dc / sc) * (dc / sc) + dh2 / (sh * sh));
}
// CIEDE2000 (Sharma, Wu, Dalal 2005), kL = kC = kH = 1.
double ciede2000(const Vec3& p, const Vec3& q) {
  const double pi = 3.14159265358979323846;
  auto deg = [&](double r) { return r * 180 / pi; };
  auto rad = [&](double d) { return d * pi / 180; };
  const double c1 = std::hypot(p[1], p[2]), c2 = std::hypot(q[1], q[2]);
  const double cbar = (c1 + c2) / 2;
  const double c7 = std::pow(cbar, 7);
  // Stretches the a axis for weakly colored pairs: with a mean chroma of 0, g is 0.5 and a grows
  // by half; with a high one g nears 0 and a is left almost as it was.
  const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p[1], a2 = (1 + g) * q[1];
  const double cp1 = std::hypot(a1, p[2]), cp2 = std::hypot(a2, q[2]);
  auto hue = [&](double b, double a) {
    // A neutral color has no hue. The 0 given here matters below, where the sum of the two hues
    // then equals the hue of the other color.
    if (a == 0 && b == 0) return 0.0;
    double h = deg(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p[2], a1), h2 = hue(q[2], a2);
  const double dl = q[0] - p[0], dc = cp2 - cp1;
  double dh = 0;
  if (cp1 * cp2 != 0) {
    // Takes the short way round the circle: hues 350 and 10 differ by -340, which becomes 20. When
    // either color is neutral this is skipped and the hue difference stays 0.
    dh = h2 - h1;
    if (dh > 180)
      dh -= 360;
    else if (dh < -180)
      dh += 360;
  }
  const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(rad(dh / 2));
  const double lbar = (p[0] + q[0]) / 2, cpbar = (cp1 + cp2) / 2;
  double hbar = h1 + h2;
  if (cp1 * cp2 != 0) {
    // The mean hue must lie between the two on the short side. Hues 350 and 30 sum to 380, so the
    // last case gives (380 - 360) / 2 = 10, where the plain mean would be 190, on the opposite
    // side.
    if (std::fabs(h1 - h2) <= 180)
      hbar = (h1 + h2) / 2;
    else if (h1 + h2 < 360)
      hbar = (h1 + h2 + 360) / 2;
    else
      hbar = (h1 + h2 - 360) / 2;
  }
  const double t =
      1 - 0.17 * std::cos(rad(hbar - 30)) + 0.24 * std::cos(rad(2 * hbar)) +
      0.32 * std::cos(rad(3 * hbar + 6)) - 0.20 * std::cos(rad(4 * hbar - 63));
  // A bell around hue 275, in the blues: 30 degrees at its top and almost nothing far from it. It
  // limits the rotation term `rt` to that region.
  const double dtheta =
      30 * std::exp(-((hbar - 275) / 25) * ((hbar - 275) / 25));
  const double cp7 = std::pow(cpbar, 7);
  const double rc = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
  // The lightness weight is 1 at a mean lightness of 50 and grows toward both ends, to about 1.75
  // at 0 or 100, so equal steps count for less there.
  const double sl = 1 + 0.015 * (lbar - 50) * (lbar - 50) /
                            std::sqrt(20 + (lbar - 50) * (lbar - 50));
  const double sc = 1 + 0.045 * cpbar, sh = 1 + 0.015 * cpbar * t;
  const double rt = -std::sin(rad(2 * dtheta)) * rc;
  // The last term can be negative, yet the sum under the root cannot: the angle in `rt` is at most
  // 60 degrees and `rc` is below 2, so `rt` stays above -2 and the two squares outweigh the
  // product.
  return std::sqrt((dl / sl) * (dl / sl) + (dc / sc) * (dc / sc) +
                   (dH / sh) * (dH / sh) + rt * (dc / sc) * (dH / sh));
}

// CAM16 (Li et al. 2017) for sRGB viewing: D65 white, L_A = 64/pi * 0.2,
// Y_b = 20, average surround; then its uniform spaces (Luo, Cui, Li 2006).
struct Cam16 {
  // Lightness, colorfulness and hue as cam16 computes them; the hue is in degrees from 0 up to
  // 360, and lightness is 100 for white.
  double J, M, h;
};
Cam16 cam16(const Vec3& l) {
  const double pi = 3.14159265358979323846;
  static const double la = 64 / pi * 0.2, yb = 20, f = 1.0, c = 0.69, nc = 1.0;
  const double m16[3][3] = {{0.401288, 0.650173, -0.051461},
                            {-0.250268, 1.204414, 0.045854},
                            {-0.002079, 0.048952, 0.953127}};
  auto mul = [&](const Vec3& v) {
    Vec3 r;
    for (int i = 0; i < 3; ++i)
      r[i] = m16[i][0] * v[0] + m16[i][1] * v[1] + m16[i][2] * v[2];
    return r;
  };
  const Vec3 xyz_w = xyz({1, 1, 1});
  const Vec3 w = {xyz_w[0] * 100, xyz_w[1] * 100, xyz_w[2] * 100};
  const Vec3 rgb_w = mul(w);
  // How far the eye is taken to adapt to the white. With the adapting luminance used here, about
  // 4.07, this gives about 0.83, so the clamp does not act; it would for other viewing conditions.
  double d = f * (1 - (1 / 3.6) * std::exp((-la - 42) / 92));
  d = std::clamp(d, 0.0, 1.0);
  const double k = 1 / (5 * la + 1), k4 = k * k * k * k;
  const double fl =
      0.2 * k4 * (5 * la) + 0.1 * (1 - k4) * (1 - k4) * std::cbrt(5 * la);
  const double n = yb / w[1], z = 1.48 + std::sqrt(n),
               nbb = 0.725 * std::pow(n, -0.2);
  Vec3 drgb;
  // Gains that pull the white's three responses toward its Y of about 100. A `d` of 1 would make
  // them equal to it, and a `d` of 0 would leave every gain at 1.
  for (int i = 0; i < 3; ++i) drgb[i] = d * w[1] / rgb_w[i] + 1 - d;
  auto adapt = [&](double x) {
    // The matrix has negative entries, so a response may be negative, and a fractional power of it
    // would be NaN. The size is compressed and the sign put back afterwards. Black gives 0.1 in
    // each channel.
    const double t = std::pow(fl * std::fabs(x) / 100, 0.42);
    return (x < 0 ? -1 : 1) * 400 * t / (t + 27.13) + 0.1;
  };
  auto response = [&](const Vec3& xyz100) {
    const Vec3 rgb = mul(xyz100);
    Vec3 a;
    for (int i = 0; i < 3; ++i) a[i] = adapt(drgb[i] * rgb[i]);
    return a;
  };
  const Vec3 aw = response(w);
  // The 0.305 takes away what the 0.1 offsets add up to, 0.1 * (2 + 1 + 1/20), so that black has
  // no achromatic response.
  const double a_w = (2 * aw[0] + aw[1] + aw[2] / 20 - 0.305) * nbb;
  const Vec3 x1 = xyz(l);
  const Vec3 ra = response({x1[0] * 100, x1[1] * 100, x1[2] * 100});
  // Each set of weights sums to zero, so three equal responses give a = b = 0.
  const double a = ra[0] - 12 * ra[1] / 11 + ra[2] / 11,
               b = (ra[0] + ra[1] - 2 * ra[2]) / 9;
  double h = std::atan2(b, a) * 180 / pi;
  if (h < 0) h += 360;
  const double et = 0.25 * (std::cos(h * pi / 180 + 2) + 3.8);
  // For black, the subtraction may round to just below zero, which the fractional power on the
  // next step would turn into NaN.
  const double aa =
      std::max(0.0, (2 * ra[0] + ra[1] + ra[2] / 20 - 0.305) * nbb);
  const double j = 100 * std::pow(aa / a_w, c * z);
  // The offsets of 0.1 keep the divisor away from zero for black, where it is 0.1 + 0.1 + 0.105 =
  // 0.305.
  const double t = (50000.0 / 13 * nc * nbb * et * std::hypot(a, b)) /
                   (ra[0] + ra[1] + 21.0 / 20 * ra[2]);
  const double cc = std::pow(t, 0.9) * std::sqrt(j / 100) *
                    std::pow(1.64 - std::pow(0.29, n), 0.73);
  return {j, cc * std::pow(fl, 0.25), h};
}
// (J'/K_L, a', b') so that the difference is Euclidean.
Vec3 cam16_uniform(const Vec3& l, double kl, double c1, double c2) {
  const Cam16 v = cam16(l);
  // Bends the lightness scale but keeps its ends: with c1 = 0.007, 0 stays 0, 50 becomes 85 / 1.35
  // = 63, and 100 becomes 170 / 1.7 = 100.
  const double jp = (1 + 100 * c1) * v.J / (1 + c1 * v.J);
  const double mp = std::log(1 + c2 * v.M) / c2;
  const double h = v.h * 3.14159265358979323846 / 180;
  // Colorfulness and hue are polar; as a point in the plane they can go to euclid, with no wrap at
  // 360 degrees to handle. A `kl` below 1 stretches lightness and so gives it more weight.
  return {jp / kl, mp * std::cos(h), mp * std::sin(h)};
}

// One candidate: `space` converts linear RGB, and `diff` compares two converted colors. The two
// must belong together, as cie94 and ciede2000 expect CIELAB coordinates.
struct Metric {
  const char* name;
  std::function<Vec3(const Vec3&)> space;
  std::function<double(const Vec3&, const Vec3&)> diff;  // (palette, candidate)
};

// Built on the first call and shared from then on. The table printed by main has one row for each
// entry, in this order, so a new candidate needs only an entry here.
const std::vector<Metric>& metrics() {
  static const std::vector<Metric> all = {
      {"OKLab Euclidean (sepmap before)", oklab, euclid},
      {"CIELAB dE76", cielab, euclid},
      {"CIE94 (graphic arts)", cielab, cie94},
      {"CIEDE2000", cielab, ciede2000},
      {"HyAB in CIELAB", cielab, hyab},
      {"HyAB in OKLab", oklab, hyab},
      {"linear RGB Euclidean", [](const Vec3& l) { return l; }, euclid},
      {"sRGB Euclidean", srgb, euclid},
      {"CAM16-UCS",
       [](const Vec3& l) { return cam16_uniform(l, 1.00, 0.007, 0.0228); },
       euclid},
      {"CAM16-LCD",
       [](const Vec3& l) { return cam16_uniform(l, 0.77, 0.007, 0.0053); },
       euclid},
  };
  return all;
}

struct Pair {
  int a, b;
};
// Unordered pairs with a <= b: the 28 true mixes and the 8 pairs of a color with itself, 36 in
// all. The pairs with equal codes let BIGCOLOR choose a solid color.
std::vector<Pair> all_pairs() {
  std::vector<Pair> p;
  for (int a = 0; a < 8; ++a)
    for (int b = a; b < 8; ++b) p.push_back({a, b});
  return p;
}

int plain_choice(const Metric& m, Rgb c) {
  const Vec3 x = m.space(linear(c));
  int best = 0;
  double bd = std::numeric_limits<double>::infinity();
  for (int code = 0; code < 8; ++code) {
    // The palette color goes first, as cie94 takes its weights from that argument.
    const double d = m.diff(x, m.space(code_linear(code)));
    // The strict comparison leaves a tie with the lowest code.
    if (d < bd) {
      bd = d;
      best = code;
    }
  }
  return best;
}
Pair pair_choice(const Metric& m, Rgb c) {
  const Vec3 x = m.space(linear(c));
  Pair best{0, 0};
  double bd = std::numeric_limits<double>::infinity();
  for (const Pair& p : all_pairs()) {
    const double d = m.diff(x, m.space(mix(p.a, p.b)));
    // Ties do occur: KW, BY, RC and MG all mix to the same gray. The strict comparison keeps the
    // first in the order of all_pairs, so that gray is reported as KW.
    if (d < bd) {
      bd = d;
      best = p;
    }
  }
  return best;
}

// Indexed by code, so the order must follow the bits: R is 2, G is 4, and Y is 2 + 4 = 6.
const char* kCodeName[8] = {"K", "B", "R", "M", "G", "C", "Y", "W"};
std::string pname(Pair p) {
  return p.a == p.b ? std::string(kCodeName[p.a])
                    : std::string(kCodeName[p.a]) + kCodeName[p.b];
}

// HSV hue in degrees of a color given by channels (any monotone encoding);
// -1 when neutral.
double hsv_hue(double r, double g, double b) {
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  // Guards the division below, and treats a spread that is only rounding as neutral.
  if (mx - mn < 1e-9) return -1;
  double h;
  // When two channels share the maximum, the first matching case decides, and the neighbouring
  // formula would agree: yellow gives 60 in either. Adding 6 before fmod keeps reds that lean to
  // blue positive: {1, 0, 0.5} gives 5.5 * 60 = 330, not -30.
  if (mx == r)
    h = 60 * std::fmod((g - b) / (mx - mn) + 6, 6.0);
  else if (mx == g)
    h = 60 * ((b - r) / (mx - mn) + 2);
  else
    h = 60 * ((r - g) / (mx - mn) + 4);
  return h;
}
// Hues 350 and 10 are 20 apart, not 340. The -1 of a neutral color must be sorted out before the
// call, or it would pass for a hue near 0.
double hue_gap(double h1, double h2) {
  double d = std::fabs(h1 - h2);
  return d > 180 ? 360 - d : d;
}
// Works on linear values, so red with yellow, {1, 0.5, 0}, has hue 30. A mix of complementary
// colors is neutral and gives -1.
double mix_hue(Pair p) {
  const Vec3 m = mix(p.a, p.b);
  return hsv_hue(m[0], m[1], m[2]);
}
double luminance(const Vec3& l) {
  return 0.2126729 * l[0] + 0.7151522 * l[1] + 0.0721750 * l[2];
}

// Writes the channels in decimal, as in 200,30,30. Values up to 255 need at most 12 bytes with the
// ending zero.
std::string hex(Rgb c) {
  char s[16];
  std::snprintf(s, sizeof s, "%d,%d,%d", c.r, c.g, c.b);
  return s;
}

struct Family {
  Rgb color;
  int code;
};

// A mix keeps the family of plane color `family` (a code) when the family's
// channels are equal and above every other channel (as in the tests).
bool in_family(const Vec3& m, int family) {
  const Vec3 f = code_linear(family);
  // Below any channel value, so the first channel of the family is accepted as its level.
  double level = -1, other = -1;
  for (int c = 0; c < 3; ++c) {
    if (f[c] == 0) {
      other = std::max(other, m[c]);
      continue;
    }
    // For yellow, the mix of red and yellow, {1, 0.5, 0}, fails here because red and green differ.
    // For green, {0.5, 1, 0.5} passes as 1 is above 0.5, while the gray {0.5, 0.5, 0.5} fails the
    // last test. Black belongs to no family.
    if (level >= 0 && level != m[c]) return false;
    level = m[c];
  }
  return level > other;
}
// The expected code is the set of high channels: {220, 220, 40} is red and green, 2 + 4 = 6. The
// number of entries is repeated as 6 where main prints the counts.
const Family kFamilies[] = {
    {{200, 30, 30}, 2},   {{30, 160, 30}, 4},   {{40, 40, 220}, 1},
    {{220, 220, 40}, 6}, {{40, 200, 200}, 5}, {{200, 40, 200}, 3},
};

// Keeps lines that begin with three integers and skips the rest, which drops the header and
// comment lines; a color name after the numbers is ignored. A file that cannot be opened gives an
// empty list.
std::vector<Rgb> read_gpl(const char* name) {
  std::ifstream in(name);
  std::vector<Rgb> colors;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    Rgb c;
    if (s >> c.r >> c.g >> c.b) colors.push_back(c);
  }
  return colors;
}

// "Judged" counts for a list of colors: hue flips and neutralized vivid colors.
struct Judgement {
  // Flips and grays are kept apart because a neutral choice has no hue to compare. Only the pair
  // choice has a count for muted colors that turn gray.
  int plain_flips = 0, pair_flips = 0, plain_gray = 0, pair_gray = 0,
      pair_muted_gray = 0;
};
// `detail` may be null; otherwise each counted case is appended to it as text.
Judgement judge(const Metric& m, const std::vector<Rgb>& colors,
                std::string* detail) {
  Judgement j;
  for (const Rgb& c : colors) {
    const int mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
    // HSV saturation; black is given 0 here to avoid dividing by zero.
    const double sat = mx == 0 ? 0 : double(mx - mn) / mx;
    // 102 is 0.4 * 255, and the 204 below is 0.8 * 255. Past this test the channels differ, so `h`
    // is a real hue, never -1.
    if (sat < 0.5 || mx < 102) continue;  // not clearly colored
    const double h = hsv_hue(c.r, c.g, c.b);
    const int code = plain_choice(m, c);
    const Vec3 cl = code_linear(code);
    const double ch = hsv_hue(cl[0], cl[1], cl[2]);
    // The exact comparison holds whenever the smallest channel is 0, as the division is then of a
    // number by itself.
    const bool vivid = sat == 1.0 && mx >= 204;
    // The six colored planes stand 60 degrees apart, so at least two of them lie within 60 of any
    // hue; a larger gap means both were passed over.
    if (ch >= 0 && hue_gap(h, ch) > 60) {
      ++j.plain_flips;
      if (detail) *detail += " plain " + hex(c) + "->" + kCodeName[code];
    }
    if (ch < 0 && vivid) {
      ++j.plain_gray;
      if (detail) *detail += " plain-gray " + hex(c) + "->" + kCodeName[code];
    }
    const Pair p = pair_choice(m, c);
    const double ph = mix_hue(p);
    if (ph >= 0 && hue_gap(h, ph) > 60) {
      ++j.pair_flips;
      if (detail) *detail += " pair " + hex(c) + "->" + pname(p);
    }
    if (ph < 0 && !vivid) {
      ++j.pair_muted_gray;
      if (detail) *detail += " pair-muted-gray " + hex(c) + "->" + pname(p);
    }
    if (ph < 0 && vivid) {
      ++j.pair_gray;
      if (detail) *detail += " pair-gray " + hex(c) + "->" + pname(p);
    }
  }
  return j;
}

// Runs along a sequence of choices, and back-and-forths: a run of at most
// two entries whose neighbouring runs have the same choice.
template <class T>
std::pair<int, int> runs(const std::vector<T>& seq) {
  std::vector<std::pair<T, int>> r;
  for (const T& x : seq) {
    if (!r.empty() && r.back().first == x)
      ++r.back().second;
    else
      r.push_back({x, 1});
  }
  int back = 0;
  // The first and last runs lack a neighbour on one side and are not counted. Writing the bound as
  // i + 1 < size also keeps an empty list from wrapping the unsigned size.
  for (std::size_t i = 1; i + 1 < r.size(); ++i)
    if (r[i].second <= 2 && r[i - 1].first == r[i + 1].first) ++back;
  return {int(r.size()), back};
}

// Expects h from 0 up to 360. With s = v = 1, h = 90 gives c = 1 and x = 0.5, hence {128, 255, 0}.
// The half wheel, s = 0.5 and v = 0.8, spans 102 to 204, so its saturation is exactly the 0.5 that
// judge still accepts.
Rgb hsv_to_rgb(double h, double s, double v) {
  const double c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60, 2) - 1)),
               m = v - c;
  double r = 0, g = 0, b = 0;
  if (h < 60) {
    r = c;
    g = x;
  } else if (h < 120) {
    r = x;
    g = c;
  } else if (h < 180) {
    g = c;
    b = x;
  } else if (h < 240) {
    g = x;
    b = c;
  } else if (h < 300) {
    r = x;
    b = c;
  } else {
    r = c;
    b = x;
  }
  return {int(std::lround((r + m) * 255)), int(std::lround((g + m) * 255)),
          int(std::lround((b + m) * 255))};
}

// Describes the columns in words, with the limits used in judge and main; a change to either limit
// must be made here too.
const char* kLegend =
    "grayPlain: ramp 0,17..255 gives only K and W in COLORMAP, changing once\n"
    "grayDith:  ramp gives neutral pairs (K, W, KW or complementary), "
    "luminance never falls, a half-tone used\n"
    "famPl/Di:  of the six saturated colors, how many keep their family "
    "(plain: the code; pair: the family's channels\n"
    "           of the mix equal and above the others)\n"
    "dkGrPl/Di: (0,100,0) gives K or G (pair: K or a mix of the green family)\n"
    "self8:     plane colors map to themselves in both maps; mix28: "
    "sRGB-encoded pair averages map to a pair with that mix\n"
    "webFlip:   web-safe colors with HSV S>=0.5, V>=0.4: choices whose hue is "
    ">60 deg off; +Ng: vivid (S=1, V>=0.8) made neutral\n"
    "fracRuns:  sample palette 0..49: runs of equal choices, rN "
    "back-and-forths (a run of <=2 between equal runs), fN hue flips\n"
    "wheelRuns: hue wheel S=1 V=1 / S=0.5 V=0.8, 360 steps: runs and "
    "back-and-forths\n"
    "mutedGrayDi: colors with S>=0.5 (not vivid) whose BIGCOLOR pair is "
    "neutral: web-safe, and the S=0.5 wheel (of 360)\n\n";

int main(int argc, char** argv) {
  std::fputs(kLegend, stdout);
  const bool verbose = argc > 1 && std::strcmp(argv[1], "-v") == 0;
  // The flag is recognized only as the first argument, and the palette name then moves one place
  // on.
  const int palette_argument = verbose ? 2 : 1;
  const std::vector<Rgb> fractal = read_gpl(
      argc > palette_argument ? argv[palette_argument] : SAMPLE_PALETTE);
  std::vector<Rgb> web;
  // Steps of 51 reach 255 at the sixth level, giving 6 * 6 * 6 = 216 colors.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) web.push_back({51 * r, 51 * g, 51 * b});
  std::vector<Rgb> wheel, wheel_half;
  for (int h = 0; h < 360; ++h) {
    wheel.push_back(hsv_to_rgb(h, 1, 1));
    wheel_half.push_back(hsv_to_rgb(h, 0.5, 0.8));
  }

  // The column widths match those of the row format at the end of the loop; change them together.
  std::printf(
      "%-24s | %-9s %-9s | %-7s %-7s | %-7s %-7s | %-5s %-5s | %-9s %-9s | "
      "%-11s %-11s | %-11s %-11s | %s\n",
      "difference", "grayPlain", "grayDith", "famPl", "famDi", "dkGrPl",
      "dkGrDi", "self8", "mix28", "webFlipPl", "webFlipDi", "fracRunsPl",
      "fracRunsDi", "wheelRunsPl", "wheelRunsDi", "mutedGrayDi");
  for (const Metric& m : metrics()) {
    std::string notes;
    // Gray ramp.
    std::vector<int> gp;
    std::vector<Pair> gd;
    // Steps of 17 give 16 grays that include both black and white.
    for (int v = 0; v <= 255; v += 17) {
      gp.push_back(plain_choice(m, {v, v, v}));
      gd.push_back(pair_choice(m, {v, v, v}));
    }
    bool gray_plain = gp.front() == 0 && gp.back() == 7;
    int changes = 0;
    for (std::size_t i = 0; i < gp.size(); ++i) {
      if (gp[i] != 0 && gp[i] != 7) gray_plain = false;
      if (i > 0 && gp[i] != gp[i - 1]) ++changes;
    }
    // A ramp that starts at K, ends at W and changes once has a single threshold; flicker between
    // the two would give more changes.
    gray_plain = gray_plain && changes == 1;
    bool gray_dith = true, half = false;
    double last_y = -1;
    for (const Pair& p : gd) {
      const bool neutral =
          (p.a == p.b && (p.a == 0 || p.a == 7)) || (p.a ^ p.b) == 7;
      if (!neutral) gray_dith = false;
      // Required below, since a ramp that used only solid K and W would otherwise pass as
      // dithered.
      if (p.a != p.b) half = true;
      const double y = luminance(mix(p.a, p.b));
      if (y < last_y) gray_dith = false;
      last_y = y;
    }
    gray_dith = gray_dith && half;
    std::string ramp_p, ramp_d;
    for (std::size_t i = 0; i < gp.size(); ++i) {
      ramp_p += std::string(kCodeName[gp[i]]) + " ";
      ramp_d += pname(gd[i]) + " ";
    }
    notes += "  gray ramp 0,17..255 plain: " + ramp_p +
             "\n  gray ramp dithered:        " + ramp_d + "\n";
    // Families.
    int fam_plain = 0, fam_dith = 0;
    std::string fams = "  families (plain/pair):";
    for (const Family& f : kFamilies) {
      const int code = plain_choice(m, f.color);
      const Pair p = pair_choice(m, f.color);
      fam_plain += code == f.code;
      fam_dith += in_family(mix(p.a, p.b), f.code);
      fams.append(" ").append(hex(f.color)).append("=");
      fams.append(kCodeName[code]).append("/").append(pname(p));
    }
    notes += fams + "\n";
    // Dark green.
    const int dg = plain_choice(m, {0, 100, 0});
    const Pair dgp = pair_choice(m, {0, 100, 0});
    const bool dg_plain = dg == 0 || dg == 4;
    // The K pair needs its own test, since in_family rejects black.
    const bool dg_dith =
        (dgp.a == 0 && dgp.b == 0) || in_family(mix(dgp.a, dgp.b), 4);
    notes += "  (0,100,0): " + std::string(kCodeName[dg]) + " / " + pname(dgp) +
             "\n";
    // Plane colors and exact pair mixes.
    int self = 0;
    for (int code = 0; code < 8; ++code) {
      const Vec3 l = code_linear(code);
      const Rgb c{int(l[0] * 255), int(l[1] * 255), int(l[2] * 255)};
      const Pair p = pair_choice(m, c);
      // Both maps must return the color itself, the pair map as a solid pair, for the color to
      // count.
      self += plain_choice(m, c) == code && p.a == code && p.b == code;
    }
    int mixes = 0;
    // Encodes a mix as 8-bit sRGB: a linear 0.5 becomes about 188, not 128. pair_choice therefore
    // gets a rounded color and must still find the mix it came from.
    auto enc = [](double l) { return int(std::lround(to_srgb(l) * 255)); };
    for (int a = 0; a < 8; ++a)
      for (int b = a + 1; b < 8; ++b) {
        const Vec3 l = mix(a, b);
        const Pair p = pair_choice(m, {enc(l[0]), enc(l[1]), enc(l[2])});
        // Compares the mixes, not the codes: BY comes back as KW, which has the same average and
        // so counts as a match.
        const bool same = mix(p.a, p.b) == l;
        mixes += same;
        if (!same) notes += "  mix " + pname({a, b}) + " -> " + pname(p) + "\n";
      }
    // Web-safe, sample palette, hue wheels.
    std::string wd;
    const Judgement wj = judge(m, web, verbose ? &wd : nullptr);
    if (verbose && !wd.empty()) notes += "  web:" + wd + "\n";
    std::string fd;
    const Judgement fj = judge(m, fractal, verbose ? &fd : nullptr);
    if (verbose && !fd.empty()) notes += "  fractal:" + fd + "\n";
    std::vector<int> fpl, wpl, hpl;
    std::vector<std::string> fpd, wpd, hpd;
    // The second bound covers a palette with fewer than 50 colors, or none; the run counts are
    // then taken over what there is.
    for (std::size_t i = 0; i < 50 && i < fractal.size(); ++i) {
      fpl.push_back(plain_choice(m, fractal[i]));
      fpd.push_back(pname(pair_choice(m, fractal[i])));
    }
    for (const Rgb& c : wheel) {
      wpl.push_back(plain_choice(m, c));
      wpd.push_back(pname(pair_choice(m, c)));
    }
    for (const Rgb& c : wheel_half) {
      hpl.push_back(plain_choice(m, c));
      hpd.push_back(pname(pair_choice(m, c)));
    }
    // Only the hue flips of this one are used, in the verbose line at the end.
    const Judgement wh = judge(m, wheel, nullptr);
    std::string fseq_p, fseq_d;
    for (std::size_t i = 0; i < fpl.size(); ++i) {
      fseq_p += kCodeName[fpl[i]];
      fseq_d += fpd[i] + " ";
    }
    notes += "  sample palette 0..49 plain: " + fseq_p +
             "\n  sample palette 0..49 pairs: " + fseq_d + "\n";
    auto [frp, fbp] = runs(fpl);
    auto [frd, fbd] = runs(fpd);
    auto [wrp, wbp] = runs(wpl);
    auto [wrd, wbd] = runs(wpd);
    auto [hrp, hbp] = runs(hpl);
    auto [hrd, hbd] = runs(hpd);
    auto ok = [](bool b) { return b ? "yes" : "NO"; };
    char a[32], b[32], c[32], d[32], e[32], f[32], g[32], h[32];
    // The cells are made as strings first so that the row can pad each to its column, though it
    // holds several numbers.
    std::snprintf(a, sizeof a, "%d/%d", fam_plain, 6);
    std::snprintf(b, sizeof b, "%d/%d", fam_dith, 6);
    std::snprintf(c, sizeof c, "%d/8", self);
    std::snprintf(d, sizeof d, "%d/28", mixes);
    std::snprintf(e, sizeof e, "%d+%dg", wj.plain_flips, wj.plain_gray);
    std::snprintf(f, sizeof f, "%d+%dg", wj.pair_flips, wj.pair_gray);
    std::snprintf(g, sizeof g, "%d r%d f%d", frp, fbp, fj.plain_flips);
    std::snprintf(h, sizeof h, "%d r%d f%d", frd, fbd, fj.pair_flips);
    // Only the muted grays are used. No color of this wheel is vivid, so each neutral pair is
    // counted there.
    const Judgement hj = judge(m, wheel_half, nullptr);
    char mg[48];
    std::snprintf(mg, sizeof mg, "web %d, wheel/2 %d", wj.pair_muted_gray,
                  hj.pair_muted_gray);
    char w1[32], w2[32];
    std::snprintf(w1, sizeof w1, "%d r%d/%d r%d", wrp, wbp, hrp, hbp);
    std::snprintf(w2, sizeof w2, "%d r%d/%d r%d", wrd, wbd, hrd, hbd);
    std::printf(
        "%-24s | %-9s %-9s | %-7s %-7s | %-7s %-7s | %-5s %-5s | %-9s %-9s | "
        "%-11s %-11s | %-11s %-11s | %s\n",
        m.name, ok(gray_plain), ok(gray_dith), a, b, ok(dg_plain), ok(dg_dith),
        c, d, e, f, g, h, w1, w2, mg);
    // The notes are gathered for every metric but shown only here, after the metric's row.
    if (verbose)
      std::printf("%s  wheel flips plain %d pair %d\n", notes.c_str(),
                  wh.plain_flips, wh.pair_flips);
  }
}
