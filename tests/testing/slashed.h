// Paths with "/" as their only separator, for tests whose expectations are
// written the POSIX way: Windows joins with "\" and also reads "/", and an
// env-file value cannot hold a "\" before n, r or t (it starts an escape).
// On POSIX the text is returned unchanged.

#ifndef TOVRIK_TESTS_TESTING_SLASHED_H_
#define TOVRIK_TESTS_TESTING_SLASHED_H_

#include <algorithm>
#include <string>
#include <vector>

namespace tovrik::test {

// The separator the system joins paths with.
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// `path` with every separator of the system written as "/".
inline std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), kSeparator, '/');
  return path;
}

inline std::vector<std::string> Slashed(std::vector<std::string> lines) {
  for (std::string& line : lines) line = Slashed(std::move(line));
  return lines;
}

// `path` with every "/" written as the system's separator.
inline std::string Native(std::string path) {
  std::replace(path.begin(), path.end(), '/', kSeparator);
  return path;
}

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_SLASHED_H_
