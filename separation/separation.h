// The color-plane separation core shared by sepplain and sepdither.
//
// A program's entry point calls separation_main() with its Variant; the
// pieces it is made of (default settings, command line, run) are declared
// here too so that tests can drive them one at a time.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "separation/status.h"

namespace sep {

// Fixed when a program is built: plain for sepplain, dithered for sepdither.
enum class Variant { plain, dithered };

// The two names a run reads from. The plane files "RED", "GREEN" and "BLUE"
// are fixed and are not settings.
struct RunSettings {
  std::string mapfile;
  std::string picture;
};

RunSettings default_settings(Variant variant);

// Applies "-cNAME" and "-pNAME" arguments (program name excluded) to
// settings. Anything else is skipped; the returned notes, one line each with
// its newline, say what was skipped and belong on standard output.
std::vector<std::string> parse_command_line(
    std::span<const std::string_view> arguments, RunSettings& settings);

// Performs the whole run: reads the colormap and the picture and writes the
// three plane files in the current directory. Warnings that let the run go
// on (short colormap, uneven picture) are written to `warnings` as they
// arise; a failure stops the run and comes back as the line to print.
Status run_separation(const RunSettings& settings, Variant variant,
                      std::FILE* warnings);

// The whole program: settings, command line, run, message, exit status.
int separation_main(int argc, char** argv, Variant variant);

}  // namespace sep
