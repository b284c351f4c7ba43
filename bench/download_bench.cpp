// Times one package download through the downloader's own client and
// archive file, or (with --full) one whole ProcessDownloader download and
// unpack, and reports the peak resident set size of the process. Driven by
// bench/download.sh, which runs curl on the same URL for the reference.
//
//   download_bench URL ARCHIVE_PATH
//   download_bench --full URL EXTRACT_FOLDER   (SERVICES_DOWNLOAD_PATH set)

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "config/logger_helper.h"
#include "config/process_profile.h"
#include "package/archive_file.h"
#include "package/http_download.h"
#include "supervision/process_downloader.h"

namespace {

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // kilobytes on Linux
}

int DownloadOnly(const std::string& url, const std::string& archive) {
  tovrik::ArchiveFile file(archive, "bench",
                           tovrik::LoggerHelper::GetLogger("ProcessDownloader"),
                           false);
  const auto start = std::chrono::steady_clock::now();
  tovrik::HttpDownload::GetResult got = tovrik::HttpDownload::Get(url, file);
  const tovrik::Status closed = file.Close();
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - start;
  if (got.failure != tovrik::HttpDownload::Failure::kNone || !closed.ok()) {
    std::fprintf(stderr, "download failed: %s%s\n", got.error.c_str(),
                 closed.error().c_str());
    return 1;
  }
  std::printf("seconds %.3f\npeak_rss_kb %ld\n", took.count(), PeakRssKb());
  return 0;
}

int DownloadAndUnpack(const std::string& url, const std::string& folder) {
  tovrik::ProcessProfile profile;
  profile.Name.Set("bench");
  profile.ZipUrl.Set(url);
  profile.ZipExtractPath.Set(folder);
  profile.UseVersionedFolders.Set(false);
  const auto start = std::chrono::steady_clock::now();
  tovrik::DownloadResult result =
      tovrik::ProcessDownloader::DownloadAndExtractAsync(profile, "bench");
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - start;
  std::printf("seconds %.3f\npeak_rss_kb %ld\nsuccess %s\n", took.count(),
              PeakRssKb(), result.Success ? "yes" : "no");
  if (!result.Success) std::printf("error %s\n", result.Error->c_str());
  return result.Success ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--full") {
    return DownloadAndUnpack(argv[2], argv[3]);
  }
  if (argc == 3) return DownloadOnly(argv[1], argv[2]);
  std::fprintf(stderr,
               "usage: download_bench URL ARCHIVE | --full URL FOLDER\n");
  return 2;
}
