#pragma once
// Long texts the page sends ahead of a call, in parts: the engine carries a
// message of many megabytes several times slower than the same text in
// parts of about a megabyte. The call that follows names the upload; its
// texts then become members of the call's arguments.

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace host::gtk {

class TextUploads {
 public:
  using Texts = std::map<std::string, std::string>;        // argument name -> text
  using PartCounts = std::map<std::string, std::size_t>;  // argument name -> parts received

  struct Upload {
    Texts texts;
    PartCounts parts;
  };

  // Appends part `index` of the text for `member`; false (and the upload
  // dropped) when the part does not come next. `total_units`, which the
  // first part may carry, is the whole text's length in UTF-16 units: room
  // for all of it is reserved at once, so the text is never moved while it
  // grows (0: unknown, the text grows as it comes).
  bool add_part(const std::string& upload, const std::string& member, std::size_t index, std::string_view text,
                std::size_t total_units = 0);

  // The upload, which is forgotten; nullopt for an unknown one.
  std::optional<Upload> take(const std::string& upload);

 private:

  // Uploads whose call never came (a page reloaded half-way) are dropped
  // once this many newer ones are pending.
  static constexpr std::size_t kMaxPending = 8;

  std::map<std::string, Upload> uploads_;
  std::deque<std::string> order_;  // oldest first
};

}  // namespace host::gtk
