// Extracts one archive into one folder with Zip::ExtractArchive and prints
// the wall time, for bench/zip_extract.sh to compare against unzip.
//   zip_extract_bench <archive> <folder>

#include <chrono>
#include <cstdio>

#include "package/zip_archive.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <archive> <folder>\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  uint64_t files = 0;
  const tovrik::Status result =
      tovrik::Zip::ExtractArchive(argv[1], argv[2], &files);
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - start;
  if (!result.ok()) {
    std::fprintf(stderr, "extraction failed: %s\n", result.error().c_str());
    return 1;
  }
  std::printf("%.3f\n", took.count());
  std::fprintf(stderr, "%llu files in %.3f s\n",
               static_cast<unsigned long long>(files), took.count());
  return 0;
}
