#pragma once
// Long texts the page sends ahead of a call, in chunks: the engine carries a
// message of many megabytes several times slower than the same text in
// chunks of about a megabyte. The call that follows names the chunks' call
// id; its texts then become members of the call's arguments.

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace host::gtk {

class TextChunks {
 public:
  using Texts = std::map<std::string, std::string>;        // argument name -> text
  using ChunkCounts = std::map<std::string, std::size_t>;  // argument name -> chunks received

  struct Arrived {
    Texts texts;
    ChunkCounts chunks;
  };

  // Appends chunk `index` of the text for `member` of call `call`; false (and
  // the call's chunks dropped) when the chunk does not come next.
  // `total_units`, which the first chunk may carry, is the whole text's
  // length in UTF-16 units: room for all of it is reserved at once, so the
  // text is never moved while it grows (0: unknown, the text grows as it
  // comes).
  bool add(const std::string& call, const std::string& member, std::size_t index, std::string_view text,
           std::size_t total_units = 0);

  // The texts that arrived for `call`, which are forgotten; nullopt for an
  // unknown call.
  std::optional<Arrived> take(const std::string& call);

 private:
  // Chunks whose call never came (a page reloaded half-way) are dropped once
  // this many newer calls have chunks pending.
  static constexpr std::size_t kMaxPending = 8;

  std::map<std::string, Arrived> pending_;
  std::deque<std::string> order_;  // oldest first
};

}  // namespace host::gtk
