#include "cli/cli_parser.h"

#include <gtest/gtest.h>

namespace tovrik::CliParser {
namespace {

using Words = std::vector<std::string>;
using Options = std::map<std::string, std::string>;

TEST(CliParserTest, CommandWordSelectsKind) {
  struct Case {
    Words words;
    CommandType want;
  };
  const Case kCases[] = {
      {{}, CommandType::kNone},
      {{"START"}, CommandType::kStart},
      {{"List-Versions"}, CommandType::kListVersions},
      {{"i"}, CommandType::kInteractive},
      {{"interactive"}, CommandType::kInteractive},
      {{"install"}, CommandType::kInstall},
      {{"remove"}, CommandType::kRemove},
      {{"list"}, CommandType::kList},
      {{"stop"}, CommandType::kStop},
      {{"status"}, CommandType::kStatus},
      {{"version"}, CommandType::kVersion},
      {{"rollback"}, CommandType::kRollback},
      {{"cleanup-versions"}, CommandType::kCleanupVersions},
      {{"help"}, CommandType::kHelp},
      {{"--help"}, CommandType::kHelp},
      {{"-h"}, CommandType::kHelp},
      {{"strat"}, CommandType::kHelp},
      {{" start"}, CommandType::kHelp},
      {{""}, CommandType::kHelp},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "first word=\"" << (c.words.empty() ? "(none)" : c.words[0])
                 << "\"");
    CliCommand cmd = Parse(c.words);
    EXPECT_EQ(c.want, cmd.Type);
    if (!c.words.empty()) {
      EXPECT_TRUE(cmd.Options.empty());  // the first word is never an option
    }
  }
}

TEST(CliParserTest, ArgumentsAndOptions) {
  struct Case {
    Words words;
    Words args;
    Options options;
  };
  const Case kCases[] = {
      {{"start", "--verbose", "myapp"}, {}, {{"verbose", "myapp"}}},
      {{"install", "a", "b", "--args"}, {"a", "b"}, {{"args", "true"}}},
      {{"x", "--pattern="}, {}, {{"pattern", ""}}},
      {{"x", "--a=b=c"}, {}, {{"a", "b=c"}}},
      {{"x", "--keep", "5"}, {}, {{"keep", "5"}}},
      {{"x", "--keep=5"}, {}, {{"keep", "5"}}},
      {{"x", "--keep", "-1"}, {}, {{"keep", "-1"}}},
      {{"x", "--flag", "--other", "x"}, {}, {{"flag", "true"}, {"other", "x"}}},
      {{"x", "--=x"}, {}, {{"=x", "true"}}},
      {{"x", "--=x", "v"}, {}, {{"=x", "v"}}},
      // A leading "=" is part of the key; a later one still splits.
      {{"x", "--=x=y", "v"}, {"v"}, {{"=x", "y"}}},
      {{"x", "--==y", "v"}, {"v"}, {{"=", "y"}}},
      {{"x", "--===", "v"}, {"v"}, {{"=", "="}}},
      {{"x", "--=", "v"}, {}, {{"=", "v"}}},
      {{"x", "--", "v"}, {}, {{"", "v"}}},
      {{"x", "--"}, {}, {{"", "true"}}},
      {{"x", "--Args=x"}, {}, {{"Args", "x"}}},
      {{"x", "--keep=3", "--keep=4"}, {}, {{"keep", "4"}}},
      {{"start", "MyApp", "extra"}, {"MyApp", "extra"}, {}},
      {{"x", "-v", ""}, {"-v", ""}, {}},
      {{"x", "--opt", ""}, {}, {{"opt", ""}}},
  };
  for (const Case& c : kCases) {
    std::string joined;
    for (const auto& w : c.words) joined += "[" + w + "]";
    SCOPED_TRACE(joined);
    CliCommand cmd = Parse(c.words);
    EXPECT_EQ(c.args, cmd.Args);
    EXPECT_EQ(c.options, cmd.Options);
  }
}

}  // namespace
}  // namespace tovrik::CliParser
