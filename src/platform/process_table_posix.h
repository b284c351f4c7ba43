// How the Linux process table is read and written down, as `pgrep -f` of
// procps-ng 4 reads it: the parts of process_table_posix.cpp that tests
// drive directly. Internal to platform/ and its tests.
//
// A process's command line is its /proc/<pid>/cmdline cut to
// kCommandLineLimit bytes, trailing NULs dropped, every other NUL and every
// line feed made a space, then escaped (below); a command line that is then
// empty reads "?". A process with no command line at all (a kernel thread, a
// zombie) is "[<escaped name>]", with " <defunct>" after it for a zombie.
// Escaping, in a locale whose character set is UTF-8: bytes are taken in
// UTF-8 sequences by their lead byte alone; a control character (below 0x20,
// or 0x7F) becomes "?"; from the first byte that opens no sequence, or whose
// sequence is cut off by the end, the rest is escaped as in any other
// locale. In any other locale: control characters become ".", bytes from
// 0x80 up "?". Patterns are compiled and matched in the same locale, which
// is the one setlocale(LC_ALL, "") would choose from the environment ("C"
// when any category names no installed locale).

#ifndef TOVRIK_PLATFORM_PROCESS_TABLE_POSIX_H_
#define TOVRIK_PLATFORM_PROCESS_TABLE_POSIX_H_

#include <locale.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_table.h"

namespace tovrik::platform {

// bytes of a command line that pgrep reads (its 128 KiB buffer less the
// terminator)
inline constexpr size_t kCommandLineLimit = 128 * 1024 - 1;

struct TextRules {
  locale_t locale;  // never freed; regcomp and regexec run under it
  bool utf8;        // its character set is UTF-8
};

// The "C" locale, whatever the program's own locale is.
locale_t CLocale();

// The rules of the locale `name` ("C" when it is not installed). Rules are
// made once for each choice of locale and kept for the program's life.
std::shared_ptr<const TextRules> TextRulesForLocale(const std::string& name);

// The rules of the locale the environment names, as pgrep started with the
// manager's environment would pick it.
std::shared_ptr<const TextRules> TextRulesFromEnvironment();

// A command line as pgrep builds it from the bytes of /proc/<pid>/cmdline
// (`raw`, read up to kCommandLineLimit bytes) and the name of
// /proc/<pid>/stat. Pure.
std::string PgrepCommandLine(std::string raw, std::string_view name,
                             bool zombie, bool utf8);

// The runs of bytes that every match of the extended regular expression
// `pattern` holds, as far as a plain reading of it tells (none when it tells
// nothing), longest first: a table entry without one of them cannot match.
// Pure.
std::vector<std::string> RequiredLiterals(std::string_view pattern);

// Scans the process folders under `proc_root` ("/proc" for the real table),
// leaving out `self_pid` and its ancestors. Fails only when the root cannot
// be listed.
ProcessTableResult ReadProcessTableFrom(const std::string& proc_root,
                                        int32_t self_pid,
                                        std::shared_ptr<const TextRules> rules);

// The real control: /proc, and kill(pid, SIGTERM).
class PosixProcessControl : public ProcessControl {
 public:
  ProcessTableResult ReadTable() noexcept override;
  bool Terminate(int32_t pid) noexcept override;
};

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_PROCESS_TABLE_POSIX_H_
