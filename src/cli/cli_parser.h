// Turns a list of words into a CliCommand: the command kind named by the
// first word (lower-cased and looked up in the command table; any unknown
// word means Help), the positional arguments and the "--" options that
// follow it. The empty list means server mode (CommandType::kNone). Pure,
// stateless, never fails.

#ifndef TOVRIK_CLI_CLI_PARSER_H_
#define TOVRIK_CLI_CLI_PARSER_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tovrik {

enum class CommandType : int32_t {
  kNone = 0,
  kInstall = 1,
  kRemove = 2,
  kList = 3,
  kStart = 4,
  kStop = 5,
  kStatus = 6,
  kHelp = 7,
  kVersion = 8,
  kInteractive = 9,
  kListVersions = 10,
  kRollback = 11,
  kCleanupVersions = 12,
};

struct CliCommand {
  CommandType Type = CommandType::kNone;
  std::vector<std::string> Args;               // positional, in order
  std::map<std::string, std::string> Options;  // exact keys; "true" if bare
};

namespace CliParser {

CliCommand Parse(const std::vector<std::string>& words);

}  // namespace CliParser
}  // namespace tovrik

#endif  // TOVRIK_CLI_CLI_PARSER_H_
