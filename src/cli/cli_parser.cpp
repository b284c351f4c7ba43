#include "cli/cli_parser.h"

#include <string_view>
#include <utility>

#include "base/text.h"

namespace tovrik::CliParser {
namespace {

struct CommandWord {
  std::string_view word;
  CommandType type;
};

constexpr CommandWord kCommandWords[] = {
    {"install", CommandType::kInstall},
    {"remove", CommandType::kRemove},
    {"list", CommandType::kList},
    {"start", CommandType::kStart},
    {"stop", CommandType::kStop},
    {"status", CommandType::kStatus},
    {"help", CommandType::kHelp},
    {"version", CommandType::kVersion},
    {"interactive", CommandType::kInteractive},
    {"i", CommandType::kInteractive},
    {"list-versions", CommandType::kListVersions},
    {"rollback", CommandType::kRollback},
    {"cleanup-versions", CommandType::kCleanupVersions},
};

CommandType KindOf(const std::string& word) {
  const std::string lower = text::ToLowerInvariant(word);
  for (const CommandWord& c : kCommandWords) {
    if (lower == c.word) return c.type;
  }
  return CommandType::kHelp;
}

bool IsOption(const std::string& word) { return word.rfind("--", 0) == 0; }

}  // namespace

CliCommand Parse(const std::vector<std::string>& words) {
  CliCommand command;
  if (words.empty()) return command;
  command.Type = KindOf(words[0]);
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (!IsOption(word)) {
      command.Args.push_back(word);
      continue;
    }
    std::string key = word.substr(2);
    std::string value = "true";
    // A "=" as the first character belongs to the key; the first one after
    // it splits key from value.
    size_t eq = key.find('=', 1);
    if (eq != std::string::npos) {
      value = key.substr(eq + 1);
      key.erase(eq);
    } else if (i + 1 < words.size() && !IsOption(words[i + 1])) {
      value = words[++i];
    }
    command.Options[std::move(key)] = std::move(value);
  }
  return command;
}

}  // namespace tovrik::CliParser
