// The download client against a TLS server whose certificate no store
// trusts (openssl s_server with a self-signed certificate).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "package/http_download.h"
#include "package/memory_sink.h"
#include "testing/run_binary.h"
#include "testing/scoped_environment.h"
#include "testing/temp_dir.h"

// POSIX has the program declare this itself; posix_spawn below needs it to hand on the
// environment.
extern char** environ;

namespace tovrik::HttpDownload {
namespace {

using test::MemorySink;

// The server is reached directly, whatever proxy the caller of the tests
// has set.
class HttpDownloadTlsTest : public ::testing::Test {
 protected:
  HttpDownloadTlsTest() { env_.ClearProxies(); }
  test::ScopedEnvironment env_;
};

// A TLS server with a self-signed certificate (openssl s_server), ended
// when the test ends.
class SelfSignedTlsServer {
 public:
  // Makes the certificate, starts the server and reads its output until it names its port. Each
  // early return leaves port_ empty, which the test takes as the sign to skip.
  explicit SelfSignedTlsServer(const test::TempDir& dir) {
    test::RunOptions make_cert;
    make_cert.program = "/usr/bin/openssl";
    make_cert.args = {"req",
                      "-x509",
                      "-newkey",
                      "ec",
                      "-pkeyopt",
                      "ec_paramgen_curve:prime256v1",
                      "-nodes",
                      "-subj",
                      "/CN=127.0.0.1",
                      "-days",
                      "1",
                      "-keyout",
                      dir.Path("k.pem"),
                      "-out",
                      dir.Path("c.pem")};
    // Waits for openssl to finish, so the key and certificate exist before the server looks for
    // them.
    test::RunResult made = test::RunProgram(make_cert);
    if (made.exit_code != 0) return;  // no openssl here: the test skips
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its own standard input: s_server reads commands from it.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Port 0 lets the system choose a free port, which is why the output has to be read.
    std::vector<std::string> args = {
        "openssl",     "s_server",        "-accept",
        "127.0.0.1:0", "-cert",           dir.Path("c.pem"),
        "-key",        dir.Path("k.pem"), "-www"};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must stay alive and unchanged until the
    // spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, "/usr/bin/openssl", &actions, nullptr,
                         argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Keeps the read loop and the destructor from using a process id that was never set.
    if (rc != 0) pid_ = -1;
    FILE* lines = fdopen(out[0], "r");
    char line[256];
    // The parent's write end is closed by now, so a server that exits early ends the loop with end
    // of file instead of blocking it.
    while (pid_ > 0 && fgets(line, sizeof(line), lines) != nullptr) {
      std::string text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
      }
      if (text.starts_with("ACCEPT ")) {
        port_ = text.substr(text.rfind(':') + 1);
        break;
      }
    }
    // Stays open while the server runs: a write to a pipe without a reader would end it with
    // SIGPIPE.
    reader_ = lines;
  }
  ~SelfSignedTlsServer() {
    // The check matters, as kill with -1 would signal every process the user may signal. Waiting
    // afterwards leaves no zombie.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (reader_ != nullptr) fclose(reader_);
  }
  const std::string& port() const { return port_; }

 private:
  pid_t pid_ = -1;
  FILE* reader_ = nullptr;
  std::string port_;
};

TEST_F(HttpDownloadTlsTest, UntrustedCertificateIsRefused) {
  test::TempDir dir;
  SelfSignedTlsServer tls(dir);
  if (tls.port().empty()) GTEST_SKIP() << "openssl s_server is not available";
  MemorySink sink;
  GetResult got = Get("https://127.0.0.1:" + tls.port() + "/", sink);
  EXPECT_EQ(Failure::kRequest, got.failure);
  // With -www the server would answer a request with a page, so only the certificate check can
  // make this download fail with such a text.
  EXPECT_NE(std::string::npos, got.error.find("certificate")) << got.error;
  EXPECT_EQ(0, sink.begins);
}

}  // namespace
}  // namespace tovrik::HttpDownload
