// FRACTAL.DAT and FRACTAL.gpl as sepindex writes them into a folder: both
// made from one picture and replaced together.
//
// Both are written completely, and synced, under temporary names in the
// folder (created anew, never an existing file) before either is renamed
// into place; every failure removes the temporary files, and a folder under
// either name stops the run before anything is written. Only a failure of
// the second rename itself (an I/O error, a file the user may not replace)
// would leave the new FRACTAL.DAT beside the old FRACTAL.gpl.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/status.h"

namespace indexing {

base::Status write_index_files(const std::string& dir,
                               std::span<const std::uint8_t> indices,
                               const std::string& palette);

}  // namespace indexing
