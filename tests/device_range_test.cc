// A device's range (color/device_range.h): the picture's colors put onto
// its black and white, and those it cannot show brought in at their
// lightness and hue; and the codes and pairs sepmap chooses on it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/cielab.h"
#include "color/device_range.h"
#include "mapping/device.h"
#include "mapping/nearest.h"
#include "plane_devices.h"

namespace indexing {
namespace {

using Colors = std::array<Rgb, 8>;

using tests::kLedPanel;
using tests::kReflectiveLcd;

// The ideal planes with every primary at sRGB 188, linear light 0.5029:
// a cube, whose range every color of the picture is put into by K and W
// alone.
constexpr Colors kHalfCube = {{{0, 0, 0},
                               {0, 0, 188},
                               {188, 0, 0},
                               {188, 0, 188},
                               {0, 188, 0},
                               {0, 188, 188},
                               {188, 188, 0},
                               {188, 188, 188}}};

DeviceRange range_of(const Colors& colors) {
  const std::optional<DeviceRange> range = DeviceRange::make(colors);
  EXPECT_TRUE(range.has_value());
  return range ? *range : *DeviceRange::make(kHalfCube);
}

double linear(std::uint8_t v) { return base::channel_linear_light(v); }

base::Lab lab_of(const LinearColor& c) {
  return base::cielab(c.r, c.g, c.b, [](double t) { return std::cbrt(t); });
}

// The picture's color y = K + (W - K) x, worked out here.
LinearColor on_black_and_white(const Colors& colors, LinearColor x) {
  const auto k = colors[0], w = colors[7];
  return {linear(k.r) + (linear(w.r) - linear(k.r)) * x.r,
          linear(k.g) + (linear(w.g) - linear(k.g)) * x.g,
          linear(k.b) + (linear(w.b) - linear(k.b)) * x.b};
}

void expect_near(const LinearColor& got, const LinearColor& want,
                 double tolerance) {
  EXPECT_NEAR(got.r, want.r, tolerance);
  EXPECT_NEAR(got.g, want.g, tolerance);
  EXPECT_NEAR(got.b, want.b, tolerance);
}

// The devices examples/devices/ ships are the tests' own.
TEST(DeviceFile, TheExampleDevicesAreTheTestsDevices) {
  for (const auto& [file, colors] :
       {std::pair{"led-panel.gpl", &kLedPanel},
        std::pair{"reflective-lcd.gpl", &kReflectiveLcd}}) {
    std::optional<mapping::Device> device;
    const std::string path =
        std::string(EXAMPLES_DIR) + "/devices/" + file;
    ASSERT_TRUE(mapping::read_device(path, "sepmap", device).is_ok()) << file;
    EXPECT_EQ(device->shown, *colors) << file;
  }
}

TEST(DeviceRange, ColorsInRangeAreOnlyPutOntoBlackAndWhite) {
  const double half = linear(188);
  const DeviceRange cube = range_of(kHalfCube);
  // Every color of the picture fits in a cube once scaled into it.
  for (const LinearColor x : {LinearColor{1, 0, 0}, LinearColor{0.2, 0.7, 1},
                              LinearColor{1, 1, 1}, LinearColor{0, 0, 0}}) {
    expect_near(cube.bring_in(x), {half * x.r, half * x.g, half * x.b}, 1e-12);
  }
  // On the real devices, grays (on the segment from K to W) and colors
  // near them.
  for (const Colors* colors : {&kReflectiveLcd, &kLedPanel}) {
    const DeviceRange range = range_of(*colors);
    for (const LinearColor x :
         {LinearColor{0, 0, 0}, LinearColor{1, 1, 1}, LinearColor{0.5, 0.5, 0.5},
          LinearColor{0.3, 0.32, 0.29}}) {
      const LinearColor want = on_black_and_white(*colors, x);
      ASSERT_TRUE(range.contains(want));
      expect_near(range.bring_in(x), want, 1e-12);
    }
  }
  // 8-bit sRGB white is the device's white, and black its black.
  const DeviceRange lcd = range_of(kReflectiveLcd);
  expect_near(lcd.bring_in(Rgb{255, 255, 255}), lcd.light()[7], 1e-12);
  expect_near(lcd.bring_in(Rgb{0, 0, 0}), lcd.light()[0], 1e-12);
}

// Out of range: on the hull, at the lightness of K + (W - K) x, on the
// straight line in CIELAB from the device's gray of that luminance.
TEST(DeviceRange, ColorsOutOfRangeKeepLightnessAndHueOnTheHull) {
  for (const Colors* colors : {&kReflectiveLcd, &kLedPanel}) {
    const DeviceRange range = range_of(*colors);
    const LinearColor k = range.light()[0], w = range.light()[7];
    // The last: a yellow past the LED panel's yellow corner, whose line in
    // CIELAB bulges out of the hull past one face and comes back in
    // before it leaves by another.
    for (const LinearColor x :
         {LinearColor{1, 0, 0}, LinearColor{0, 1, 0}, LinearColor{0, 0, 1},
          LinearColor{1, 0, 1}, LinearColor{0, 0.3, 0.9},
          LinearColor{0.8, 0.4, 0.02},
          LinearColor{linear(253), linear(253), linear(45)}}) {
      const LinearColor y = on_black_and_white(*colors, x);
      ASSERT_FALSE(range.contains(y));
      const LinearColor got = range.bring_in(x);
      // The gray: K + t (W - K) with y's luminance.
      const auto luminance = [](const LinearColor& c) {
        return base::xyz(c.r, c.g, c.b).y;
      };
      const double t = (luminance(y) - luminance(k)) /
                       (luminance(w) - luminance(k));
      const LinearColor gray = {k.r + t * (w.r - k.r), k.g + t * (w.g - k.g),
                                k.b + t * (w.b - k.b)};
      const base::Lab from = lab_of(gray), to = lab_of(y), at = lab_of(got);
      EXPECT_NEAR(at.l, to.l, 1e-6);
      // On the line from the gray toward y, short of y.
      const double da = to.a - from.a, db = to.b - from.b;
      const double s = ((at.a - from.a) * da + (at.b - from.b) * db) /
                       (da * da + db * db);
      EXPECT_GT(s, 0);
      EXPECT_LT(s, 1);
      EXPECT_NEAR(at.a, from.a + s * da, 1e-6);
      EXPECT_NEAR(at.b, from.b + s * db, 1e-6);
      // The line's point at s.
      const auto on_line = [&](double at_s) {
        const double fy = (at.l + 16) / 116;
        const auto inverse = [](double f) {
          return f > 6.0 / 29 ? f * f * f
                              : 3 * (6.0 / 29) * (6.0 / 29) * (f - 4.0 / 29);
        };
        const double xx =
            base::kWhite.x * inverse(fy + (from.a + at_s * da) / 500);
        const double yy = base::kWhite.y * inverse(fy);
        const double zz =
            base::kWhite.z * inverse(fy - (from.b + at_s * db) / 200);
        return LinearColor{3.2404542 * xx - 1.5371385 * yy - 0.4985314 * zz,
                           -0.9692660 * xx + 1.8760108 * yy + 0.0415560 * zz,
                           0.0556434 * xx - 0.2040259 * yy + 1.0572252 * zz};
      };
      // On the hull: inside, and a little further along the line is not;
      // and the line's last point inside: all of it before is inside too.
      EXPECT_TRUE(range.contains(got));
      EXPECT_FALSE(range.contains(on_line(s + 1e-4)));
      for (int step = 1; step < 100; ++step) {
        EXPECT_TRUE(range.contains(on_line(s * step / 100))) << step;
      }
    }
  }
}

// The hull holds the eight colors themselves, and nothing past a corner.
TEST(DeviceRange, TheDevicesOwnPrimaryIsInsideAndMoreOfItIsNot) {
  const DeviceRange led = range_of(kLedPanel);
  for (std::size_t code = 0; code < 8; ++code) {
    EXPECT_TRUE(led.contains(led.light()[code])) << code;
  }
  const LinearColor red = led.light()[2];
  EXPECT_FALSE(led.contains({red.r * 1.01, red.g, red.b}));
}

TEST(DeviceRange, AFlatDeviceHasNoRange) {
  const Colors all_alike = {{{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9},
                             {9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}}};
  const Colors grays = {{{0, 0, 0}, {30, 30, 30}, {60, 60, 60}, {90, 90, 90},
                         {120, 120, 120}, {150, 150, 150}, {200, 200, 200},
                         {255, 255, 255}}};
  const Colors no_blue = {{{0, 0, 0}, {0, 0, 0}, {255, 0, 0}, {255, 0, 0},
                           {0, 255, 0}, {0, 255, 0}, {255, 255, 0},
                           {255, 255, 0}}};
  for (const Colors* colors : {&all_alike, &grays, &no_blue}) {
    EXPECT_FALSE(DeviceRange::make(*colors).has_value());
  }
  // One step of 8-bit sRGB in each direction spans a volume, if small.
  const Colors tiny = {{{100, 100, 100}, {100, 100, 101}, {101, 100, 100},
                        {101, 100, 101}, {100, 101, 100}, {100, 101, 101},
                        {101, 101, 100}, {101, 101, 101}}};
  EXPECT_TRUE(DeviceRange::make(tiny).has_value());
}

// The rows give exactly bring_in of each color, on every thread.
TEST(DeviceRange, RowsAreTheMappingOfEachColor) {
  const DeviceRange lcd = range_of(kReflectiveLcd);
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < 3000; ++i) {
    rgb.push_back(static_cast<std::uint8_t>(i * 37));
    rgb.push_back(static_cast<std::uint8_t>(i * 11 + 5));
    rgb.push_back(static_cast<std::uint8_t>(i * 101));
  }
  const auto check = [&] {
    std::vector<float> linear(rgb.size());
    for (int pass = 0; pass < 2; ++pass) {
      lcd.bring_in_row(rgb.data(), rgb.size() / 3, linear.data());
      for (std::size_t i = 0; i < rgb.size(); i += 3) {
        const LinearColor want = lcd.bring_in(Rgb{rgb[i], rgb[i + 1], rgb[i + 2]});
        ASSERT_EQ(linear[i], static_cast<float>(want.r));
        ASSERT_EQ(linear[i + 1], static_cast<float>(want.g));
        ASSERT_EQ(linear[i + 2], static_cast<float>(want.b));
      }
    }
  };
  std::thread other(check);
  check();
  other.join();
}

}  // namespace
}  // namespace indexing

