/*
 * Collects the parts of long texts by upload id and member until take hands them over; at most
 * kMaxPending uploads are held, and the oldest is dropped to make room for a new one.
 */
#include "host/gtk/text_uploads.h"

#include <algorithm>
#include <utility>

namespace host::gtk {

bool TextUploads::add_part(const std::string& upload, const std::string& member, std::size_t index,
                           std::string text) {
  auto found = uploads_.find(upload);
  if (found == uploads_.end()) {
    // An unknown upload can only be started by part 0; any later part alone is refused.
    if (index != 0) return false;
    if (order_.size() >= kMaxPending) {
      uploads_.erase(order_.front());
      order_.pop_front();
    }
    found = uploads_.emplace(upload, Upload{}).first;
    order_.push_back(upload);
  }
  Upload& pending = found->second;
  std::size_t& next = pending.parts[member];
  // A skipped or repeated index discards the whole upload: parts 0 then 2 return false at 2 and
  // keep nothing.
  if (index != next) {
    take(upload);
    return false;
  }
  ++next;
  std::string& whole = pending.texts[member];
  // The first part is moved in rather than copied.
  if (whole.empty()) {
    whole = std::move(text);
  } else {
    whole += text;
  }
  return true;
}

std::optional<TextUploads::Upload> TextUploads::take(const std::string& upload) {
  auto found = uploads_.find(upload);
  if (found == uploads_.end()) return std::nullopt;
  Upload taken = std::move(found->second);
  uploads_.erase(found);
  order_.erase(std::find(order_.begin(), order_.end(), upload));
  return taken;
}

}  // namespace host::gtk
