// The color-plane separation core shared by sepplain and sepdither.
//
// A converter's entry point starts the program (base/program_start.h) and
// hands the rest to converter_main: the default settings of its Variant, the
// command line applied to them, and the run, which writes the notes. Each step
// is its own function so that tests can drive them one at a time.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "separation/kernel.h"
#include "separation/variant.h"

namespace separation {

// The two names a run reads from. The plane files "RED", "GREEN" and "BLUE"
// are fixed and are not settings.
struct RunSettings {
  std::string mapfile;
  std::string picture;
};

RunSettings default_settings(Variant variant);

// A program's arguments as words, without the program's own name.
std::vector<std::string_view> arguments(int argc, char** argv);

// Applies "-cNAME" and "-pNAME" arguments (program name excluded) to
// settings. Anything else is skipped; the returned notes, one line each with
// its newline, say what was skipped and belong on standard output.
std::vector<std::string> parse_command_line(
    std::span<const std::string_view> arguments, RunSettings& settings);

// Writes the notes and flushes them, so that they come before anything the
// run writes even when both streams reach the same file.
void write_notes(const std::vector<std::string>& notes, std::FILE* out);

// Performs the whole run: refuses a standard stream that leads to a plane,
// writes the notes to `out`, reads the colormap and the picture and writes
// the three plane files in the current directory, doing the per-pixel work
// with `kernel`, which must be available (the programs pass best_kernel()).
// Warnings that let the run go on (short colormap, uneven picture) are
// written to `warnings` as they arise; a failure stops the run and comes
// back as the line to print.
base::Status run_separation(const RunSettings& settings,
                            const std::vector<std::string>& notes,
                            Variant variant, Kernel kernel, std::FILE* out,
                            std::FILE* warnings);

// A converter's program once it has started (base/program_start.h): its
// arguments applied to the default settings of `variant`, the run on standard
// output and standard error, and its exit status, the failure printed. Memory
// that runs out is the line "Can't split the picture: not enough memory",
// status 1.
int converter_main(Variant variant, Kernel kernel, int argc, char** argv);

}  // namespace separation
