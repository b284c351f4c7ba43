#include "cli/cli_parser.h"

#include <utility>

#include "base/text.h"
#include "cli/command_table.h"

namespace tovrik::CliParser {
namespace {

CommandType KindOf(const std::string& word) {
  const CommandEntry* entry =
      CommandTable::FindWord(text::ToLowerInvariant(word));
  return entry ? entry->type : CommandType::kHelp;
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
