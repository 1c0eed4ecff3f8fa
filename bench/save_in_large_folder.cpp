// How long saving a document takes in a folder of many other files, against
// the same save in a folder of its own: a save must not get slower with the
// number of files beside the document.
//
// Usage: bench_save_in_large_folder [files] [saves]   (default 200000 and 40)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "storage/document_files.h"

namespace {

// Median milliseconds of `saves` saves of a 100 KB document into folder.
double median_save_ms(const std::string& folder, int saves) {
  const std::string path = folder + "/doc.json";
  std::vector<double> times;
  for (int i = 0; i < saves; ++i) {
    const std::string content(100000 + i, static_cast<char>('a' + i % 26));
    const auto started = std::chrono::steady_clock::now();
    auto saved = jottique::save_document(path, content);
    const auto took = std::chrono::steady_clock::now() - started;
    if (!saved) {
      std::fprintf(stderr, "save failed: %s\n", saved.error().c_str());
      std::exit(1);
    }
    times.push_back(std::chrono::duration<double, std::milli>(took).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const long files = argc > 1 ? std::atol(argv[1]) : 200000;
  const int saves = argc > 2 ? std::atoi(argv[2]) : 40;
  const char* tmp = std::getenv("TMPDIR");
  std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/jottique-bench-XXXXXX";
  if (::mkdtemp(root.data()) == nullptr) return 1;
  // The writer's state folder, apart from the user's.
  ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
  const std::string alone = root + "/alone";
  const std::string crowded = root + "/crowded";
  std::filesystem::create_directories(alone);
  std::filesystem::create_directories(crowded);
  for (long i = 0; i < files; ++i) {
    const std::string name = crowded + "/note-" + std::to_string(i) + ".md";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }

  const double alone_ms = median_save_ms(alone, saves);
  const double crowded_ms = median_save_ms(crowded, saves);
  std::printf("save of a 100 KB document, median of %d: %.2f ms alone, %.2f ms beside %ld files (%.2fx)\n", saves,
              alone_ms, crowded_ms, files, crowded_ms / alone_ms);
  std::filesystem::remove_all(root);
  return 0;
}
