// Feeds arbitrary URLs and profile names to the archive-name rule and checks
// that whatever it accepts is one plain entry of the services root.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "package/archive_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\n');
  std::string url = input.substr(0, cut);
  std::string name = cut == std::string::npos ? "web" : input.substr(cut + 1);
  const tovrik::Result<std::string> r = tovrik::ArchiveName::FromUrl(url, name);
  if (r.ok() && !tovrik::text::IsPlainName(*r)) std::abort();
  if (!r.ok() && r.error().empty()) std::abort();
  return 0;
}
