#include "text_palette.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "base/rgb.h"

namespace mapping {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view line) {
  while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
  return line;
}

// The lines of a text, trimmed, numbered from 1.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}

  // Moves to the next line; false at the end of the text.
  bool next() {
    if (rest_.empty()) return false;
    const std::size_t end = std::min(rest_.find('\n'), rest_.size());
    line_ = trim(rest_.substr(0, end));
    rest_.remove_prefix(std::min(end + 1, rest_.size()));
    ++number_;
    return true;
  }
  std::string_view line() const { return line_; }
  std::size_t number() const { return number_; }

 private:
  std::string_view rest_;
  std::string_view line_;
  std::size_t number_ = 0;
};

std::optional<unsigned> decimal(std::string_view digits, unsigned max) {
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > max) return std::nullopt;
  }
  return value;
}

// Splits off the first word of `rest`, which then starts at the blanks
// after it.
std::string_view take_word(std::string_view& rest) {
  rest = trim(rest);
  std::size_t end = 0;
  while (end < rest.size() && !is_blank(rest[end])) ++end;
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

// Three numbers from 0 to 255, then a name where `named`, else nothing.
std::optional<Rgb> triple(std::string_view line, bool named) {
  std::string_view rest = line;
  std::optional<unsigned> channels[3];
  for (auto& channel : channels) {
    channel = decimal(take_word(rest), 255);
    if (!channel) return std::nullopt;
  }
  if (!named && !trim(rest).empty()) return std::nullopt;
  return Rgb{static_cast<std::uint8_t>(*channels[0]),
             static_cast<std::uint8_t>(*channels[1]),
             static_cast<std::uint8_t>(*channels[2])};
}

std::optional<unsigned> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

// Exactly `digits` hex digits.
std::optional<std::uint32_t> hex_number(std::string_view text,
                                        std::size_t digits) {
  if (text.size() != digits) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    const std::optional<unsigned> digit = hex_digit(c);
    if (!digit) return std::nullopt;
    value = value << 4 | *digit;
  }
  return value;
}

// RRGGBB or #RRGGBB, and an optional name after blanks. "# RRGGBB" is a
// comment.
std::optional<Rgb> hex_color(std::string_view line) {
  if (line.starts_with('#')) line.remove_prefix(1);
  if (!line.empty() && is_blank(line.front())) return std::nullopt;
  std::string_view rest = line;
  const std::optional<std::uint32_t> value = hex_number(take_word(rest), 6);
  if (!value) return std::nullopt;
  return base::unpacked(*value);
}

// Whether all of `text`, and something, is hex digits.
bool all_hex(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return hex_digit(c).has_value();
  });
}

// In a hex list, a line of # and hex digits is a color typed wrong, not a
// comment, which has a blank after the # or text that is no hex number:
// taken for a comment it would move every later color to the index
// before its own.
bool is_mistyped_hex(std::string_view line) {
  return line.starts_with('#') && all_hex(line.substr(1)) && !hex_color(line);
}

// How the color lines of one format read.
struct LineFormat {
  // Comments and other lines that hold no color; `first` is true until
  // the first color.
  bool (*skipped)(std::string_view line, bool first);
  std::optional<Rgb> (*color)(std::string_view line);
  // What is wrong with a line that is neither skipped nor a color.
  std::string (*not_a_color)(std::string_view line);
};

constexpr LineFormat kGimp = {
    [](std::string_view line, bool first) {
      return line.empty() || line.starts_with('#') ||
             (first &&
              (line.starts_with("Name:") || line.starts_with("Columns:")));
    },
    [](std::string_view line) { return triple(line, true); },
    [](std::string_view) -> std::string {
      return "not three numbers from 0 to 255";
    }};

constexpr LineFormat kJasc = {
    [](std::string_view line, bool) { return line.empty(); },
    [](std::string_view line) { return triple(line, false); },
    [](std::string_view) -> std::string {
      return "not three numbers from 0 to 255";
    }};

constexpr LineFormat kPaintNet = {
    [](std::string_view line, bool) {
      return line.empty() || line.starts_with(';');
    },
    [](std::string_view line) -> std::optional<Rgb> {
      const std::optional<std::uint32_t> argb = hex_number(line, 8);
      if (!argb) return std::nullopt;
      return base::unpacked(*argb);
    },
    [](std::string_view) -> std::string { return "not a color AARRGGBB"; }};

constexpr LineFormat kPlain = {
    [](std::string_view line, bool) {
      return line.empty() || (line.starts_with('#') && !hex_color(line) &&
                              !is_mistyped_hex(line));
    },
    [](std::string_view line) {
      const std::optional<Rgb> hex = hex_color(line);
      return hex ? hex : triple(line, false);
    },
    [](std::string_view line) -> std::string {
      if (is_mistyped_hex(line)) {
        return std::string(line) +
               ": not six hex digits; a comment needs a blank after #";
      }
      return "not a color: R G B from 0 to 255, RRGGBB or #RRGGBB";
    }};

base::Status at_line(const std::string& name, std::size_t line,
                     const std::string& what) {
  return base::Status::failure("sepmap: " + name + ":" + std::to_string(line) +
                               ": " + what + "\n");
}

// The colors of the lines after the current one.
base::Status parse_color_lines(Lines& lines, const LineFormat& format,
                               const std::string& name,
                               std::vector<Rgb>& colors) {
  while (lines.next()) {
    if (format.skipped(lines.line(), colors.empty())) continue;
    const std::optional<Rgb> color = format.color(lines.line());
    if (!color) {
      return at_line(name, lines.number(), format.not_a_color(lines.line()));
    }
    if (colors.size() == kMaxColors) {
      return at_line(name, lines.number(), "more than 256 colors");
    }
    colors.push_back(*color);
  }
  return base::Status::ok();
}

// After the line "JASC-PAL": the version, the count, the colors.
base::Status parse_jasc(Lines& lines, const std::string& name,
                        std::vector<Rgb>& colors) {
  if (!lines.next() || lines.line() != "0100") {
    return at_line(name, 2, "not JASC-PAL version 0100");
  }
  const std::optional<unsigned> count =
      lines.next() ? decimal(lines.line(), kMaxColors) : std::nullopt;
  if (!count) return at_line(name, 3, "not a color count from 0 to 256");
  if (base::Status s = parse_color_lines(lines, kJasc, name, colors);
      !s.is_ok()) {
    return s;
  }
  if (colors.size() != *count) {
    return at_line(name, 3,
                   "the color count is " + std::to_string(*count) +
                       " but the file lists " + std::to_string(colors.size()));
  }
  return base::Status::ok();
}

// Whether the first line that is not blank is Paint.NET's.
bool is_paint_net(std::string_view text) {
  Lines lines(text);
  while (lines.next()) {
    if (lines.line().empty()) continue;
    return lines.line().starts_with(';') ||
           hex_number(lines.line(), 8).has_value();
  }
  return false;
}

}  // namespace

base::Status parse_text_palette(std::string_view text, const std::string& name,
                                std::vector<Rgb>& colors) {
  colors.clear();
  Lines lines(text);
  Lines after_header = lines;
  after_header.next();
  if (after_header.line() == "GIMP Palette") {
    return parse_color_lines(after_header, kGimp, name, colors);
  }
  if (after_header.line() == "JASC-PAL") {
    return parse_jasc(after_header, name, colors);
  }
  return parse_color_lines(lines, is_paint_net(text) ? kPaintNet : kPlain, name,
                           colors);
}

}  // namespace mapping
