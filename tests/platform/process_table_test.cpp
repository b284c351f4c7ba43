// The Linux process table without real processes: the command line pgrep
// builds from cmdline bytes, the literal run that lets most entries skip the
// regular expression, the scan of a /proc-like folder, and the locale the
// environment names.

#include "platform/process_table.h"

#include <gtest/gtest.h>
#include <regex.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/environment.h"
#include "platform/process_table_posix.h"
#include "testing/saved_env.h"
#include "testing/temp_dir.h"

namespace tovrik::platform {
namespace {

using namespace std::string_literals;

TEST(PgrepCommandLineTest, JoinsCutsAndEscapesAsPgrepDoes) {
  struct Case {
    std::string raw;
    std::string name;
    bool zombie;
    bool utf8;
    std::string want;
  };
  const std::string a_limit(kCommandLineLimit, 'a');
  const std::string a_before(kCommandLineLimit - 1, 'a');
  const Case kCases[] = {
      {"/bin/app\0--x\0"s, "", false, true, "/bin/app --x"},
      {"a\0\0b\0"s, "", false, true, "a  b"},   // an empty argument
      {"a\0b\0\0\0"s, "", false, true, "a b"},  // trailing NULs dropped
      {"\0a\0"s, "", false, true, " a"},
      {"\0"s, "", false, true, "?"},  // nothing left
      {"\0\0"s, "", false, false, "?"},
      {"\n\0"s, "", false, true, " "},
      {"a\nb\r\0"s, "", false, true, "a b?"},
      {"no terminator", "", false, true, "no terminator"},
      // No command line: the name in brackets.
      {"", "kthreadd", false, true, "[kthreadd]"},
      {"", "app", true, true, "[app] <defunct>"},
      {"", "a\x01z", false, true, "[a?z]"},
      {"", "a\x01z", false, false, "[a.z]"},
      {"", "ab\xC3", false, true, "[ab?]"},  // the name is escaped alone
      // UTF-8: controls become "?", sequences are kept by their lead byte.
      {"x\x01y\x7F\x1B\t\0"s, "", false, true, "x?y???"},
      {"caf\xC3\xA9"s, "", false, true, "caf\xC3\xA9"},
      {"\xC3"
       "A"s,
       "", false, true,
       "\xC3"
       "A"},
      {"\xE2\x80\x01\x01"s, "", false, true, "\xE2\x80\x01?"},
      {"\xF0\x9F\x98\x80"s, "", false, true, "\xF0\x9F\x98\x80"},
      // From the first bad byte on, escaped as in any locale.
      {"\xC3\xA9\0h\xFFh\0\x01\0\xC3\xA9"s, "", false, true,
       "\xC3\xA9 h?h . ??"},
      {"\xF5"
       "AAAA"s,
       "", false, true, "?AAAA"},
      {"\xC0\x80"s, "", false, true, "??"},
      {"ab\xC3"s, "", false, true, "ab?"},  // cut off by the end
      {"\xF0\x01"s, "", false, true, "?."},
      // Any other locale: controls ".", high bytes "?".
      {"x\x01y\x7F\0caf\xC3\xA9"s, "", false, false, "x.y. caf??"},
      // The cut.
      {a_limit + "bc", "", false, true, a_limit},
      {a_before + "\xC3\xA9", "", false, true, a_before + "?"},
      {a_before + "\0b"s, "", false, true, a_before},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "raw=[" << c.raw.substr(0, 40) << "] name=[" << c.name
                 << "] utf8=" << c.utf8);
    EXPECT_EQ(c.want, PgrepCommandLine(c.raw, c.name, c.zombie, c.utf8));
  }
}

TEST(RequiredLiteralsTest, TakesTheRunsEveryMatchHolds) {
  using Runs = std::vector<std::string>;
  struct Case {
    std::string_view pattern;
    Runs want;
  };
  const Case kCases[] = {
      {"server.js", {"server", "js"}},
      {"node server\\.js", {"node server.js"}},
      {"^/opt/app/bin/run$", {"/opt/app/bin/run"}},
      {"^/bin/sleep 100.42$", {"/bin/sleep 100", "42"}},
      {"abc*def", {"def", "ab"}},  // c is optional
      {"ab?cd", {"cd", "a"}},
      {"x+yz", {"yz"}},
      {"a{1,3}bc{2}", {"b"}},  // interval digits are no text
      {"[ab]cd[ef]", {"cd"}},
      {"[]x]yz", {"yz"}},
      {"[[:alpha:]]+-run", {"-run"}},
      {"pre(a|b)post", {}},  // any alternation: nothing
      {"(abc)?def", {"def"}},
      {"\\bword\\w", {"word"}},  // GNU escapes are no text
      {"caf\xC3\xA9-x", {"caf", "-x"}},
      {" ", {" "}},
      {"", {}},
      {"(", {}},
      {"a\\", {}},
      {"[abc", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(c.want, RequiredLiterals(c.pattern));
  }
}

// Whatever a pattern is, a text regexec matches holds its literal runs.
TEST(RequiredLiteralsTest, NeverRuleOutAMatch) {
  const std::string kPatterns[] = {
      "a{2}b", "x(y|z)w", "(ab)*c", "a?b+c*d",   "[a-c]{1,2}x", "\\.a\\(b",
      "^a.b$", "ab|cd",   "a{0}bc", "(a)(b)\\2", "[^x]y",       "a]b",
  };
  const std::string kTexts[] = {
      "aab", "xyw", "c",  "ababc", "bd", "abcd", "bx", ".a(b",
      "axb", "cd",  "bc", "abb",   "zy", "a]b",  "ab", "",
  };
  for (const std::string& pattern : kPatterns) {
    regex_t re;
    if (regcomp(&re, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
      ADD_FAILURE() << "does not compile: " << pattern;
      continue;
    }
    for (const std::string& text : kTexts) {
      if (regexec(&re, text.c_str(), 0, nullptr, 0) != 0) continue;
      for (const std::string& literal : RequiredLiterals(pattern)) {
        EXPECT_NE(std::string::npos, text.find(literal))
            << pattern << " matched " << text;
      }
    }
    regfree(&re);
  }
}

TEST(MatchingProcessesTest, ReadsPatternsAsExtendedExpressionsInTheTable) {
  ProcessTable table;
  table.processes = {{1, "/bin/app --port 80", {}},
                     {2, "[kthreadd]", "kthreadd"},
                     {3, "/bin/app --port 8080", {}},
                     {4, "caf\xC3\xA9 x", {}}};
  struct Case {
    std::string pattern;
    std::vector<int32_t> want;
  };
  const Case kCases[] = {
      {"app", {1, 3}},
      {"80$", {1, 3}},
      {"port 80$", {1}},
      {"^\\[kthreadd\\]$", {2}},
      {"port (80|8080)$", {1, 3}},
      {"[[:digit:]]{4}", {3}},
      {" ", {1, 3, 4}},
      {"(", {}},
      {"a{1", {}},
      {"caf. x", {}},  // the C locale: one byte for one character
      {"caf.. x", {4}},
      // Longer than any argument: refused, though it would match.
      {"app|" + std::string(140000, 'z'), {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern.substr(0, 40));
    EXPECT_EQ(c.want, MatchingProcesses(table, c.pattern));
  }
  table.rules = TextRulesForLocale("C.UTF-8");
  ASSERT_TRUE(table.rules->utf8);
  EXPECT_EQ((std::vector<int32_t>{4}), MatchingProcesses(table, "caf. x"));
  EXPECT_EQ((std::vector<int32_t>{}), MatchingProcesses(table, "caf.. x"));
}

// Whatever path a pattern takes through the matcher (read byte by byte,
// ruled out by its literals, or given to regexec), the answer is regexec's,
// in the C locale and in UTF-8, on ASCII lines and on lines with UTF-8
// characters, broken sequences and bytes the escaping may leave.
TEST(MatchingProcessesTest, AgreesWithRegexecOnEveryLine) {
  const std::string kLines[] = {
      "abc",
      "xabcx",
      "a-c",
      "aXc abc",
      "/bin/sleep 100.42",
      "/bin/sleep 100x42 tail",
      "caf\xC3\xA9 x",
      "caf?? x",
      "\xC3\xA9"
      "abc",
      "ab\xE2\x80\x01c",  // a sequence kept by its lead byte alone
      "a\xC3"
      "c",
      "x\xF0\x9F\x98\x80y",
      "^a$ . [k]",
      "[kworker/0:1-events]",
  };
  const std::string kPatterns[] = {
      "abc",
      "^abc",
      "abc$",
      "^abc$",
      "a.c",
      "^a.c",
      "a.c$",
      "^a.c$",
      "b.",
      ".b",
      "^.",
      ".$",
      "^..c$",
      "caf. x",
      "caf.. x",
      "^caf. x$",
      "caf..",
      "a..c",
      "x..y",
      "x....y",
      "^\\^a\\$ ",
      "\\. \\[k\\]$",
      "^\\[kworker",
      "events\\]$",
      "100.42$",
      "^/bin/sleep 100.42$",
      "sleep 100.42 ",
      "^/bin/sleep 100.42 ",
      "a.*c",
      "(a|x)bc",
      "ca[f]. x",
      "^",
      "$",
      "",
      ".",
  };
  struct Rules {
    const char* name;
    std::shared_ptr<const TextRules> rules;
  };
  const Rules kRules[] = {{"C", nullptr},
                          {"C.UTF-8", TextRulesForLocale("C.UTF-8")}};
  for (const Rules& r : kRules) {
    ProcessTable table;
    table.rules = r.rules;
    for (size_t i = 0; i < std::size(kLines); ++i) {
      table.processes.push_back({static_cast<int32_t>(i), kLines[i], {}});
    }
    const locale_t previous = uselocale(r.rules ? r.rules->locale : CLocale());
    for (const std::string& pattern : kPatterns) {
      SCOPED_TRACE(testing::Message() << r.name << " pattern=" << pattern);
      regex_t re;
      ASSERT_EQ(0, regcomp(&re, pattern.c_str(), REG_EXTENDED | REG_NOSUB));
      std::vector<int32_t> want;
      for (const ProcessEntry& e : table.processes) {
        if (regexec(&re, e.command_line.c_str(), 0, nullptr, 0) == 0) {
          want.push_back(e.pid);
        }
      }
      regfree(&re);
      EXPECT_EQ(want, MatchingProcesses(table, pattern));
      EXPECT_EQ(!want.empty(), AnyProcessMatches(table, pattern));
    }
    uselocale(previous);
  }
}

class ProcRootTest : public ::testing::Test {
 protected:
  // A process folder with the given files (absent ones not created).
  void Process(int pid, std::optional<std::string> cmdline,
               std::optional<std::string> stat) {
    const std::string folder = std::to_string(pid);
    std::filesystem::create_directories(dir_.path() / folder);
    if (cmdline) dir_.Write(folder + "/cmdline", *cmdline);
    if (stat) dir_.Write(folder + "/stat", *stat);
  }
  std::vector<std::string> Scan(int32_t self_pid) {
    ProcessTableResult r =
        ReadProcessTableFrom(dir_.Path(), self_pid, TextRulesForLocale("C"));
    EXPECT_TRUE(r.ok()) << r.error();
    std::vector<std::string> rows;
    for (const ProcessEntry& e : r->processes) {
      rows.push_back(std::to_string(e.pid) + " [" + e.command_line + "] " +
                     e.name);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  test::TempDir dir_;
};

TEST_F(ProcRootTest, ReadsEveryProcessFolderAndLeavesOutSelfAndAncestors) {
  Process(1, "init\0"s, "1 (init) S 0 1 1");
  Process(150, "bash\0"s, "150 (bash) S 1 150 150");
  Process(200, "manager\0serve\0"s, "200 (tovrik) S 150 200 150");
  Process(300, "app\0--flag\0"s, std::nullopt);  // stat not needed
  Process(301, ""s, "301 (kworker/0:1) I 2 0 0");
  Process(302, ""s, "302 (a) b) Z 300 0 0");  // the name runs to the last ")"
  Process(303, std::nullopt, std::nullopt);   // gone before its files
  Process(304, ""s, std::nullopt);            // gone after its cmdline
  Process(305, ""s, "garbage");
  std::filesystem::create_directories(dir_.path() / "net");
  dir_.Write("cpuinfo", "x");
  dir_.Write("12x", "x");

  EXPECT_EQ((std::vector<std::string>{"300 [app --flag] ",
                                      "301 [[kworker/0:1]] kworker/0:1",
                                      "302 [[a) b] <defunct>] a) b"}),
            Scan(200));
  // Another caller: only its own chain is left out, as far as it is known.
  EXPECT_EQ((std::vector<std::string>{
                "1 [init] ", "150 [bash] ", "200 [manager serve] ",
                "300 [app --flag] ", "302 [[a) b] <defunct>] a) b"}),
            Scan(301));
}

// A kernel thread costs its stat alone: kthreadd (pid 2, a kernel thread by
// the flags of its stat) names its children, and each child whose own flags
// say kernel thread is named without its cmdline. A child that is a program
// the kernel started, or a kernel thread born after the list, is read as any
// other process.
TEST_F(ProcRootTest, KernelThreadsAreReadFromTheirStatAlone) {
  constexpr char kKernelFlags[] = "2129984";  // PF_KTHREAD among others
  constexpr char kUserFlags[] = "4194560";
  auto stat = [](int pid, const std::string& name, const char* flags) {
    return std::to_string(pid) + " (" + name + ") S 2 0 0 0 -1 " + flags +
           " 0 0 0";
  };
  Process(2, ""s, "2 (kthreadd) S 0 0 0 0 -1 "s + kKernelFlags + " 0 0");
  dir_.Write("2/task/2/children", "3 4 5 ");
  Process(3, std::nullopt, stat(3, "kworker/0:1-ev", kKernelFlags));
  Process(4, "/sbin/modprobe\0-q\0"s, stat(4, "modprobe", kUserFlags));
  // 5 is listed but has gone; 6 was started after the list was read.
  Process(6, ""s, stat(6, "kworker/1:2", kKernelFlags));
  Process(7, "app\0"s, std::nullopt);

  EXPECT_EQ((std::vector<std::string>{
                "2 [[kthreadd]] kthreadd",
                "3 [[kworker/0:1-ev]] kworker/0:1-ev", "4 [/sbin/modprobe -q] ",
                "6 [[kworker/1:2]] kworker/1:2", "7 [app] "}),
            Scan(1));
}

TEST_F(ProcRootTest, AFolderThatCannotBeListedFails) {
  const std::string missing = dir_.Path("missing");
  ProcessTableResult r = ReadProcessTableFrom(missing, 1, nullptr);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ("open " + missing + ": No such file or directory", r.error());
}

// The locale is the one setlocale(LC_ALL, "") would set: "C" as soon as one
// category names a locale that is not installed.
class TextRulesTest : public ::testing::Test {
 protected:
  test::SavedEnv saved_{{"LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LANG"}};
};

TEST_F(TextRulesTest, FollowsTheEnvironmentAsSetlocaleDoes) {
  struct Case {
    std::optional<std::string> lc_all, lc_ctype, lc_numeric, lang;
    bool utf8;
  };
  const std::optional<std::string> none;
  const Case kCases[] = {
      {"C.UTF-8", none, none, none, true},
      {none, none, none, "C.UTF-8", true},
      {"", none, none, "C.UTF-8", true},  // an empty LC_ALL is no setting
      {"C", none, none, "C.UTF-8", false},
      {none, "C.UTF-8", none, "bogus", false},
      {none, none, "bogus", "C.UTF-8", false},
      {none, none, none, "POSIX", false},
      {none, none, none, none, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << c.lc_all.value_or("-") << "/" << c.lc_ctype.value_or("-")
                 << "/" << c.lc_numeric.value_or("-") << "/"
                 << c.lang.value_or("-"));
    test::SavedEnv::Put("LC_ALL", c.lc_all);
    test::SavedEnv::Put("LC_CTYPE", c.lc_ctype);
    test::SavedEnv::Put("LC_NUMERIC", c.lc_numeric);
    test::SavedEnv::Put("LANG", c.lang);
    EXPECT_EQ(c.utf8, TextRulesFromEnvironment()->utf8);
  }
}

}  // namespace
}  // namespace tovrik::platform
