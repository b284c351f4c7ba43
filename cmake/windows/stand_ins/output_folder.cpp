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

bool OutputFile::Write(const void*, size_t, std::string* error) {
  *error = NotSupported(path_);
  return false;
}

bool OutputFile::Close(std::string*) { return true; }

OutputFolder::~OutputFolder() = default;

FolderStatus OutputFolder::MakeFolders(const std::vector<std::string>&) {
  return {false, NotSupported(root_)};
}

CreateFileResult OutputFolder::CreateFile(const std::vector<std::string>&,
                                          std::optional<uint32_t>) {
  return {false, NotSupported(root_), {}};
}

}  // namespace tovrik::platform