namespace mapping {
namespace {

std::optional<Device> device_of(const std::array<Rgb, 8>& shown) {
  std::optional<indexing::DeviceRange> range =
      indexing::DeviceRange::make(shown);
  if (!range) return std::nullopt;
  return Device{shown, *range};
}

// The device's nearest colors, for palette colors of the picture: on the
// LED panel, whose primaries are near sRGB's, pure red is its red and white
// its white, an even gray of half the light half black and half white, and
// blue, lighter on the panel than the blue the panel can show of sRGB's,
// is dimmed with black; on the reflective LCD, whose red is pink and whose
// blue is light, orange goes yellow and a sky blue stays blue where the
// ideal planes make it white.
TEST(DeviceNearest, CodesAndPairsAreTheDevicesNearest) {
  const std::array<Rgb, 8>& led = tests::kLedPanel;
  const std::array<Rgb, 8>& lcd = tests::kReflectiveLcd;
  struct Case {
    const std::array<Rgb, 8>* device;
    Rgb color;
    std::uint8_t code, first, second;
  };
  const Case cases[] = {
      {&led, {255, 0, 0}, 2, 2, 2},     {&led, {255, 255, 255}, 7, 7, 7},
      {&led, {0, 0, 0}, 0, 0, 0},       {&led, {188, 188, 188}, 7, 0, 7},
      {&led, {0, 0, 255}, 1, 0, 1},     {&led, {128, 0, 255}, 1, 1, 3},
      {&lcd, {255, 128, 0}, 6, 2, 6},   {&lcd, {90, 160, 220}, 1, 1, 5},
      {&lcd, {0, 255, 0}, 4, 4, 6},
  };
  for (const Case& c : cases) {
    const std::optional<Device> device = device_of(*c.device);
    ASSERT_TRUE(device.has_value());
    const Colormaps maps = device_colormaps({c.color}, *device);
    const auto& plain = maps.plain;
    const auto& dithered = maps.dithered;
    const std::string color = std::to_string(c.color.r) + " " +
                              std::to_string(c.color.g) + " " +
                              std::to_string(c.color.b);
    EXPECT_EQ(plain[0], c.code) << color;
    EXPECT_EQ(dithered[0], c.first) << color;
    EXPECT_EQ(dithered[1], c.second) << color;
  }
}

}  // namespace
}  // namespace mapping
