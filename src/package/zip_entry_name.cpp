/*
 * Turns every "\" into "/" first, so that the later checks look for one separator only, then walks
 * the segments left to right, using path.segments as a stack that ".." pops.
 */
#include "package/zip_entry_name.h"

namespace tovrik::Zip {
namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

Result<EntryPath> ParseEntryName(std::string_view name) {
  const std::string kOutside = "would land outside the extraction folder";
  if (name.find('\0') != std::string_view::npos) {
    return Status::Error("has a NUL byte in its name");
  }
  std::string normal(name);
  for (char& c : normal) {
    if (c == '\\') c = '/';
  }
  if (!normal.empty() && normal.front() == '/') {
    return Status::Error(kOutside + " (absolute name)");
  }
  if (normal.size() >= 2 && IsAsciiLetter(normal[0]) && normal[1] == ':') {
    return Status::Error(kOutside + " (drive letter)");
  }
  EntryPath path;
  path.is_folder = !normal.empty() && normal.back() == '/';
  size_t start = 0;
  // `<=` gives the empty segment after a final "/" its own round: "a/" yields "a", then "" at
  // start 2, and start 3 ends the loop.
  while (start <= normal.size()) {
    size_t end = normal.find('/', start);
    if (end == std::string::npos) end = normal.size();
    const std::string_view segment(normal.data() + start, end - start);
    if (segment == "..") {
      // ".." takes back the segment before it; with none left it would
      // climb above the folder.
      if (path.segments.empty()) {
        return Status::Error(kOutside + " (\"..\" segment)");
      }
      path.segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      path.segments.emplace_back(segment);
    }
    start = end + 1;
  }
  // "a/." and "a/b/.." end in a folder's name, not a file's.
  const bool ends_in_dot =
      normal == "." || normal.ends_with("/.") || normal.ends_with("/..");
  // Both tests are needed: "a/.." leaves no segment, but "a/b/.." leaves "a", which would pass for
  // a file. A folder may have none: "./" is the extraction folder itself.
  if (!path.is_folder && (path.segments.empty() || ends_in_dot)) {
    return Status::Error("names no file");
  }
  return path;
}

}  // namespace tovrik::Zip
