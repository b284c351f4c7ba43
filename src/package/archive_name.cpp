#include "package/archive_name.h"

#include <boost/url/parse.hpp>

#include "base/text.h"

namespace tovrik::ArchiveName {
namespace {

// What follows the last "/" or "\" of the decoded path; empty when that
// piece is "." or ".." or holds a NUL.
std::string LastPiece(const std::string& decoded_path) {
  size_t cut = decoded_path.find_last_of("/\\");
  std::string piece =
      cut == std::string::npos ? decoded_path : decoded_path.substr(cut + 1);
  if (piece == "." || piece == ".." || piece.find('\0') != std::string::npos) {
    return {};
  }
  return piece;
}

}  // namespace

Result<std::string> FromUrl(std::string_view url,
                            const std::string& profile_name) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) {
    return Status::Error("'" + std::string(url) + "' is not an absolute URL: " +
                         parsed.error().message());
  }
  std::string piece = LastPiece(parsed->path());
  if (!text::IsBlank(piece)) return piece;
  if (!text::IsPlainName(profile_name)) {
    return Status::Error(
        "the URL names no archive file and the profile name '" + profile_name +
        "' is not a plain file name");
  }
  return profile_name + ".zip";
}

}  // namespace tovrik::ArchiveName
