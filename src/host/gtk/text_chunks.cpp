#include "host/gtk/text_chunks.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

#include <sys/mman.h>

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

bool TextChunks::add(const std::string& call, const std::string& member, std::size_t index, std::string_view text,
                     std::size_t total_units) {
  auto found = pending_.find(call);
  if (found == pending_.end()) {
    if (index != 0) return false;
    if (order_.size() >= kMaxPending) {
      pending_.erase(order_.front());
      order_.pop_front();
    }
    found = pending_.emplace(call, Arrived{}).first;
    order_.push_back(call);
  }
  Arrived& arrived = found->second;
  std::size_t& next = arrived.chunks[member];
  if (index != next) {
    take(call);
    return false;
  }
  ++next;
  std::string& whole = arrived.texts[member];
  if (index == 0) reserve_for(whole, total_units);
  whole.append(text);
  return true;
}

std::optional<TextChunks::Arrived> TextChunks::take(const std::string& call) {
  auto found = pending_.find(call);
  if (found == pending_.end()) return std::nullopt;
  Arrived taken = std::move(found->second);
  pending_.erase(found);
  order_.erase(std::find(order_.begin(), order_.end(), call));
  return taken;
}

}  // namespace host::gtk
