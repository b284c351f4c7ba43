#include "testing/zip_extraction_fixture.h"

#include <algorithm>
#include <filesystem>

#include "platform/path_text.h"

namespace tovrik::test {

std::vector<std::string> ZipExtractionTest::Tree() const {
  std::vector<std::string> paths;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(dir_.path())) {
    // lexically: relative() would resolve a link to where it points.
    std::string path =
        platform::TextOf(entry.path().lexically_relative(dir_.path()));
    std::replace(path.begin(), path.end(), '\\', '/');  // Windows
    if (path != "archive.zip") paths.push_back(path);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<std::string> ZipExtractionTest::OutsideOut() const {
  std::vector<std::string> paths = Tree();
  std::erase_if(paths, [](const std::string& p) {
    // The slash matters: "outside.txt" also starts with "out" but must stay listed.
    return p == "out" || p.rfind("out/", 0) == 0;
  });
  return paths;
}

std::string PseudoRandomBytes(uint32_t seed, size_t count) {
  std::string out(count, '\0');
  uint32_t x = seed;
  for (char& c : out) {
    x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
    // Uses bits 16 to 23, since the low bits of such a generator repeat quickly. Seed 1 gives x =
    // 1103527590 and first byte 0xC6.
    c = static_cast<char>((x >> 16) & 0xFF);
  }
  return out;
}

}  // namespace tovrik::test
