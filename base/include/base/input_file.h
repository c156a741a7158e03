// A file that a companion reads, as its command line names it: "-" is
// standard input, as for other tools, and messages call it so.
#pragma once

#include <string>

#include "base/call_result.h"
#include "base/file.h"

namespace base {

// What messages call the input named `name`: "standard input" for "-".
std::string input_label(const std::string& name);

// Opens the input named `name` into `file`, which must not be open yet.
// Standard input is opened as a copy of descriptor 0, so that closing it
// leaves descriptor 0 held for the rest of the run.
CallResult open_input(const std::string& name, File& file);

}  // namespace base
