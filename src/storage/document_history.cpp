/*
 * Keeps the recent-documents list and the last opened path as two private files in the application
 * folder. The writers create the folder, check the file with private_file_in_folder, then replace
 * it with write_file_atomically at mode 0600. The readers only resolve the folder, so reading
 * never creates it, and they treat an absent file as empty history. Each failure gets a prefix
 * naming the operation.
 */
#include "storage/document_history.h"

#include <algorithm>

#include "common/utf8.h"
#include "storage/app_folder.h"
#include "storage/atomic_file.h"
#include "storage/folders.h"
#include "storage/text_file.h"

namespace jottique {
namespace {

// The list as add_recent_file starts from: anything unreadable or malformed
// counts as empty, without a report.
RecentFileList read_recent_leniently(const std::string& file) {
  // A read error and a parse error both become an empty list, so the next add overwrites a damaged
  // file instead of failing.
  auto text = read_text_file(file);
  auto list = parse_recent_files(text ? text.value() : std::string());
  return list ? std::move(list).value() : RecentFileList();
}

}  // namespace

Outcome<void> add_recent_file(std::string_view identifier, const std::string& path) {
  if (holds_nul(path)) return fail("Failed to save recent files: " + std::string(kNulInPath));
  // Errors of ensure_config_dir already carry their own prefix and pass through unchanged.
  OUTCOME_TRY(folder, ensure_config_dir(identifier));
  auto private_file = private_file_in_folder(folder, kRecentFilesName);
  if (!private_file) return fail("Failed to save recent files: " + private_file.error());
  const std::string& file = private_file.value();

  RecentFileList list = read_recent_leniently(file);
  // Removing before inserting keeps each path once: [a, b, c] plus b gives [a, c], then [b, a, c].
  remove_recent_duplicates(list, path);
  list.insert(list.begin(), path);
  // With ten entries stored, adding a new path drops the oldest one, the eleventh.
  if (list.size() > kMaxRecentFiles) list.resize(kMaxRecentFiles);

  auto text = format_recent_files(list);
  if (!text) return fail("Failed to serialize recent files: " + text.error());
  auto written = write_file_atomically(file, text.value(), kPrivateFileMode);
  if (!written) return fail("Failed to save recent files: " + written.error());
  return {};
}

Outcome<RecentFileList> get_recent_files(std::string_view identifier) {
  OUTCOME_TRY(folder, resolve_config_dir(identifier));
  auto private_file = private_file_in_folder(folder, kRecentFilesName);
  if (!private_file) return fail("Failed to read recent files: " + private_file.error());
  const std::string& file = private_file.value();
  // Unlike add_recent_file, a file that exists but is unreadable or malformed is reported here.
  if (!path_exists(file)) return RecentFileList();

  auto text = read_text_file(file);
  if (!text) return fail("Failed to read recent files: " + text.error());
  auto list = parse_recent_files(text.value());
  if (!list) return fail("Failed to parse recent files: " + list.error());
  // Paths that no longer exist are only left out of the result; the stored file keeps them.
  return keep_existing_paths(list.value());
}

Outcome<std::optional<std::string>> get_last_opened_file(std::string_view identifier) {
  OUTCOME_TRY(folder, resolve_config_dir(identifier));
  auto private_file = private_file_in_folder(folder, kLastOpenedName);
  if (!private_file) return fail("Failed to read last opened: " + private_file.error());
  const std::string& file = private_file.value();
  if (!path_exists(file)) return std::optional<std::string>();

  auto text = read_text_file(file);
  if (!text) return fail("Failed to read last opened: " + text.error());
  // The path is trimmed on read, although the save stores its bytes unchanged.
  const std::string path(trim_unicode_whitespace(text.value()));
  if (path.empty() || !path_exists(path)) return std::optional<std::string>();
  return std::optional<std::string>(path);
}

Outcome<void> save_last_opened_file(std::string_view identifier, const std::string& path) {
  if (holds_nul(path)) return fail("Failed to save last opened: " + std::string(kNulInPath));
  OUTCOME_TRY(folder, ensure_config_dir(identifier));
  auto file = private_file_in_folder(folder, kLastOpenedName);
  if (!file) return fail("Failed to save last opened: " + file.error());
  auto written = write_file_atomically(file.value(), path, kPrivateFileMode);
  if (!written) return fail("Failed to save last opened: " + written.error());
  return {};
}

void remove_recent_duplicates(RecentFileList& list, const std::string& path) {
  std::erase(list, path);
}

RecentFileList keep_existing_paths(const RecentFileList& list) {
  RecentFileList existing;
  std::copy_if(list.begin(), list.end(), std::back_inserter(existing), path_exists);
  return existing;
}

}  // namespace jottique
