#include "host/gtk/compositing.h"

#include <optional>
#include <string>

namespace host::gtk {

namespace {

// Why setting it here is safe: only WebKit reads it, in this process and in
// the page and network processes it starts, which inherit it (also a page
// process started again after one ended, which must not composite either).
// No code of ours reads it. The only other programs we start are the ones
// opened for the user (links), and those get the user's value back below.
constexpr const char* kVariable = "WEBKIT_DISABLE_COMPOSITING_MODE";

std::optional<std::string> users_value;  // as the user started us; none when unset

}  // namespace

void turn_compositing_off() {
  if (const char* value = g_getenv(kVariable)) users_value = value;
  // Also over a user's "0": the page never needs compositing.
  g_setenv(kVariable, "1", TRUE);
}

void give_users_environment(GAppLaunchContext* context) {
  if (users_value) {
    g_app_launch_context_setenv(context, kVariable, users_value->c_str());
  } else {
    g_app_launch_context_unsetenv(context, kVariable);
  }
}

}  // namespace host::gtk
