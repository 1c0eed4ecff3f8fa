#pragma once
// Compositing off for the web view, chosen through WebKit's environment
// variable before the toolkit starts. The view's hardware-acceleration setting
// (NEVER) alone keeps the page out of compositing, but WebKit still makes a GL
// context in this process for it: on a software-rendered display that starts
// llvmpipe (a thread per core) and compiles its shaders before the page's
// first script (bench/startup). The variable tells WebKit from the start that
// no compositing will happen, and nothing of it is made.

#include <gio/gio.h>

namespace host::gtk {

// Sets WEBKIT_DISABLE_COMPOSITING_MODE=1 for this process. Call before
// gtk_init, while the process has only its main thread (setenv is not safe
// beside threads that read the environment).
void turn_compositing_off();

// Programs started through `context` (the user's browser for a link) get the
// environment the user started us with: without the variable, unless the
// user had set it.
void give_users_environment(GAppLaunchContext* context);

}  // namespace host::gtk
