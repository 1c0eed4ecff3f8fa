#pragma once
// Long texts the page sends ahead of a call, in chunks: the engine carries a
// message of many megabytes several times slower than the same text in
// chunks of about a megabyte. The call that follows names the chunks' call
// id; its texts then become members of the call's arguments.
//
// A document is saved whole after every change, but a change touches one
// chunk of it. So the chunks of the last call are kept, each under the name
// the page gave it, and the next call names the unchanged ones instead of
// sending them again. The text of a large answer (the document just opened)
// is kept too, until the page names the ranges of it that are its first
// save's chunks.
//
// What is kept is let go once no call can name it: when the page is loaded
// again or its process ends (release), when another document is opened
// (release_kept), and when nothing has been sent or taken for a while
// (release_unused): chunks whose call never came, or a document no longer
// saved.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::gtk {

class TextChunks {
 public:
  using Clock = std::chrono::steady_clock;
  using Texts = std::map<std::string, std::string>;        // argument name -> text
  using ChunkCounts = std::map<std::string, std::size_t>;  // argument name -> chunks received

  // What is kept goes once unused this long: a save after a pause longer
  // than that sends its text whole once.
  static constexpr std::chrono::minutes kUnusedFor{5};

  explicit TextChunks(std::function<Clock::time_point()> now = Clock::now) : now_(std::move(now)) {}

  struct Arrived {
    Texts texts;
    ChunkCounts chunks;
  };

  // Part [start, end) of an answer, in UTF-16 units, to be kept under `name`.
  struct Range {
    std::string name;
    std::size_t start = 0;
    std::size_t end = 0;
  };

  // Appends chunk `index` of the text for `member` of call `call`; false (and
  // the call's chunks dropped) when the chunk does not come next.
  // `total_units`, which the first chunk may carry, is the whole text's
  // length in UTF-16 units: room for all of it is reserved at once, so the
  // text is never moved while it grows (0: unknown, the text grows as it
  // comes). A chunk with a `keep_as` name is kept under it (taken over, not
  // copied) once its call is taken.
  bool add(const std::string& call, const std::string& member, std::size_t index, std::string text,
           std::size_t total_units = 0, const std::string& keep_as = {});

  // As add, the chunk being the texts kept under the names `kept`, in order
  // (and kept again under those names); false, the call's chunks dropped,
  // where one is not kept.
  bool add_kept(const std::string& call, const std::string& member, std::size_t index,
                const std::vector<std::string>& kept, std::size_t total_units = 0);

  // The texts that arrived for `call`, which are forgotten; nullopt for an
  // unknown call. The chunks it kept replace those kept before, and a kept
  // answer is let go.
  std::optional<Arrived> take(const std::string& call);

  // Keeps `text`, valid UTF-8, under `name` in place of any answer kept before.
  void keep_answer(std::string name, std::string text);

  // Makes `ranges` of the answer kept under `name` the kept chunks, in place
  // of those kept before; the answer is let go either way. False (nothing
  // kept then) where no answer is kept under `name` or a range does not lie
  // within it on whole characters.
  bool keep_answer_ranges(const std::string& name, const std::vector<Range>& ranges);

  // Lets go of everything: chunks pending, kept chunks, a kept answer.
  void release();

  // Lets go of the kept chunks and the kept answer; chunks of a call on its
  // way stay.
  void release_kept();

  // release() once nothing was added, taken or kept for kUnusedFor.
  void release_unused();

  // Whether anything is held.
  bool holds_texts() const { return !pending_.empty() || !kept_.empty() || answer_ != nullptr; }

 private:
  // A kept text: part of a string shared with the other parts of it.
  struct Kept {
    std::shared_ptr<const std::string> base;
    std::size_t offset = 0;
    std::size_t size = 0;
    std::string_view text() const { return std::string_view(*base).substr(offset, size); }
  };
  using KeptTexts = std::map<std::string, Kept>;

  struct Pending {
    Arrived arrived;
    KeptTexts kept;
  };

  // Where the chunk goes in its call; nullptr (the call's chunks dropped)
  // when it does not come next.
  std::string* next_text(const std::string& call, const std::string& member, std::size_t index,
                         std::size_t total_units, Pending*& pending);
  void drop(const std::string& call);

  // Chunks whose call never came (a page reloaded half-way) are dropped once
  // this many newer calls have chunks pending.
  static constexpr std::size_t kMaxPending = 8;

  std::function<Clock::time_point()> now_;
  Clock::time_point last_used_{};
  std::map<std::string, Pending> pending_;
  std::deque<std::string> order_;  // oldest first
  KeptTexts kept_;
  std::string answer_name_;
  std::shared_ptr<const std::string> answer_;
};

}  // namespace host::gtk
