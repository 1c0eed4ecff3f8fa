#include "host/gtk/script_garbage.h"

#include <dlfcn.h>
#include <malloc.h>

namespace host::gtk {
namespace {

// The engine collects at once only through this function, which the library
// exports without declaring it in a public header; looked up when first
// needed, so that a library without it only keeps its garbage longer.
using CollectNow = void (*)(JSCContext*, bool);
constexpr const char* kCollectNowSymbol = "_Z24jscContextGarbageCollectP11_JSCContextb";

CollectNow collect_now() {
  static const auto found = reinterpret_cast<CollectNow>(::dlsym(RTLD_DEFAULT, kCollectNowSymbol));
  return found;
}

struct Pending {
  JSCContext* context = nullptr;  // held until collected
  std::size_t bytes = 0;
  guint timer = 0;
};

Pending& pending() {
  static Pending state;
  return state;
}

gboolean collect(gpointer) {
  Pending& state = pending();
  state.timer = 0;
  if (CollectNow collect_garbage = collect_now()) collect_garbage(state.context, false);
  g_clear_object(&state.context);
  state.bytes = 0;
  // The texts' native copies were freed to the allocator too.
  give_back_freed_memory();
  return G_SOURCE_REMOVE;
}

}  // namespace

void give_back_freed_memory() {
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
}

void collect_script_garbage_soon(JSCContext* context, std::size_t bytes) {
  Pending& state = pending();
  state.bytes += bytes;
  if (state.bytes < kCollectAfterBytes) return;
  if (state.context != context) {
    g_clear_object(&state.context);
    state.context = JSC_CONTEXT(g_object_ref(context));
  }
  if (state.timer != 0) g_source_remove(state.timer);
  state.timer = g_timeout_add_full(G_PRIORITY_LOW, kCollectWhenQuietMs, collect, nullptr, nullptr);
}

}  // namespace host::gtk
