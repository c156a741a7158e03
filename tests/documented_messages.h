// The messages that the documentation promises: the message tables of the
// README and the DIAGNOSTICS sections of the manual pages, read as lists of
// message texts with the stream and exit status written beside them.
//
// A README table is one whose first column is headed "message"; every
// `quoted` text in that column is a whole message, its placeholders in
// capitals (NAME) as the README writes them. A manual page's message is the
// tag of a .TP or .TQ under DIAGNOSTICS, its italic words the placeholders,
// returned as {NAME}; the paragraph before a run of tags gives their stream
// and status.
#pragma once

#include <map>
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

// Every message table of a README, by the heading of its section.
std::map<std::string, std::vector<DocumentedMessage>> readme_message_tables(
    const std::string& markdown);

// The messages under a manual page's DIAGNOSTICS.
std::vector<DocumentedMessage> manual_page_diagnostics(const std::string& roff);

}  // namespace tests
