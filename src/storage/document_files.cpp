#include "storage/document_files.h"

#include <future>
#include <sys/stat.h>

#include "storage/atomic_file.h"
#include "storage/file_states.h"
#include "storage/folders.h"
#include "storage/safety_copy.h"
#include "storage/text_file.h"

namespace jottique {
namespace {

// From this size on, the digest of a saved text is made on a thread of its
// own while the file is written and flushed.
constexpr std::size_t kDigestBesideWriteFrom = std::size_t{1} << 20;

// False when the file at path holds bytes this run did not read or write
// there last. A save of ours killed half-way is put back first: its cut text
// is no other program's change.
bool holds_our_version(const std::string& path) {
  const std::optional<FileState> last = FileStates::of_this_run().last(path);
  if (!last) return true;
  [[maybe_unused]] auto put_back = put_back_interrupted_save(path);
  return compare_with_file(*last, path) != FileComparison::changed;
}

}  // namespace

Outcome<std::string> open_document(const std::string& path) {
  if (holds_nul(path)) return fail("Failed to read file: " + std::string(kNulInPath));
  // Looked at before the read: a change made while it reads then shows at
  // the next save as a status of its own, and that save compares the bytes.
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) before = {};
  auto text = read_text_file(path);
  if (!text) return fail("Failed to read file: " + text.error());
  FileStates::of_this_run().remember(path, file_state(before, digest_of(text.value()), text.value().size()));
  return text;
}

Outcome<void> save_document(const std::string& path, const std::string& content, Replacing replacing) {
  if (holds_nul(path)) return fail("Failed to write file: " + std::string(kNulInPath));
  // A document no open would take again.
  if (content.size() > static_cast<std::size_t>(kMaxReadableFileSize)) {
    return fail("Failed to write file: the document is larger than " + std::to_string(kMaxReadableFileSize >> 20) +
                " MiB, more than the program opens. The file was not changed.");
  }
  const std::string parent = parent_folder(path);
  if (!parent.empty()) {
    auto created = create_folder_tree(parent);
    if (!created) return fail("Failed to create directory: " + created.error());
  }
  if (replacing == Replacing::our_version_only && !holds_our_version(path)) {
    return fail("Failed to write file: " + std::string(kChangedByAnotherProgram));
  }

  std::future<Digest> digest =
      std::async(content.size() >= kDigestBesideWriteFrom ? std::launch::async | std::launch::deferred
                                                          : std::launch::deferred,
                 [&content] { return digest_of(content); });
  struct stat written {};
  auto saved = write_file_atomically(path, content, 0644, &written);
  if (saved) {
    FileStates::of_this_run().remember(path, file_state(written, digest.get(), content.size()));
    return {};
  }
  // Where only a step after the write failed (removing the safety copy), the
  // file holds our text, which the next save must not take for another's.
  struct stat now {};
  if (::stat(path.c_str(), &now) == 0 && static_cast<std::size_t>(now.st_size) == content.size()) {
    const std::optional<FileState> state = read_file_state(path);
    if (state && state->digest == digest.get()) FileStates::of_this_run().remember(path, *state);
  }
  return fail("Failed to write file: " + saved.error());
}

}  // namespace jottique
