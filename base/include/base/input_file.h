// A file that a companion reads, as its command line names it: "-" is
// standard input, as for other tools, and messages call it so.
#pragma once

#include <string>
#include <vector>

#include "base/call_result.h"
#include "base/file.h"

namespace base {

// What messages call the input named `name`: "standard input" for "-".
std::string input_label(const std::string& name);

// Opens the input named `name` into `file`, which must not be open yet,
// and notes what it opened. Standard input is opened as a copy of
// descriptor 0, so that closing it leaves descriptor 0 held for the rest of
// the run.
CallResult open_input(const std::string& name, File& file);

// An input that open_input opened: the file it turned out to be, whatever
// name or link led there, and what messages call it.
struct OpenedInput {
  FileIdentity file;
  std::string label;
};

// Every input this process has opened, in order, so that no output
// replaces one (base/replaced_files.h).
const std::vector<OpenedInput>& opened_inputs();

}  // namespace base
