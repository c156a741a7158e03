// The messages that the manual pages promise: their DIAGNOSTICS sections,
// read as lists of message texts with the stream and exit status written
// beside them.
//
// A message is the tag of a .TP or .TQ under DIAGNOSTICS, its italic words
// the placeholders, returned as {NAME}; the paragraph before a run of tags
// gives their stream and status.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tests {

enum class Stream { out, err };

struct DocumentedMessage {
  std::string text;
  std::optional<Stream> stream;  // when the documentation says
  std::optional<int> status;     // when the documentation says
  int line = 0;                  // where it is written
};

// The messages under a manual page's DIAGNOSTICS.
std::vector<DocumentedMessage> manual_page_diagnostics(const std::string& roff);

}  // namespace tests
