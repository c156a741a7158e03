// Both formats share the color lines; a GIMP palette starts with the line
// "GIMP Palette", may then have "Name:" and "Columns:" lines before its
// first color, and may follow each triple with the color's name. Lines
// starting with # and blank lines are skipped in both.
#include "mapping/palette.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "base/file.h"

namespace mapping {

namespace {

constexpr std::size_t kMaxFileBytes = 1 << 20;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view line) {
  while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
  return line;
}

// Takes a number from 0 to 255 off the front of `rest`.
std::optional<std::uint8_t> take_channel(std::string_view& rest) {
  rest = trim(rest);
  std::size_t digits = 0;
  unsigned value = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
    value = value * 10 + static_cast<unsigned>(rest[digits] - '0');
    if (value > 255) return std::nullopt;
    ++digits;
  }
  if (digits == 0 || (digits < rest.size() && !is_blank(rest[digits]))) {
    return std::nullopt;
  }
  rest.remove_prefix(digits);
  return static_cast<std::uint8_t>(value);
}

// A triple, then nothing (plain text) or an optional name (GIMP).
std::optional<Rgb> parse_color(std::string_view line, bool gimp) {
  std::string_view rest = line;
  const auto r = take_channel(rest);
  const auto g = r ? take_channel(rest) : std::nullopt;
  const auto b = g ? take_channel(rest) : std::nullopt;
  if (!b || (!gimp && !trim(rest).empty())) return std::nullopt;
  return Rgb{*r, *g, *b};
}

base::Status at_line(const std::string& name, std::size_t line,
                     const std::string& what) {
  return base::Status::failure("sepmap: " + name + ":" + std::to_string(line) +
                               ": " + what + "\n");
}

}  // namespace

base::Status parse_palette(const std::string& text, const std::string& name,
                           std::vector<Rgb>& colors) {
  colors.clear();
  bool gimp = false;
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line =
        trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    ++number;
    if (number == 1 && line == "GIMP Palette") {
      gimp = true;
      continue;
    }
    if (line.empty() || line.starts_with('#')) continue;
    if (gimp && colors.empty() &&
        (line.starts_with("Name:") || line.starts_with("Columns:"))) {
      continue;
    }
    const std::optional<Rgb> color = parse_color(line, gimp);
    if (!color) return at_line(name, number, "not three numbers from 0 to 255");
    if (colors.size() == kMaxColors) {
      return at_line(name, number, "more than 256 colors");
    }
    colors.push_back(*color);
  }
  return base::Status::ok();
}

base::Status read_palette(const std::string& name, std::vector<Rgb>& colors) {
  const auto cant_read = [&] {
    return base::Status::failure("sepmap: can't read " + name + "\n");
  };
  base::File file = base::File::open_for_reading(name);
  if (!file.is_open()) return cant_read();
  // Far more than 256 color lines need; a longer file is no palette, and
  // the limit keeps a wrong argument from filling memory.
  std::string text(kMaxFileBytes + 1, '\0');
  bool ok;
  const std::size_t size = file.read_full(
      std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()), ok);
  if (!ok) return cant_read();
  static_cast<void>(file.close());  // only read: nothing to lose
  if (size > kMaxFileBytes) {
    return base::Status::failure("sepmap: " + name +
                                 ": longer than 1 MiB, not a palette\n");
  }
  text.resize(size);
  return parse_palette(text, name, colors);
}

}  // namespace mapping
