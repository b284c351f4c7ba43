#include "platform/child_start_win32.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

#include "platform/wide_text_win32.h"

namespace tovrik::platform {
namespace {

// The name of a "NAME=value" entry; the hidden per-drive entries
// ("=C:=C:\dir") have names that begin with "=".
std::wstring_view NameOf(std::wstring_view entry) {
  const size_t eq = entry.find(L'=', 1);
  return eq == std::wstring_view::npos ? entry : entry.substr(0, eq);
}

bool NameLess(std::wstring_view a, std::wstring_view b) {
  const std::wstring_view na = NameOf(a);
  const std::wstring_view nb = NameOf(b);
  return CompareStringOrdinal(na.data(), static_cast<int>(na.size()), nb.data(),
                              static_cast<int>(nb.size()),
                              /*bIgnoreCase=*/TRUE) == CSTR_LESS_THAN;
}

}  // namespace

std::wstring EnvironmentBlock(const std::vector<std::string>& environment) {
  std::vector<std::wstring> entries;
  entries.reserve(environment.size());
  for (const std::string& e : environment) {
    if (e.empty() || e.find('\0') != std::string::npos) continue;
    entries.push_back(Widen(e));
  }
  std::stable_sort(entries.begin(), entries.end(), NameLess);
  std::wstring block;
  for (const std::wstring& e : entries) {
    block += e;
    block.push_back(L'\0');
  }
  if (entries.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

bool InheritList::Build(std::vector<void*> handles, unsigned long* code) {
  handles_ = std::move(handles);
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  storage_ = std::make_unique<char[]>(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
    *code = GetLastError();
    storage_.reset();
    return false;
  }
  list_ = list;
  if (!UpdateProcThreadAttribute(
          list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
          handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
    *code = GetLastError();
    return false;
  }
  return true;
}

InheritList::~InheritList() {
  if (list_ != nullptr) {
    DeleteProcThreadAttributeList(
        static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_));
  }
}

}  // namespace tovrik::platform
