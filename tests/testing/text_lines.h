// Output text taken apart for tests: its lines, and the same text without
// the log entries the console log layout writes between them. Pure.

#ifndef TOVRIK_TESTS_TESTING_TEXT_LINES_H_
#define TOVRIK_TESTS_TESTING_TEXT_LINES_H_

#include <string>
#include <vector>

namespace tovrik::test {

// The lines of `text` without their line ends.
std::vector<std::string> Lines(const std::string& text);

// `text` without the log entries of the console log layout (a header line
// "tag: Category[id]" and the indented lines under it).
std::string WithoutLogEntries(const std::string& text);

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_TEXT_LINES_H_
