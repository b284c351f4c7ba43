// The walk of platform/output_folder that every system shares: which folder
// handles are kept, reused and closed, and the length check. The system's
// own steps are in output_folder_os.h.

#include "platform/output_folder.h"

#include <algorithm>

#include "platform/output_folder_os.h"

namespace tovrik::platform {
namespace {

// `path` cut in its middle when it is too long to read in a message, at
// UTF-8 character boundaries.
std::string Abbreviated(const std::string& path) {
  // A path of 300 ASCII bytes becomes its first 120, "..." and its last 60, 183 in all.
  constexpr size_t kHead = 120;
  constexpr size_t kTail = 60;
  if (path.size() <= kHead + kTail) return path;
  auto is_continuation = [&path](size_t at) {
    // UTF-8 continuation bytes have the form 10xxxxxx; a cut just before one would split a
    // character.
    return (static_cast<unsigned char>(path[at]) & 0xC0) == 0x80;
  };
  // The head shrinks and the tail starts later, so a character on either cut is dropped whole.
  size_t head = kHead;
  while (head > 0 && is_continuation(head)) --head;
  size_t tail = path.size() - kTail;
  while (tail < path.size() && is_continuation(tail)) ++tail;
  return path.substr(0, head) + "..." + path.substr(tail);
}

}  // namespace

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  // Leaves `other` closed, so that its destructor does not close the handle taken over here.
  other.fd_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  // Without this test, self-assignment would close the very file it should keep.
  if (this != &other) {
    (void)Close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

// A close error is lost here; callers who need it call Close themselves first.
OutputFile::~OutputFile() { (void)Close(); }

OutputFolder::~OutputFolder() {
  // Closes the deep and kept handles; the root is not among them and is closed separately.
  CutBack(0);
  if (root_fd_ >= 0) output_folder_os::CloseFolder(root_fd_);
}

std::string OutputFolder::Describe(const std::vector<std::string>& segments,
                                   size_t count) const {
  // With root "out" and segments a, b, a count of 1 gives "out/a".
  std::string path = root_;
  for (size_t i = 0; i < count; ++i) path += "/" + segments[i];
  return path;
}

Status OutputFolder::CheckLength(
    const char* op, const std::vector<std::string>& segments) const {
  const output_folder_os::PathMeasure m =
      output_folder_os::Measure(root_, segments);
  if (m.size <= m.limit) return Status::Ok();
  return Status::Error(
      std::string(op) + " " + Abbreviated(Describe(segments, segments.size())) +
      ": " + m.reason + " (" + std::to_string(m.size) + " " + m.unit + " in " +
      std::to_string(segments.size()) + " levels; a path ends at " +
      std::to_string(m.limit) + " " + m.unit + ")");
}

Status OutputFolder::OpenRoot() {
  // The root is opened once and reused. A failed open leaves -1, so the next operation tries
  // again.
  if (root_fd_ >= 0) return Status::Ok();
  Result<intptr_t> root = output_folder_os::OpenRoot(root_);
  if (!root.ok()) return root.status();
  root_fd_ = *root;
  return Status::Ok();
}

size_t OutputFolder::ReusableLevels(const std::vector<std::string>& segments,
                                    size_t count) {
  // With a/b/c open, a request for a/b/d keeps 2 levels. With 20 levels open and 18 shared, only
  // 16 remain, because level 18 has no handle of its own. If all of path_ is shared, nothing is
  // closed and deep_fd_ stays usable.
  const size_t limit = std::min(count, path_.size());
  size_t common = 0;
  while (common < limit && path_[common] == segments[common]) ++common;
  // Below the kept levels only the end of path_ is open.
  if (common < path_.size()) CutBack(std::min(common, kKeptLevels));
  return path_.size();
}

intptr_t OutputFolder::FolderAt(size_t level) const {
  if (level == 0) return root_fd_;
  // kept_[0] is level 1, hence the offset. Past kept_, deep_fd_ is right only for the full depth
  // of path_.
  return level <= kept_.size() ? kept_[level - 1] : deep_fd_;
}

void OutputFolder::Descend(const std::string& name, intptr_t fd) {
  path_.push_back(name);
  if (path_.size() <= kKeptLevels) {
    kept_.push_back(fd);
    return;
  }
  // The previous deep folder was the parent of `fd`; with the child already open, it is no longer
  // needed.
  if (deep_fd_ >= 0) output_folder_os::CloseFolder(deep_fd_);
  deep_fd_ = fd;
}

void OutputFolder::CutBack(size_t level) {
  if (deep_fd_ >= 0) output_folder_os::CloseFolder(deep_fd_);
  deep_fd_ = -1;
  for (size_t i = level; i < kept_.size(); ++i) {
    output_folder_os::CloseFolder(kept_[i]);
  }
  // `level` must not exceed the size of kept_, or resize would add zero entries that look like
  // handles.
  kept_.resize(level);
  path_.resize(level);
}

Result<intptr_t> OutputFolder::OpenFolder(
    const std::vector<std::string>& segments, size_t count) {
  // Must come first, since FolderAt(0) returns root_fd_.
  Status root = OpenRoot();
  if (!root.ok()) return root;
  size_t level = ReusableLevels(segments, count);
  intptr_t parent = FolderAt(level);
  for (; level < count; ++level) {
    Result<intptr_t> next = output_folder_os::OpenFolderBelow(
        parent, segments[level], Describe(segments, level + 1));
    if (!next.ok()) return next.status();
    // Recorded level by level, so after a failure further down path_ still matches the open
    // handles and the next call can reuse them.
    Descend(segments[level], *next);
    parent = *next;
  }
  return parent;
}

Status OutputFolder::MakeFolders(const std::vector<std::string>& segments) {
  Status fits = CheckLength("create folder", segments);
  if (!fits.ok()) return fits;
  return OpenFolder(segments, segments.size()).status();
}

Result<OutputFile> OutputFolder::CreateRegularFile(
    const std::vector<std::string>& segments, std::optional<uint32_t> mode) {
  Status fits = CheckLength("create file", segments);
  if (!fits.ok()) return fits;
  const std::string path = Describe(segments, segments.size());
  // Opens all levels but the last, which names the file. An empty list would wrap this count
  // around.
  Result<intptr_t> parent = OpenFolder(segments, segments.size() - 1);
  if (!parent.ok()) return parent.status();
  Result<intptr_t> file =
      output_folder_os::CreateFileBelow(*parent, segments.back(), path, mode);
  if (!file.ok()) return file.status();
  // The file handle passes to the OutputFile, so later CutBack calls do not touch it.
  return OutputFile(*file, path);
}

}  // namespace tovrik::platform
