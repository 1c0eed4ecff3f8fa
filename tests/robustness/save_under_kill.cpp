// Crash safety of document saving: a child process saves a large document
// over and over through the real storage code and is killed with SIGKILL at
// random moments. After every kill the document, as the program next opens
// it, must hold, byte for byte, either the last text whose save completed or
// the one being saved, and the next save must succeed.
//
// Usage: save_under_kill [--route rename|in-place] [--kills N] [--seed S]
//                        [--max-stale-temps M]
//   --route: how the saves replace the document. "rename" (the default):
//   a new file renamed over it. "in-place": the document has a second hard
//   link, so it is written in place after a safety copy; a kill may leave it
//   cut on disk, and opening it must put the old text back first.
//   --max-stale-temps: fail when more than M leftover files are found next
//   to the document or in the writer's state folder at the end (-1, the
//   default: only count and print them).

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "storage/atomic_file_testing.h"
#include "storage/document_files.h"

namespace {

constexpr std::size_t kVersions = 4;

struct Options {
  bool in_place = false;
  int kills = 200;
  unsigned seed = 20261213;
  long max_stale_temps = -1;
};

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "FAIL: %s\n", message.c_str());
  std::exit(1);
}

// A note document of about a megabyte; every version differs in length and
// all through, so a torn or truncated file matches none of them.
std::string make_document(std::size_t version, std::size_t notes) {
  std::ostringstream out;
  out << "{\n  \"version\": \"1.0\",\n  \"sections\": [";
  for (std::size_t i = 0; i < notes; ++i) {
    out << (i ? "," : "") << "\n    {\n      \"id\": \"v" << version << "n" << i << "\",\n"
        << "      \"title\": \"Note " << i << " of version " << version << "\",\n"
        << "      \"content\": \"## Heading " << i << "\\n\\nSome text for version " << version
        << " with a #tag/v" << version << " and a list:\\n- one\\n- two\\n\\n```\\ncode " << i << "\\n```\",\n"
        << "      \"tags\": [\"#tag/v" << version << "\"],\n"
        << "      \"timestamp\": \"05.03.2026 - 14:07\"\n    }";
  }
  for (std::size_t pad = 0; pad < version * 977; ++pad) out << ' ';
  out << "\n  ]\n}";
  return out.str();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) die("cannot list " + folder);
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

void remove_folder(const std::string& folder) {
  for (const auto& name : folder_entries(folder)) ::unlink((folder + "/" + name).c_str());
  ::rmdir(folder.c_str());
}

// The child: saves version 1, 2, 3, 0, 1, ... for ever, reporting on the
// pipe "s<v>" before a save starts and "d<v>" after it returned, so the
// parent knows which texts the file may hold when the kill lands.
[[noreturn]] void save_forever(const std::string& path, const std::vector<std::string>& texts,
                               std::size_t first, int report, bool in_place) {
  if (in_place) {
    // Written as a slow disk takes it, 64 KiB a millisecond, so that a fair
    // share of the kills lands inside the write itself, where the file is
    // cut, and not only around it (the safety copy, the flushes).
    jottique::testing::set_atomic_write_call([](int fd, const void* data, std::size_t size) -> ssize_t {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return ::write(fd, data, std::min<std::size_t>(size, 65536));
    });
  }
  for (std::size_t i = first;; ++i) {
    const std::size_t version = i % kVersions;
    char note[2] = {'s', static_cast<char>('0' + version)};
    if (::write(report, note, 2) != 2) std::_Exit(3);
    auto saved = jottique::save_document(path, texts[version]);
    if (!saved) {
      std::fprintf(stderr, "child: save failed: %s\n", saved.error().c_str());
      std::_Exit(2);
    }
    note[0] = 'd';
    if (::write(report, note, 2) != 2) std::_Exit(3);
  }
}

