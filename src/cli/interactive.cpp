#include "cli/interactive.h"

#include <optional>

#include "base/text.h"
#include "cli/cli_handler.h"

namespace tovrik::CliHandler {
namespace {

// `word` with every backslash-quote pair replaced by a quote alone.
std::string FinishWord(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (size_t i = 0; i < word.size(); ++i) {
    // Drops only the backslash; the quote is copied on the next turn. Other backslashes stay, so
    // C:\dir is unchanged.
    if (word[i] == '\\' && i + 1 < word.size() && word[i + 1] == '"') continue;
    out.push_back(word[i]);
  }
  return out;
}

void WriteBanner(CliConsole& console) {
  console.WriteLine("TOVRIK Interactive Mode");
  console.WriteLine(std::string(23, '='));
  console.WriteLine("Type 'help' for available commands, 'exit' to quit");
  console.WriteLine();
}

enum class Outcome { kPrompt, kRan, kLeave };

// Handles one typed line; kRan when a command ran.
Outcome HandleLine(std::string_view line, CliConsole& console) {
  if (text::IsBlank(line)) return Outcome::kPrompt;
  std::string_view trimmed = text::Trim(line);
  const std::string word = text::ToLowerInvariant(trimmed);
  // The whole trimmed line is compared, so "exit now" does not leave: it goes to the parser as an
  // unknown word and shows the help.
  if (word == "exit" || word == "quit") return Outcome::kLeave;
  if (word == "clear" || word == "cls") {
    console.Clear();
    return Outcome::kPrompt;
  }
  std::vector<std::string> words = ParseInteractiveCommand(trimmed);
  // A line holding just a pair of quotes is not blank yet yields no words; parsed, it would count
  // as kNone and print the help.
  if (words.empty()) return Outcome::kPrompt;
  CliCommand command = CliParser::Parse(words);
  // A nested prompt would need its own exit before this one could be left.
  if (command.Type == CommandType::kInteractive) {
    console.WriteLine(
        "Cannot start interactive mode from within interactive mode.");
    return Outcome::kPrompt;
  }
  int code = HandleCommand(command, console);
  if (code != 0) {
    console.WriteLine("Command failed with exit code: " + std::to_string(code));
  }
  return Outcome::kRan;
}

}  // namespace

int HandleInteractive(const CliCommand& /*command*/,
                      const ProcessProfiles& /*profiles*/,
                      CliConsole& console) {
  WriteBanner(console);
  for (;;) {
    console.Write("tovrik> ");
    std::optional<std::string> line = console.ReadLine();
    Outcome outcome = line ? HandleLine(*line, console) : Outcome::kLeave;
    if (outcome == Outcome::kLeave) break;
    if (outcome == Outcome::kRan) console.WriteLine();
  }
  console.WriteLine("Goodbye!");
  return 0;
}

// The input start myapp "a b" gives start, myapp and a b, while --args="--config prod" stays one
// word, --args=--config prod. An unclosed quote makes the rest of the line part of the current
// word.
std::vector<std::string> ParseInteractiveCommand(std::string_view line) {
  std::vector<std::string> words;
  std::string current;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // A quote after a backslash falls to the last branch and stays in the word until FinishWord
    // removes the backslash. The i == 0 test keeps line[i - 1] within the text.
    if (c == '"' && (i == 0 || line[i - 1] != '\\')) {
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      // Repeated spaces therefore give no empty words.
      if (text::IsBlank(current)) continue;  // carried into the next word
      words.push_back(FinishWord(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!text::IsBlank(current)) words.push_back(FinishWord(current));
  return words;
}

}  // namespace tovrik::CliHandler
