// What the running process knows about itself: the full path of its
// executable, the command line it was started with, its current folder and
// the operating system it runs on. The command line is recorded once by
// main() before anything else runs. Thread-safe after that; never throws
// beyond std::bad_alloc.

#ifndef TOVRIK_PLATFORM_SELF_H_
#define TOVRIK_PLATFORM_SELF_H_

#include <optional>
#include <string>
#include <vector>

namespace tovrik::platform {

// Records argv (program name first). Called once by main().
void SetCommandLine(int argc, char** argv);

// The first command-line word (the program as invoked), when recorded.
std::optional<std::string> InvokedProgram();

// The full path of the running executable, absent when the system cannot
// tell.
std::optional<std::string> ExecutablePath();

// The current folder, or empty text when it cannot be read.
std::string CurrentDirectory();

// "Windows", "Linux", "macOS" or "Unknown".
const char* OperatingSystemName();

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_SELF_H_
