#include "storage/document_files.h"

#include "storage/atomic_file.h"
#include "storage/folders.h"
#include "storage/text_file.h"

namespace jottique {

Outcome<std::string> open_document(const std::string& path) {
  if (holds_nul(path)) return fail("Failed to read file: " + std::string(kNulInPath));
  auto text = read_text_file(path);
  if (!text) return fail("Failed to read file: " + text.error());
  return text;
}

Outcome<void> save_document(const std::string& path, const std::string& content) {
  if (holds_nul(path)) return fail("Failed to write file: " + std::string(kNulInPath));
  const std::string parent = parent_folder(path);
  if (!parent.empty()) {
    auto created = create_folder_tree(parent);
    if (!created) return fail("Failed to create directory: " + created.error());
  }
  auto written = write_file_atomically(path, content);
  if (!written) return fail("Failed to write file: " + written.error());
  return {};
}

}  // namespace jottique
