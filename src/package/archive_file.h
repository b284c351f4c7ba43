// The archive file of one download: the BodySink that writes a package body
// to disk as it streams, through one buffer of 8192 bytes (the only copy of
// the body this program keeps; it is written out whenever it is full and on
// Close), hashes it with SHA-256 when the package is pinned,
// and logs "Download progress for {Name}: {Progress}%" at most once a second
// when the length is known. The file is opened exclusively: a process-wide
// set holds the paths in use, so a second download of the same file fails
// to open it, and an advisory lock keeps another process off it too; only
// then is the old content replaced. Close ends the writing; the claim and
// the lock stay until Release (or the destructor), so that the file can be
// unpacked before anyone may rewrite it. Not shared between threads; the
// set of claimed paths is thread-safe. Nothing here throws beyond
// std::bad_alloc.

#ifndef TOVRIK_PACKAGE_ARCHIVE_FILE_H_
#define TOVRIK_PACKAGE_ARCHIVE_FILE_H_

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/status.h"
#include "config/logger.h"
#include "package/http_download.h"
#include "package/sha256.h"
#include "platform/exclusive_file.h"

namespace tovrik {

class ArchiveFile : public BodySink {
 public:
  static constexpr size_t kBufferSize = 8192;

  // `hash` asks for the SHA-256 of the body.
  ArchiveFile(std::string path, std::string profile_name, Logger log,
              bool hash);
  ~ArchiveFile() override;
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  // Claims and opens the file, replacing its content.
  Status Begin(int64_t content_length) override;
  Status Write(const char* data, size_t size) override;

  // Writes out what is buffered and closes the writing handle, keeping the
  // claim and the lock.
  Status Close();

  // Closes the file if still open and gives up the claim and the lock.
  void Release();

  // Lower-case hex SHA-256 of everything written; after Close, when asked
  // for at construction.
  std::optional<std::string> DigestHex() const { return digest_hex_; }

 private:
  std::string path_;
  std::string profile_name_;
  Logger log_;
  std::optional<Sha256> sha_;
  std::optional<std::string> digest_hex_;
  Status Flush();

  platform::ExclusiveFile file_;  // locked from Begin until Release
  bool writing_ = false;          // between a good Begin and Close
  std::array<char, kBufferSize> buffer_;
  size_t buffered_ = 0;    // bytes of buffer_ not yet written
  std::string claim_key_;  // the path's entry in the set of open archives
  bool claimed_ = false;
  int64_t total_ = 0;  // Content-Length, 0 when unknown
  int64_t done_ = 0;   // bytes written
  std::chrono::steady_clock::time_point last_progress_;
};

}  // namespace tovrik

#endif  // TOVRIK_PACKAGE_ARCHIVE_FILE_H_
