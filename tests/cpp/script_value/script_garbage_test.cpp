#include <gtest/gtest.h>

#include "host/gtk/script_garbage.h"

namespace {

using host::gtk::collect_script_garbage_soon;
using host::gtk::kCollectAfterBytes;
using host::gtk::kCollectWhenQuietMs;

int evaluate_number(JSCContext* context, const char* script) {
  JSCValue* value = jsc_context_evaluate(context, script, -1);
  const int number = jsc_value_to_int32(value);
  g_object_unref(value);
  return number;
}

// Runs the main loop a while past the quiet time.
void wait_past_quiet_time() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(kCollectWhenQuietMs + 500, [](gpointer l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

TEST(ScriptGarbage, TheEnginesGarbageIsCollectedOnceLongTextsHaveCrossed) {
  JSCContext* context = jsc_context_new();
  // Objects that only weak references point at: garbage, which the engine
  // keeps while it makes no new values.
  evaluate_number(context, "globalThis.refs = []; for (let i = 0; i < 1000; i++) refs.push(new WeakRef({ i })); 0");
  // Counted without making values, which could start a collection of its own.
  const char* kCollected =
      "(() => { let n = 0; for (let i = 0; i < refs.length; i++) if (refs[i].deref() === undefined) n++; return n; })()";

  collect_script_garbage_soon(context, kCollectAfterBytes / 2);
  wait_past_quiet_time();
  EXPECT_EQ(evaluate_number(context, kCollected), 0) << "collected after a short text";

  collect_script_garbage_soon(context, kCollectAfterBytes / 2);
  wait_past_quiet_time();
  // A conservative scan of the stack may keep the odd one.
  EXPECT_GE(evaluate_number(context, kCollected), 500) << "not collected after texts that add up to a long one";
  g_object_unref(context);
}

}  // namespace
