#pragma once
// WebDriver support for the test entry binary: WebKitWebDriver's session
// drives our main view instead of opening its own.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace host::gtk {

class GtkHost;

void enable_automation(WebKitWebContext* context, GtkHost* host);
// Deleting the session closes the view; the window must follow.
void connect_automation_close(WebKitWebView* view, GtkWindow* window);

}  // namespace host::gtk
