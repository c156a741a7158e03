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

// "| a | b |" as {"a", "b"}.
std::vector<std::string> cells_of(const std::string& row) {
  std::string inside = trim(row);
  inside = inside.substr(1, inside.size() - (inside.ends_with('|') ? 2 : 1));
  std::vector<std::string> cells;
  std::istringstream in(inside);
  for (std::string cell; std::getline(in, cell, '|');)
    cells.push_back(trim(cell));
  return cells;
}

std::vector<std::string> quoted_in(const std::string& cell) {
  std::vector<std::string> quoted;
  for (std::size_t open = cell.find('`'); open != std::string::npos;) {
    const std::size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    quoted.push_back(cell.substr(open + 1, close - open - 1));
    open = cell.find('`', close + 1);
  }
  return quoted;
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

std::map<std::string, std::vector<DocumentedMessage>> readme_message_tables(
    const std::string& markdown) {
  std::map<std::string, std::vector<DocumentedMessage>> tables;
  const std::vector<std::string> lines = lines_of(markdown);
  std::string section;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("## ")) section = trim(lines[i].substr(3));
    if (!lines[i].starts_with('|')) continue;
    const std::vector<std::string> header = cells_of(lines[i]);
    // The rows, after the header and the line under it.
    const std::size_t first = i + 2;
    while (i + 1 < lines.size() && lines[i + 1].starts_with('|')) ++i;
    if (!header[0].starts_with("message")) continue;
    std::vector<DocumentedMessage>& table = tables[section];
    for (std::size_t row = first; row <= i; ++row) {
      const std::vector<std::string> cells = cells_of(lines[row]);
      Said said = what_is_said(header[0]);
      for (std::size_t c = 1; c < cells.size() && c < header.size(); ++c) {
        const Said in_cell = what_is_said(cells[c]);
        if (in_cell.stream) said.stream = in_cell.stream;
        if (in_cell.status) said.status = in_cell.status;
        if (header[c] == "status" && !cells[c].empty() &&
            std::isdigit(static_cast<unsigned char>(cells[c][0]))) {
          said.status = cells[c][0] - '0';
        }
      }
      for (const std::string& text : quoted_in(cells[0])) {
        table.push_back(
            {text, said.stream, said.status, static_cast<int>(row + 1)});
      }
    }
  }
  return tables;
}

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
