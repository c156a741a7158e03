#include "documented_messages.h"

#include <cctype>
#include <regex>
#include <sstream>

namespace tests {

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string trim(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") + 1 - begin);
}

// What some prose says of a message's stream and exit status.
struct Said {
  std::optional<Stream> stream;
  std::optional<int> status;
};

Said what_is_said(const std::string& prose) {
  Said said;
  const bool out = prose.find("standard output") != std::string::npos;
  const bool err = prose.find("standard error") != std::string::npos;
  if (out != err) said.stream = out ? Stream::out : Stream::err;
  static const std::regex status("status ([0-9])");
  std::smatch match;
  if (std::regex_search(prose, match, status))
    said.status = match[1].str()[0] - '0';
  return said;
}

// A request's arguments: words, or "quoted" words that may hold spaces.
std::vector<std::string> arguments_of(const std::string& text) {
  std::vector<std::string> arguments;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
    } else if (text[i] == '"') {
      std::string argument;
      for (++i; i < text.size(); ++i) {
        if (text[i] != '"') {
          argument += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
          argument += text[++i];
        } else {
          ++i;
          break;
        }
      }
      arguments.push_back(argument);
    } else {
      const std::size_t end = std::min(text.find(' ', i), text.size());
      arguments.push_back(text.substr(i, end - i));
      i = end;
    }
  }
  return arguments;
}

// The escapes the pages' messages use, as the characters they print.
std::string unescaped(std::string text) {
  static const std::pair<const char*, const char*> kEscapes[] = {
      {"\\-", "-"}, {"\\(dq", "\""}, {"\\(aq", "'"},
      {"\\&", ""},  {"\\c", ""},     {"\\e", "\\"},
  };
  for (const auto& [escape, character] : kEscapes) {
    for (std::size_t at; (at = text.find(escape)) != std::string::npos;) {
      text.replace(at, std::string(escape).size(), character);
    }
  }
  return text;
}

// A line of text as it reads, fonts dropped: for the prose around the tags.
std::string text_of(const std::string& line) {
  if (!line.starts_with('.')) return unescaped(line);
  std::string text;
  const std::size_t space = line.find(' ');
  if (space == std::string::npos) return "";
  for (const std::string& argument : arguments_of(line.substr(space + 1))) {
    text += unescaped(argument) + " ";
  }
  return text;
}

// A tag as a message: roman and bold as written, italic as {PLACEHOLDER}.
// A request other than a font's is kept whole, so that it shows up as wrong.
std::string message_of(const std::string& line) {
  if (!line.starts_with('.')) return unescaped(line);
  const std::size_t space = std::min(line.find(' '), line.size());
  const std::string request = line.substr(1, space - 1);
  if (request.empty() || request.size() > 2 ||
      request.find_first_not_of("BIR") != std::string::npos) {
    return line;
  }
  const std::vector<std::string> arguments =
      arguments_of(space < line.size() ? line.substr(space + 1) : "");
  std::string message;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // .B and .I join their words with spaces; .BI and the like alternate
    // two fonts without one.
    if (request.size() == 1 && i > 0) message += ' ';
    const std::string piece = unescaped(arguments[i]);
    if (request[i % request.size()] != 'I') {
      message += piece;
      continue;
    }
    message += '{';
    for (const char c : piece) message += static_cast<char>(std::toupper(c));
    message += '}';
  }
  return message;
}

}  // namespace

std::vector<DocumentedMessage> manual_page_diagnostics(
    const std::string& roff) {
  std::vector<DocumentedMessage> messages;
  const std::vector<std::string> lines = lines_of(roff);
  bool inside = false;
  bool in_prose = true;  // the paragraph before the tags, not a tag's body
  bool tag_next = false;
  std::string prose;
  Said said;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with(".SH")) {
      inside = trim(line.substr(3)) == "DIAGNOSTICS";
      in_prose = true;
      prose.clear();
      continue;
    }
    if (!inside) continue;
    if (tag_next) {
      messages.push_back({message_of(line), said.stream, said.status,
                          static_cast<int>(i + 1)});
      tag_next = false;
    } else if (line == ".TP" || line == ".TQ") {
      if (in_prose) said = what_is_said(prose);
      in_prose = false;
      tag_next = true;
    } else if (line == ".PP") {
      in_prose = true;
      prose.clear();
    } else if (in_prose) {
      prose += text_of(line) + " ";
    }
  }
  return messages;
}

}  // namespace tests
