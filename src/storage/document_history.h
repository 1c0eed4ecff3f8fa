#pragma once
// The history of documents in the application folder: the recent list
// ("recent_files.json", at most ten paths, most recent first) and the last
// opened document ("last_opened.txt"), in the application folder of the
// program `identifier` names. Both files are written mode 0600. The
// writers refuse a path holding a NUL; a stored one names no existing file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"

namespace jottique {

inline constexpr const char* kRecentFilesName = "recent_files.json";
inline constexpr const char* kLastOpenedName = "last_opened.txt";
inline constexpr std::size_t kMaxRecentFiles = 10;

// The recent paths, most recent first.
using RecentFileList = std::vector<std::string>;

// Moves path to the front of the list (creating the folder and the file as
// needed); an unreadable or malformed list is silently started afresh.
Outcome<void> add_recent_file(std::string_view identifier, const std::string& path);

// The stored paths that exist now, in stored order. The file is not changed.
Outcome<RecentFileList> get_recent_files(std::string_view identifier);

// The stored path, trimmed, when it exists now.
Outcome<std::optional<std::string>> get_last_opened_file(std::string_view identifier);

// Stores path's bytes as they are (no trimming, no line end).
Outcome<void> save_last_opened_file(std::string_view identifier, const std::string& path);

// Removes, in place, every entry byte-equal to path; the rest keep their order.
void remove_recent_duplicates(RecentFileList& list, const std::string& path);

// The entries whose path exists now, in their order.
RecentFileList keep_existing_paths(const RecentFileList& list);

// The file form: two-space indentation, LF line ends, no final line end,
// non-ASCII characters as raw UTF-8. The error is the JSON writer's message
// for text that is not valid UTF-8.
Outcome<std::string> format_recent_files(const RecentFileList& list);

// Reads a JSON array of strings; the error is the reader's message with the
// line and column where it went wrong.
Outcome<RecentFileList> parse_recent_files(const std::string& text);

}  // namespace jottique
