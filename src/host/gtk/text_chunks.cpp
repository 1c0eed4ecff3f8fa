#include "host/gtk/text_chunks.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

#include <sys/mman.h>

#include "common/utf8.h"

namespace host::gtk {
namespace {

// A UTF-16 unit becomes at most 3 bytes of UTF-8 (a surrogate pair, two
// units, becomes 4).
constexpr std::size_t kMaxBytesPerUnit = 3;
// Beyond this a length is no text the page could hold; it is not reserved.
constexpr std::size_t kMaxReservedUnits = std::size_t{1} << 30;

constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

// Filling fresh memory costs a page fault per 4 KiB page, which adds up to
// tens of milliseconds for a text of several megabytes; in 2 MiB pages it
// takes a few faults. Only advice: where the system gives no large pages the
// text is the same.
void advise_large_pages(std::string& text) {
  const auto start = reinterpret_cast<std::uintptr_t>(text.data());
  const std::uintptr_t begin = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (start + text.capacity()) & ~(kLargePage - 1);
  if (begin < end) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Reserves room for the whole text. Most of it stays untouched address
// space (only the bytes written get memory) and is given back with the text.
void reserve_for(std::string& text, std::size_t total_units) {
  if (total_units == 0 || total_units > kMaxReservedUnits) return;
  try {
    text.reserve(total_units * kMaxBytesPerUnit);
  } catch (const std::bad_alloc&) {
    return;  // the text then grows as it comes
  } catch (const std::length_error&) {
    return;
  }
  advise_large_pages(text);
}

}  // namespace

std::string* TextChunks::next_text(const std::string& call, const std::string& member, std::size_t index,
                                   std::size_t total_units, Pending*& pending) {
  last_used_ = now_();
  auto found = pending_.find(call);
  if (found == pending_.end()) {
    if (index != 0) return nullptr;
    if (order_.size() >= kMaxPending) {
      pending_.erase(order_.front());
      order_.pop_front();
    }
    found = pending_.emplace(call, Pending{}).first;
    order_.push_back(call);
  }
  pending = &found->second;
  std::size_t& next = pending->arrived.chunks[member];
  if (index != next) {
    drop(call);
    return nullptr;
  }
  ++next;
  std::string& whole = pending->arrived.texts[member];
  if (index == 0) reserve_for(whole, total_units);
  return &whole;
}

bool TextChunks::add(const std::string& call, const std::string& member, std::size_t index, std::string text,
                     std::size_t total_units, const std::string& keep_as) {
  Pending* pending = nullptr;
  std::string* whole = next_text(call, member, index, total_units, pending);
  if (whole == nullptr) return false;
  whole->append(text);
  if (!keep_as.empty()) {
    const std::size_t size = text.size();
    pending->kept[keep_as] = Kept{std::make_shared<const std::string>(std::move(text)), 0, size};
  }
  return true;
}

bool TextChunks::add_kept(const std::string& call, const std::string& member, std::size_t index,
                          const std::vector<std::string>& kept, std::size_t total_units) {
  std::vector<const Kept*> texts;
  for (const auto& name : kept) {
    const auto found = kept_.find(name);
    if (found == kept_.end()) {
      // The call cannot be made whole.
      drop(call);
      return false;
    }
    texts.push_back(&found->second);
  }
  Pending* pending = nullptr;
  std::string* whole = next_text(call, member, index, total_units, pending);
  if (whole == nullptr) return false;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    whole->append(texts[i]->text());
    pending->kept[kept[i]] = *texts[i];
  }
  return true;
}

void TextChunks::drop(const std::string& call) {
  if (pending_.erase(call) == 0) return;
  order_.erase(std::find(order_.begin(), order_.end(), call));
}

std::optional<TextChunks::Arrived> TextChunks::take(const std::string& call) {
  auto found = pending_.find(call);
  if (found == pending_.end()) return std::nullopt;
  last_used_ = now_();
  Pending taken = std::move(found->second);
  drop(call);
  kept_ = std::move(taken.kept);
  answer_.reset();
  answer_name_.clear();
  return std::move(taken.arrived);
}

void TextChunks::keep_answer(std::string name, std::string text) {
  last_used_ = now_();
  answer_name_ = std::move(name);
  answer_ = std::make_shared<const std::string>(std::move(text));
}

bool TextChunks::keep_answer_ranges(const std::string& name, const std::vector<Range>& ranges) {
  last_used_ = now_();
  std::shared_ptr<const std::string> answer = std::move(answer_);
  answer_.reset();
  const bool same = !answer_name_.empty() && name == answer_name_;
  answer_name_.clear();
  kept_.clear();
  if (!same || !answer) return false;
  KeptTexts kept;
  // Ranges come in order, so each is found from where the one before ended.
  std::size_t unit = 0;
  std::size_t byte = 0;
  for (const auto& range : ranges) {
    if (range.name.empty() || range.end < range.start) return false;
    if (range.start < unit) unit = 0, byte = 0;
    const auto start = jottique::utf8_offset_after_units(*answer, byte, range.start - unit);
    if (!start) return false;
    const auto end = jottique::utf8_offset_after_units(*answer, *start, range.end - range.start);
    if (!end) return false;
    kept[range.name] = Kept{answer, *start, *end - *start};
    unit = range.end, byte = *end;
  }
  kept_ = std::move(kept);
  return true;
}

void TextChunks::release() {
  pending_.clear();
  order_.clear();
  release_kept();
}

void TextChunks::release_kept() {
  kept_.clear();
  answer_.reset();
  answer_name_.clear();
}

void TextChunks::release_unused() {
  if (now_() - last_used_ >= kUnusedFor) release();
}

}  // namespace host::gtk