// Everything the child reported before it died, as pairs.
std::string drain(int fd) {
  std::string all;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      all.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EOF: the child is dead and its end closed
  }
  return all;
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--route") {
      const std::string route = argv[i + 1];
      if (route != "rename" && route != "in-place") die("unknown route " + route);
      options.in_place = route == "in-place";
    } else if (name == "--kills") options.kills = std::atoi(argv[i + 1]);
    else if (name == "--seed") options.seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    else if (name == "--max-stale-temps") options.max_stale_temps = std::atol(argv[i + 1]);
    else die("unknown option " + name);
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  std::mt19937 random(options.seed);

  std::vector<std::string> texts;
  for (std::size_t v = 0; v < kVersions; ++v) texts.push_back(make_document(v, 4000 + v * 300));
  std::printf("document sizes: %zu to %zu bytes, %d kills, seed %u, route %s\n", texts.front().size(),
              texts.back().size(), options.kills, options.seed, options.in_place ? "in-place" : "rename");

  const char* tmp = std::getenv("TMPDIR");
  std::string folder_template = std::string(tmp && *tmp ? tmp : "/tmp") + "/jottique-kill-XXXXXX";
  if (::mkdtemp(folder_template.data()) == nullptr) die("mkdtemp failed");
  const std::string folder = folder_template;
  // A nested path, so the save also creates its folders the first time.
  const std::string path = folder + "/notes/doc.json";
  const std::string document_folder = folder + "/notes";
  const std::string other_name = document_folder + "/same-document.json";
  // The writer's safety copies and records, kept apart from any real ones.
  const std::string state_home = folder + "/state";
  const std::string state_folder = state_home + "/com.torvek.jottique";
  ::setenv("XDG_STATE_HOME", state_home.c_str(), 1);

  if (!jottique::save_document(path, texts[0])) die("first save failed");
  if (options.in_place && ::link(path.c_str(), other_name.c_str()) != 0) die("cannot link the document");
  struct stat first_status {};
  ::stat(path.c_str(), &first_status);

  // How long one save takes here, to spread the kills over whole saves.
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    if (!jottique::save_document(path, texts[i % kVersions])) die("timing save failed");
  }
  const auto one_save = (std::chrono::steady_clock::now() - started) / 3;
  const long save_us = std::max<long>(
      200, static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(one_save).count()));
  std::printf("one save takes about %ld us\n", save_us);
  if (!jottique::save_document(path, texts[0])) die("reset save failed");

  std::size_t current = 0;  // the version the file holds now
  int mid_save_kills = 0;
  std::size_t old_seen = 0, new_seen = 0, cut_seen = 0;
  std::uniform_int_distribution<long> delay_us(0, save_us * 3);

  for (int kill = 0; kill < options.kills; ++kill) {
    int report[2];
    if (::pipe(report) != 0) die("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) die("fork failed");
    if (child == 0) {
      ::close(report[0]);
      save_forever(path, texts, current + 1, report[1], options.in_place);
    }
    ::close(report[1]);

    // Wait for the first "s" so the kill lands inside the save loop, not in
    // the start of the process.
    char first[2];
    if (::read(report[0], first, 2) != 2) die("child did not start");
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
      die("child ended on its own (status " + std::to_string(status) + "): a save failed");
    }
    const std::string notes = std::string(first, 2) + drain(report[0]);
    ::close(report[0]);

    // Replay the child's reports: `done` is the last completed version,
    // `pending` the one in flight when it died (if any).
    std::size_t done = current;
    int pending = -1;
    for (std::size_t i = 0; i + 1 < notes.size(); i += 2) {
      const std::size_t version = static_cast<std::size_t>(notes[i + 1] - '0');
      if (notes[i] == 's') pending = static_cast<int>(version);
      else { done = version; pending = -1; }
    }

    // What the program sees when it next opens the document: on the in-place
    // route that is after a copy left by the kill has been put back.
    std::string now = read_file(path);
    if (options.in_place) {
      if (now != texts[done] && (pending < 0 || now != texts[static_cast<std::size_t>(pending)])) ++cut_seen;
      auto opened = jottique::open_document(path);
      if (!opened) die("kill " + std::to_string(kill) + ": the document cannot be opened: " + opened.error());
      now = opened.value();
      if (read_file(path) != now || read_file(other_name) != now) {
        die("kill " + std::to_string(kill) + ": the file on disk differs from what was opened");
      }
    }
    if (now == texts[done]) {
      current = done;
      ++old_seen;
    } else if (pending >= 0 && now == texts[static_cast<std::size_t>(pending)]) {
      current = static_cast<std::size_t>(pending);
      ++new_seen;
    } else {
      die("kill " + std::to_string(kill) + ": the document is neither the old nor the new text (" +
          std::to_string(now.size()) + " bytes; old " + std::to_string(texts[done].size()) + ")");
    }
    if (pending >= 0) ++mid_save_kills;

    // The next save after a kill must go through, whatever was left behind.
    const std::size_t next = (current + 1) % kVersions;
    auto saved = jottique::save_document(path, texts[next]);
    if (!saved) die("kill " + std::to_string(kill) + ": the next save failed: " + saved.error());
    if (read_file(path) != texts[next]) die("kill " + std::to_string(kill) + ": the next save wrote other text");
    current = next;
  }

  struct stat last_status {};
  ::stat(path.c_str(), &last_status);
  if (options.in_place && last_status.st_ino != first_status.st_ino) {
    die("the document was replaced, not written in place");
  }
  if (options.in_place && read_file(other_name) != texts[current]) die("the document's other name holds other text");

  std::vector<std::string> stale;
  for (const auto& name : folder_entries(document_folder)) {
    if (name != "doc.json" && name != "same-document.json") stale.push_back(name);
  }
  for (const auto& name : folder_entries(state_folder)) stale.push_back("state/" + name);
  std::printf("%d kills, %d of them during a save; the document opened with the old text %zu times, the new text %zu"
              " times\n",
              options.kills, mid_save_kills, old_seen, new_seen);
  if (options.in_place) std::printf("the kill had left the file cut on disk %zu times; each was put back\n", cut_seen);
  std::printf("leftover files next to the document or in the state folder after all kills: %zu", stale.size());
  if (!stale.empty()) std::printf(" (e.g. %s): killed saves leave files behind", stale.front().c_str());
  std::printf("\n");

  remove_folder(document_folder);
  remove_folder(state_folder);
  ::rmdir(state_home.c_str());
  remove_folder(folder);

  if (mid_save_kills < options.kills / 2) die("too few kills landed during a save to prove anything");
  if (options.in_place && cut_seen == 0) die("no kill landed inside an in-place write to prove anything");
  if (options.max_stale_temps >= 0 && static_cast<long>(stale.size()) > options.max_stale_temps) {
    die(std::to_string(stale.size()) + " temporary files were left behind by killed saves");
  }
  std::printf("PASS\n");
  return 0;
}
