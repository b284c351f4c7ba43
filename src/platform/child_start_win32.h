// Pieces of starting a Windows process that spawn_win32.cpp (long-lived
// programs) and command_win32.cpp (short-lived commands) share: the
// Unicode environment block and the list of the only handles a child
// inherits. Internal to platform/*_win32.cpp; keeps <windows.h> out of its
// users (a HANDLE travels as void*). Throws only std::bad_alloc.

#ifndef TOVRIK_PLATFORM_CHILD_START_WIN32_H_
#define TOVRIK_PLATFORM_CHILD_START_WIN32_H_

#include <memory>
#include <string>
#include <vector>

namespace tovrik::platform {

// A Unicode environment block: the "NAME=value" entries sorted by name
// without regard to case, as Windows keeps its own, each ended by NUL, then
// one more NUL. An entry holding NUL cannot be written into the block and
// is left out.
std::wstring EnvironmentBlock(const std::vector<std::string>& environment);

// A PROC_THREAD_ATTRIBUTE_HANDLE_LIST naming the only handles a child
// inherits; each must be inheritable and named once.
class InheritList {
 public:
  InheritList() = default;
  ~InheritList();
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;

  // False with the Win32 error in *code when the list cannot be made.
  bool Build(std::vector<void*> handles, unsigned long* code);
  // The LPPROC_THREAD_ATTRIBUTE_LIST for STARTUPINFOEXW, null before Build.
  void* list() const { return list_; }

 private:
  std::vector<void*> handles_;  // must outlive the list
  std::unique_ptr<char[]> storage_;
  void* list_ = nullptr;
};

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_CHILD_START_WIN32_H_
