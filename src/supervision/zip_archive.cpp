#include "supervision/zip_archive.h"

namespace tovrik::Zip {

ExtractResult ExtractArchive(const std::string& /*archive_path*/,
                             const std::string& /*folder*/) noexcept {
  return {false, "ZIP extraction is not available in this build", 0};
}

}  // namespace tovrik::Zip
