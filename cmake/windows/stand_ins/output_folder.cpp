// Stand-in for platform/output_folder (the no-follow writing of unpacked
// files) in the Windows build, until its reparse-point form is written: no
// folder or file is ever made.

#include "platform/output_folder.h"

namespace tovrik::platform {
namespace {

std::string NotSupported(const std::string& root) {
  return "create below " + root + ": not supported on this system yet";
}

}  // namespace

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  fd_ = other.fd_;
  path_ = std::move(other.path_);
  other.fd_ = -1;
  return *this;
}

OutputFile::~OutputFile() = default;

Status OutputFile::Write(const void*, size_t) {
  return Status::Error(NotSupported(path_));
}

Status OutputFile::Close() { return Status::Ok(); }

OutputFolder::~OutputFolder() = default;

Status OutputFolder::MakeFolders(const std::vector<std::string>&) {
  return Status::Error(NotSupported(root_));
}

Result<OutputFile> OutputFolder::CreateFile(const std::vector<std::string>&,
                                            std::optional<uint32_t>) {
  return Status::Error(NotSupported(root_));
}

}  // namespace tovrik::platform
