// sepview: turns the plane files "RED", "GREEN" and "BLUE" back into a
// picture, a PPM or a PNG, streaming row by row.
#pragma once

#include <cstddef>
#include <string>

namespace sepview {

struct ViewSettings {
  std::size_t width = 512;
  std::string dir = ".";
  std::string output;  // empty: a PPM on standard output
};

// The whole program: command line, planes, picture, message, status
// (0 done, 1 a file failed, 2 a usage error).
int view_main(int argc, char** argv);

}  // namespace sepview
