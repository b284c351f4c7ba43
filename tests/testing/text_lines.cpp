#include "testing/text_lines.h"

#include <regex>

namespace tovrik::test {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string WithoutLogEntries(const std::string& text) {
  static const std::regex kHeader(
      R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )?(trce|dbug|info|warn|fail|crit): [^\[]*\[\d+\]$)");
  std::string out;
  bool in_entry = false;
  for (const std::string& line : Lines(text)) {
    if (std::regex_match(line, kHeader)) {
      in_entry = true;
      continue;
    }
    if (in_entry && line.rfind("      ", 0) == 0) continue;
    in_entry = false;
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace tovrik::test
