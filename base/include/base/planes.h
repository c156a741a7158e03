// The three plane files that the converters write and sepview reads, and
// the two orders in which programs take them.
#pragma once

#include <array>
#include <cstddef>

namespace base {

enum class Plane { red, green, blue };

struct PlaneFile {
  Plane plane;
  const char* name;   // the file, in the current or a given folder
  const char* label;  // as the converters' messages call it
};

// The converters open, write and close the planes in this order.
inline constexpr std::array<PlaneFile, 3> kPlanesInWriteOrder = {{
    {Plane::red, "RED", "red"},
    {Plane::blue, "BLUE", "blue"},
    {Plane::green, "GREEN", "green"},
}};

// A picture's channels: red, green, blue.
inline constexpr std::array<PlaneFile, 3> kPlanesInRgbOrder = {{
    kPlanesInWriteOrder[0],
    kPlanesInWriteOrder[2],
    kPlanesInWriteOrder[1],
}};

// Where a plane is kept in an array indexed by plane.
constexpr std::size_t index_of(Plane plane) {
  return static_cast<std::size_t>(plane);
}

}  // namespace base
