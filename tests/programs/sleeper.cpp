// A managed program for end-to-end tests: sleeps until a signal ends it.
// With "--report FILE" it first writes what it was given, one item a line:
//   arg=<argument>      every argument after the program name, in order
//   cwd=<folder>
//   env:<NAME>=<value>  for each "--env NAME" (env:<NAME> unset when absent)
//   fd=<number>         every open descriptor
//   pid=, ppid=, pgid=, sid=
//   SigBlk:, SigIgn:    the signal mask and ignored set, from /proc
// The file appears whole (written beside, then renamed). With
// "--zombie NAME" it starts a child that takes the process name NAME and
// ends at once, and never reaps it. Other arguments, such as a test's unique
// marker, are only reported.

#include <dirent.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The descriptors open at start, before the report opens its own.
std::vector<int> OpenDescriptors() {
  std::vector<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  const int own = dirfd(dir);
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    if (std::atoi(e->d_name) != own) fds.push_back(std::atoi(e->d_name));
  }
  closedir(dir);
  return fds;
}

void WriteSignalSets(std::ofstream& out) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) {
      out << line << "\n";
    }
  }
}

void WriteReport(const std::string& path, int argc, char** argv,
                 const std::vector<std::string>& env_names) {
  const std::vector<int> fds = OpenDescriptors();
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp);
    for (int i = 1; i < argc; ++i) out << "arg=" << argv[i] << "\n";
    char cwd[4096];
    out << "cwd=" << (getcwd(cwd, sizeof(cwd)) ? cwd : "?") << "\n";
    for (const std::string& name : env_names) {
      const char* value = std::getenv(name.c_str());
      out << "env:" << name << (value ? std::string("=") + value : " unset")
          << "\n";
    }
    for (int fd : fds) out << "fd=" << fd << "\n";
    out << "pid=" << getpid() << "\nppid=" << getppid()
        << "\npgid=" << getpgid(0) << "\nsid=" << getsid(0) << "\n";
    WriteSignalSets(out);
  }
  std::rename(temp.c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string report;
  std::vector<std::string> env_names;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--report") report = argv[i + 1];
    if (arg == "--env") env_names.push_back(argv[i + 1]);
    if (arg == "--zombie" && fork() == 0) {
      prctl(PR_SET_NAME, argv[i + 1]);
      _exit(0);
    }
  }
  if (!report.empty()) WriteReport(report, argc, argv, env_names);
  for (;;) pause();
}
