// Every link of the Markdown documentation (README.md, docs/, bench/) leads
// somewhere: to a file or folder of the source tree and, after a #, to a
// heading of that file, named as GitHub names a heading's anchor. A link is
// [text](target), ![alt](target) or an HTML src="target". Links to other
// sites are not followed.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace tests {
namespace {

namespace fs = std::filesystem;

// The lines of a Markdown file outside its fenced code blocks.
std::vector<std::string> prose_lines(const std::string& markdown) {
  std::vector<std::string> lines;
  std::istringstream in(markdown);
  bool fenced = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("```")) {
      fenced = !fenced;
    } else if (!fenced) {
      lines.push_back(line);
    }
  }
  return lines;
}

// A line without its `code spans`, which hold no links.
std::string without_code(const std::string& line) {
  std::string text;
  bool code = false;
  for (const char c : line) {
    if (c == '`') {
      code = !code;
    } else if (!code) {
      text += c;
    }
  }
  return text;
}

// GitHub's anchor for a heading: lower case, spaces as hyphens, and of the
// rest only letters, digits, hyphens and underscores.
std::string anchor_of(const std::string& heading) {
  std::string anchor;
  for (const char c : heading) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || std::isalnum(byte) || c == '-' || c == '_') {
      anchor += static_cast<char>(std::tolower(byte));
    } else if (c == ' ') {
      anchor += '-';
    }
  }
  return anchor;
}

std::set<std::string> anchors_in(const fs::path& markdown) {
  std::set<std::string> anchors;
  for (const std::string& line : prose_lines(read_text(markdown))) {
    if (!line.starts_with('#')) continue;
    const std::size_t text = line.find_first_not_of('#');
    if (text == std::string::npos || line[text] != ' ') continue;
    anchors.insert(anchor_of(line.substr(text + 1)));
  }
  return anchors;
}

// What stands between each `open` and the next `close` of a line.
void add_enclosed(const std::string& text, const std::string& open, char close,
                  std::vector<std::string>& targets) {
  for (std::size_t at = text.find(open); at != std::string::npos;
       at = text.find(open, at + open.size())) {
    const std::size_t begin = at + open.size();
    const std::size_t end = text.find(close, begin);
    if (end == std::string::npos) break;
    targets.push_back(text.substr(begin, end - begin));
  }
}

std::vector<std::string> link_targets(const fs::path& markdown) {
  std::vector<std::string> targets;
  for (const std::string& line : prose_lines(read_text(markdown))) {
    const std::string text = without_code(line);
    add_enclosed(text, "](", ')', targets);
    add_enclosed(text, "src=\"", '"', targets);
  }
  return targets;
}

std::vector<fs::path> documentation() {
  const fs::path root(SOURCE_DIR);
  std::vector<fs::path> files = {root / "README.md",
                                 root / "bench" / "README.md"};
  for (const auto& entry : fs::directory_iterator(root / "docs")) {
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  }
  return files;
}

// Why a link does not lead where it says, or "" where it does.
std::string fault_of(const fs::path& from, const std::string& target) {
  const std::size_t hash = target.find('#');
  const std::string path = target.substr(0, hash);
  const fs::path file = path.empty() ? from : from.parent_path() / path;
  if (!fs::exists(file)) return "no such file";
  if (hash == std::string::npos) return "";
  if (file.extension() != ".md") return "an anchor in a file that is no Markdown";
  if (!anchors_in(file).contains(target.substr(hash + 1))) {
    return "no such heading";
  }
  return "";
}

TEST(Documentation, EveryLinkLeadsSomewhere) {
  // The documentation links into itself: none found is links not seen.
  bool followed_any = false;
  for (const fs::path& file : documentation()) {
    const std::vector<std::string> targets = link_targets(file);
    for (const std::string& target : targets) {
      if (target.starts_with("http://") || target.starts_with("https://")) {
        continue;
      }
      followed_any = true;
      const std::string fault = fault_of(file, target);
      EXPECT_EQ(fault, "") << file.lexically_relative(SOURCE_DIR).string()
                           << ": (" << target << ")";
    }
  }
  EXPECT_TRUE(followed_any);
}

TEST(Documentation, AnchorsAreNamedAsGitHubNamesThem) {
  const struct {
    const char* heading;
    const char* anchor;
  } cases[] = {
      {"Installing", "installing"},
      {"Building by hand", "building-by-hand"},
      {"sepindex against ImageMagick's quantizer",
       "sepindex-against-imagemagicks-quantizer"},
      {"Photographs: -e and -s", "photographs--e-and--s"},
      {"How a run flows, and the layout", "how-a-run-flows-and-the-layout"},
  };
  for (const auto& c : cases) EXPECT_EQ(anchor_of(c.heading), c.anchor);
}

}  // namespace
}  // namespace tests
