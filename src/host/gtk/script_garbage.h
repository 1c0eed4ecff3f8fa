#pragma once
// The program's own script engine, which carries the page's messages and
// the answers to them, keeps every text it carried until it collects its
// garbage, and it collects only as it makes more script values: the text of
// a document of many megabytes, once answered, stayed in memory until the
// next long answer.

#include <cstddef>

#include <jsc/jsc.h>

namespace host::gtk {

// Texts from this many bytes on are worth a collection.
inline constexpr std::size_t kCollectAfterBytes = std::size_t{1} << 20;
// A collection waits until no long text has crossed for this long, so that
// it runs once after a document's trip, after the page has taken it.
inline constexpr unsigned kCollectWhenQuietMs = 400;

// Notes that `bytes` of text crossed in `context`: once texts of at least
// kCollectAfterBytes crossed and none came for kCollectWhenQuietMs, the
// engine's garbage is collected and the freed memory given back to the
// system. Main thread only.
void collect_script_garbage_soon(JSCContext* context, std::size_t bytes);

// Gives the pages of memory freed to the allocator (texts of many megabytes)
// back to the system; the allocator keeps them unless asked.
void give_back_freed_memory();

}  // namespace host::gtk
