// The downloader's decisions and failure paths, which need no ZIP reader.
// The unpacking paths are in process_downloader_extract_test.cpp.

#include "supervision/process_downloader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "config/env_loader.h"
#include "package/sha256.h"
#include "platform/command.h"
#include "platform/path_text.h"
#include "supervision/download_fixture.h"
#include "testing/zip_builder.h"

namespace tovrik {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test::DownloadTest;

// Stored entries keep the payload at full size. The slow transfers below depend on that, since a
// run of one repeated letter would otherwise shrink to a few bytes and arrive at once.
std::string Zip(const std::string& payload) {
  test::ZipEntrySpec entry;
  entry.name = "app.bin";
  entry.data = payload;
  entry.method = test::ZipEntrySpec::Method::kStored;
  return test::BuildZip({entry});
}

test::HttpTestResponse Body(std::string body) {
  test::HttpTestResponse r;
  r.body = std::move(body);
  return r;
}

// A failed download reports through Error alone; a path or version left in the result could be
// taken for something usable.
bool NoResultFields(const DownloadResult& r) {
  return !r.Success && !r.ZipPath && !r.ExtractPath && !r.ExecutablePath &&
         !r.Version;
}

TEST_F(DownloadTest, ServicesRootIsFixedAtFirstUse) {
  const std::string root = ServicesRoot();
  struct Case {
    std::string line;
    std::string want;
  };
  const Case kCases[] = {
      {"SERVICES_DOWNLOAD_PATH=/srv/elsewhere", "/srv/elsewhere"},
#ifdef _WIN32
      {"SERVICES_DOWNLOAD_PATH=", "C:/services"},
#else
      {"SERVICES_DOWNLOAD_PATH=", "/opt/services"},
#endif
      {"SERVICES_DOWNLOAD_PATH=\"  \"", "  "},  // blanks count as set
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    settings_.Apply({c.line});
    EXPECT_EQ(c.want, ProcessDownloader::GetDefaultServicesPath());
    EXPECT_EQ(root, ProcessDownloader::DefaultServicesPath());
  }
}

TEST_F(DownloadTest, NeedsDownloadTable) {
  const std::string exe = dir_.Write("bin/app", "x");
  dir_.Write("install/tool/run", "x");
  dir_.Write("install/v1/tool/only-in-v1", "x");
  // The default base folder: services root / Name.
  test::WriteFile(ServicesRoot() + "/" + TestName() + "/tool/run", "x");
  struct Case {
    const char* what;
    std::optional<std::string> url;
    std::string path;
    std::optional<std::string> relative;
    std::optional<std::string> extract_path;  // absent: services root / Name
    std::string name;
    bool want;
  };
  const std::string install = dir_.Path("install");
  const Case kCases[] = {
      {"no url", std::nullopt, "", "tool/run", install, "p", false},
      {"blank url", " \t", "", "tool/run", install, "p", false},
      {"path exists", "http://h/a.zip", exe, std::nullopt, std::nullopt, "p",
       false},
      {"path missing, no relative", "http://h/a.zip", exe + ".gone",
       std::nullopt, install, "p", true},
      {"blank relative", "http://h/a.zip", "", "  ", install, "p", true},
      {"unpacked in base", "http://h/a.zip", "", "tool/run", install, "p",
       false},
      {"missing in base", "http://h/a.zip", "", "tool/other", install, "p",
       true},
      // Version folders are not looked into.
      {"only in a version", "http://h/a.zip", "", "tool/only-in-v1", install,
       "p", true},
      {"default base", "http://h/a.zip", "", "tool/run", std::nullopt,
       TestName(), false},
      {"unsafe name", "http://h/a.zip", "", "tool/run", std::nullopt, "..",
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ProcessProfile p;
    p.Name.Set(c.name);
    p.ZipUrl.Set(c.url);
    p.Path.Set(c.path);
    p.ExecutableRelativePath.Set(c.relative);
    p.ZipExtractPath.Set(c.extract_path);
    EXPECT_EQ(c.want, ProcessDownloader::NeedsDownload(p));
  }
}

TEST_F(DownloadTest, MissingZipUrlEndsAtOnceAndQuietly) {
  for (const std::optional<std::string>& url :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("   ")}) {
    ProcessProfile p = MakeProfile("/x.zip", true);
    p.ZipUrl.Set(url);
    DownloadResult r = ProcessDownloader::DownloadAndExtractAsync(p, "v1");
    EXPECT_EQ("No ZIP URL specified", r.Error);
    EXPECT_TRUE(NoResultFields(r));
  }
  // A profile without a URL is not treated as a fault worth logging: the caller learns of it from
  // the result alone, and the server is never contacted.
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(DownloadTest, FailuresCarryTheirPrefixAndLogLine) {
  std::string refused;
  {
    test::HttpTestServer gone;
    refused = gone.Url("/refused.zip");
  }
  test::HttpTestResponse missing = Body("no such package");
  missing.status = 404;
  server_.Route("/missing.zip", missing);
  const std::string name = TestName();
  struct Case {
    std::string url;
    std::string error;  // whole, or the prefix when `prefix_only`
    bool prefix_only;
    std::string log;
  };
  const Case kCases[] = {
      {server_.Url("/missing.zip"),
       "HTTP error downloading " + name + ": the server answered 404 Not Found",
       false,
       "Failed to download " + name + " from " + server_.Url("/missing.zip")},
      {refused, "HTTP error downloading " + name + ": ", true,
       "Failed to download " + name + " from " + refused},
      {"ftp://127.0.0.1/pkg.zip",
       "Error processing " + name +
           ": 'ftp://127.0.0.1/pkg.zip' is not an absolute HTTP or HTTPS URL",
       false, "Failed to download and extract " + name},
      {"packages/pkg.zip",
       "Error processing " + name +
           ": 'packages/pkg.zip' is not an absolute URL: mismatch",
       false, "Failed to download and extract " + name},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    test::RecordingLog log;
    ProcessProfile p = MakeProfile("/unused", true);
    p.ZipUrl.Set(c.url);
    DownloadResult r = ProcessDownloader::DownloadAndExtractAsync(p, "v1");
    ASSERT_TRUE(r.Error);
    if (c.prefix_only) {
      EXPECT_TRUE(r.Error->starts_with(c.error)) << *r.Error;
      EXPECT_GT(r.Error->size(), c.error.size());
    } else {
      EXPECT_EQ(c.error, *r.Error);
    }
    EXPECT_TRUE(NoResultFields(r));
    std::vector<test::RecordedEntry> entries = log.Records();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(LogLevel::kError, entries.back().level);
    EXPECT_EQ(c.log, entries.back().message);
    EXPECT_EQ(r.Error->substr(r.Error->find(": ") + 2), entries.back().error);
    EXPECT_FALSE(fs::exists(platform::PathOf(dir_.Path("install"))));
  }
  // The failed request left no archive file behind.
  EXPECT_FALSE(fs::exists(platform::PathOf(ArchivePath("missing.zip"))));
}

TEST_F(DownloadTest, FollowsRedirectsAndNamesTheArchiveAfterTheFirstUrl) {
  const std::string archive = Zip("redirected payload");
  const std::string first = "/" + TestName() + ".zip";
  server_.Redirect(first, "/hop");
  server_.Redirect("/hop", "/store/real-name.bin?sig=1");
  server_.Route("/store/real-name.bin", Body(archive));
  // The query is sent to the server but is not part of the archive's file name, and neither is the
  // name at the end of the redirects.
  ProcessProfile p = MakeProfile(first + "?token=t", false);
  // An older, longer archive of the same name is replaced whole.
  test::WriteFile(ArchivePath(TestName() + ".zip"), std::string(100'000, 'o'));

  DownloadResult r = ProcessDownloader::DownloadAndExtractAsync(p, "v1");
  // Only a download error fails the test here; the outcome of unpacking is left open. The message
  // reads *r.Error only after a failure, when Error is set.
  EXPECT_FALSE(r.Error && r.Error->starts_with("HTTP error")) << *r.Error;
  // Compares every byte, so a tail of the older 100,000-byte file would be noticed.
  EXPECT_EQ(archive, test::ReadFile(ArchivePath(TestName() + ".zip")));
  std::vector<std::string> m = Messages();
  // The first two lines are fixed. What follows them depends on the unpacking, so the total is not
  // checked.
  ASSERT_GE(m.size(), 2u);
  EXPECT_EQ(
      "Downloading " + TestName() + " from " + server_.Url(first + "?token=t"),
      m[0]);
  EXPECT_EQ("Download complete for " + TestName() + ", extracting to " +
                dir_.Path("install"),
            m[1]);
  std::vector<test::HttpTestRequest> seen = server_.Requests();
  // The first URL, "/hop" and the final file make three requests, and the user agent has to be
  // sent again on each of them.
  ASSERT_EQ(3u, seen.size());
  for (const test::HttpTestRequest& req : seen) {
    EXPECT_EQ("tovrik/1.0", req.Header("user-agent")) << req.target;
  }
}

TEST_F(DownloadTest, SecondConcurrentDownloadOfOneArchiveFails) {
  // The first download is still streaming a slow body when the second one
  // gets its headers and tries to open the same archive file.
  test::HttpTestResponse slow = Body(Zip(std::string(4000, 'c')));
  slow.piece_bytes = 100;
  slow.piece_delay = milliseconds(100);
  const std::string url_path = "/" + TestName() + ".zip";
  server_.Route(url_path, slow);
  ProcessProfile first = MakeProfile(url_path, true);
  ProcessProfile second = MakeProfile(url_path, true);
  second.Name.Set(TestName() + "-twin");
  second.ZipExtractPath.Set(dir_.Path("twin"));

  auto running = std::async(std::launch::async, [&] {
    return ProcessDownloader::DownloadAndExtractAsync(first, "v1");
  });
  const std::string archive = ArchivePath(TestName() + ".zip");
  for (int i = 0; i < 200 && !fs::exists(platform::PathOf(archive)); ++i) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  ASSERT_TRUE(fs::exists(platform::PathOf(archive)));
  DownloadResult late =
      ProcessDownloader::DownloadAndExtractAsync(second, "v1");
  EXPECT_EQ("Error processing " + TestName() + "-twin: the archive file " +
                archive + " is being written by another download",
            late.Error);
  EXPECT_TRUE(NoResultFields(late));
  DownloadResult early = running.get();
  EXPECT_TRUE(!early.Error ||
              early.Error->find("being written") == std::string::npos)
      << *early.Error;
  // The first download's file is whole: the second never touched it.
  EXPECT_EQ(static_cast<uintmax_t>(slow.body.size()),
            fs::file_size(platform::PathOf(archive)));
}

TEST_F(DownloadTest, PinnedDigestIsCheckedBeforeUnpacking) {
  const std::string archive = Zip("pinned payload");
  Sha256 sha;
  sha.Update(archive);
  const std::string digest = Sha256::ToHex(sha.Finish());
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  const std::string wrong(64, 'a');
  const std::string name = TestName();
  struct Case {
    std::string pin;
    std::string error;  // empty: the pin passes
    bool requested;     // the server saw a request
  };
  const Case kCases[] = {
      {digest, "", true},
      {"  " + upper + "\n", "", true},
      {wrong,
       "Error processing " + name +
           ": the SHA-256 of the downloaded archive is " + digest +
           ", but the profile pins " + wrong,
       true},
      {"not-a-digest",
       "Error processing " + name +
           ": the pinned SHA-256 'not-a-digest' is not 64 hexadecimal digits",
       false},
      {"",
       "Error processing " + name +
           ": the pinned SHA-256 '' is not 64 hexadecimal digits",
       false},
  };
  const std::string url_path = "/" + name + ".zip";
  server_.Route(url_path, Body(archive));
  for (const Case& c : kCases) {
    SCOPED_TRACE("pin=" + c.pin);
    test::RecordingLog log;
    const size_t requests_before = server_.Requests().size();
    fs::remove(platform::PathOf(ArchivePath(name + ".zip")));
    // A flat install whose old content a download would delete first.
    dir_.Write("install/old.txt", "old");
    ProcessProfile p = MakeProfile(url_path, false);
    p.ZipSha256.Set(c.pin);

    DownloadResult r = ProcessDownloader::DownloadAndExtractAsync(p, "v1");
    EXPECT_EQ(c.requested, server_.Requests().size() > requests_before);
    std::vector<std::string> m = log.Messages("ProcessDownloader");
    const bool unpacking =
        std::find(m.begin(), m.end(),
                  "Download complete for " + name + ", extracting to " +
                      dir_.Path("install")) != m.end();
    if (c.error.empty()) {
      EXPECT_TRUE(unpacking);
      EXPECT_TRUE(!r.Error || r.Error->find("SHA-256") == std::string::npos);
    } else {
      EXPECT_EQ(c.error, r.Error);
      EXPECT_TRUE(NoResultFields(r));
      EXPECT_FALSE(unpacking);
      EXPECT_TRUE(fs::exists(platform::PathOf(dir_.Path("install/old.txt"))));
      EXPECT_EQ(c.requested,
                fs::exists(platform::PathOf(ArchivePath(name + ".zip"))));
      EXPECT_EQ("Failed to download and extract " + name, m.back());
    }
  }
}

TEST_F(DownloadTest, NamesThatAreNotPlainNeverFormAFolderOfTheRoot) {
  const std::string root = ServicesRoot();
  // What a flat download or pruning under such a name would destroy: the
  // root's own sub-folders, and the root itself seen from its parent.
  for (const char* v : {"keep1", "keep2", "keep3"}) {
    fs::create_directories(platform::PathOf(root + "/" + v));
  }
  server_.Route("/pkg.zip", Body(Zip("x")));
  for (const std::string name :
       {"", ".", "..", "a/b", "a\\b", "../up", "./."}) {
    SCOPED_TRACE("name=\"" + name + "\"");
    test::RecordingLog log;
    ProcessProfile p;
    p.Name.Set(name);
    p.ZipUrl.Set(server_.Url("/pkg.zip"));
    p.UseVersionedFolders.Set(false);
    p.VersionRetentionCount.Set(1);
    const std::string reason =
        "the profile name '" + name +
        "' is not a plain folder name (empty, \".\", \"..\" or holding a path "
        "separator), so it cannot name a folder in the services root; set "
        "ZipExtractPath for it";

    DownloadResult r = ProcessDownloader::DownloadAndExtractAsync(p, "v1");
    EXPECT_EQ("Error processing " + name + ": " + reason, r.Error);
    EXPECT_TRUE(NoResultFields(r));

    p.UseVersionedFolders.Set(true);
    ProcessDownloader::CleanupOldVersions(p, "");
    std::vector<test::RecordedEntry> entries = log.Records();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("Failed to download and extract " + name, entries[0].message);
    EXPECT_EQ("Error cleaning up old versions for " + name, entries[1].message);
    EXPECT_EQ(reason, entries[1].error);
  }
  EXPECT_TRUE(server_.Requests().empty());
  for (const char* v : {"keep1", "keep2", "keep3"}) {
    EXPECT_TRUE(fs::is_directory(platform::PathOf(root + "/" + v))) << v;
  }
  EXPECT_FALSE(fs::exists(platform::PathOf(root + "/pkg.zip")));
}

TEST_F(DownloadTest, ProgressLinesAtMostOnceASecondAndOnlyWithALength) {
  struct Case {
    const char* what;
    bool send_length;
    milliseconds delay;
    // At most one line a second allows up to three lines for a transfer of about three seconds.
    // The fast transfer ends within its first second and logs none, and without a length there is
    // no percentage to give.
    size_t min_lines, max_lines;
  };
  const Case kCases[] = {
      {"slow with length", true, milliseconds(100), 1, 3},
      {"slow without length", false, milliseconds(100), 0, 0},
      {"fast with length", true, milliseconds(0), 0, 0},
  };
  const std::string name = TestName();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    test::RecordingLog log;
    test::HttpTestResponse body = Body(Zip(std::string(2900, 'p')));
    body.send_length = c.send_length;
    body.piece_bytes = 100;  // about 30 pieces: 3 seconds when slow
    body.piece_delay = c.delay;
    server_.Route("/" + name + ".zip", body);
    ProcessProfile p = MakeProfile("/" + name + ".zip", true);
    (void)ProcessDownloader::DownloadAndExtractAsync(p, "v1");

    std::vector<test::RecordedEntry> progress;
    for (const test::RecordedEntry& e : log.Records()) {
      if (e.message.starts_with("Download progress")) progress.push_back(e);
    }
    EXPECT_GE(progress.size(), c.min_lines);
    EXPECT_LE(progress.size(), c.max_lines);
    // Starts below zero, so a first line of 0% is accepted.
    int last = -1;
    for (size_t i = 0; i < progress.size(); ++i) {
      const std::string prefix = "Download progress for " + name + ": ";
      ASSERT_TRUE(progress[i].message.starts_with(prefix))
          << progress[i].message;
      ASSERT_TRUE(progress[i].message.ends_with("%"));
      // stoi stops at the first character that is not a digit, so "37%" gives 37.
      int percent = std::stoi(progress[i].message.substr(prefix.size()));
      EXPECT_GE(percent, last);
      EXPECT_LE(percent, 100);
      last = percent;
      if (i > 0) {
        // The limit is one second. Ten milliseconds are allowed for the gap between the
        // downloader's own clock reading and the time noted in the log.
        EXPECT_GE(progress[i].time - progress[i - 1].time, milliseconds(990));
      }
    }
  }
}

class RecordingRunner : public platform::CommandRunner {
 public:
  Result<platform::CommandOutput> Run(
      const platform::Command& command) noexcept override {
    commands.push_back(command);
    return answer;
  }
  std::vector<platform::Command> commands;
  Result<platform::CommandOutput> answer = platform::CommandOutput{};
};

TEST_F(DownloadTest, MakeExecutableRunsChmodDirectly) {
  struct Case {
    std::string path;
    Result<platform::CommandOutput> answer;
    std::string operand;
    std::string warning;  // empty: no log line
    std::string attached;
  };
  const platform::CommandOutput kClean{0, "", ""};
  const Case kCases[] = {
      {"/opt/services/web/v1/app", kClean, "/opt/services/web/v1/app", "", ""},
      {"-rf", kClean, "./-rf", "", ""},
      {"my app; rm x", kClean, "my app; rm x", "", ""},
      {"/x/app",
       platform::CommandOutput{1, "", "chmod: cannot access '/x/app'\n"},
       "/x/app",
       "Failed to make /x/app executable: chmod: cannot access '/x/app'\n", ""},
      {"/x/app", Status::Error("spawn chmod: No such file or directory"),
       "/x/app", "Failed to set executable permission for /x/app",
       "spawn chmod: No such file or directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    test::RecordingLog log;
    RecordingRunner runner;
    runner.answer = c.answer;
    platform::ScopedCommandRunner swap(runner);
    ProcessDownloader::MakeExecutableAsync(c.path);
    ASSERT_EQ(1u, runner.commands.size());
    EXPECT_EQ("chmod", runner.commands[0].program);
    EXPECT_EQ((std::vector<std::string>{"+x", c.operand}),
              runner.commands[0].args);
    EXPECT_EQ(platform::StderrMode::kCapture, runner.commands[0].stderr_mode);
    std::vector<test::RecordedEntry> entries = log.Records();
    if (c.warning.empty()) {
      EXPECT_TRUE(entries.empty());
    } else {
      ASSERT_EQ(1u, entries.size());
      EXPECT_EQ(LogLevel::kWarning, entries[0].level);
      EXPECT_EQ(c.warning, entries[0].message);
      EXPECT_EQ(c.attached, entries[0].error);
    }
  }
}

TEST_F(DownloadTest, CleanupOldVersionsFollowsTheProfile) {
  struct Case {
    const char* what;
    bool versioned;
    int32_t retention;
    std::optional<std::string> extract_path;  // relative to the test folder
    std::vector<std::string> left;
  };
  const Case kCases[] = {
      {"retention 2", true, 2, "install", {"v1", "v3"}},
      {"flat", false, 1, "install", {"v1", "v2", "v3"}},
      {"retention 0", true, 0, "install", {"v1", "v2", "v3"}},
      {"retention -1", true, -1, "install", {"v1", "v2", "v3"}},
      {"no base folder", true, 1, "elsewhere", {"v1", "v2", "v3"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(platform::PathOf(dir_.Path("install")));
    for (const char* v : {"v1", "v2", "v3"}) {
      fs::create_directories(
          platform::PathOf(dir_.Path(std::string("install/") + v)));
      std::this_thread::sleep_for(milliseconds(30));
    }
    test::RecordingLog log;
    ProcessProfile p = MakeProfile("/unused.zip", c.versioned);
    p.VersionRetentionCount.Set(c.retention);
    p.ZipExtractPath.Set(dir_.Path(*c.extract_path));
    ProcessDownloader::CleanupOldVersions(p, "v1");
    std::vector<std::string> left;
    for (const auto& e :
         fs::directory_iterator(platform::PathOf(dir_.Path("install")))) {
      left.push_back(e.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(c.left, left);
    EXPECT_EQ(c.left.size() == 3 ? 0u : 1u, log.Records().size());
  }
}

}  // namespace
}  // namespace tovrik
