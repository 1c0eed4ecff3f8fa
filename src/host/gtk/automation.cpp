/*
 * Lets a WebDriver session drive the host's one view: when automation starts, it names the session
 * after the package and its version, and answers the session's request for a web view with the
 * existing view.
 */
#include "host/gtk/automation.h"

#include "host/gtk/gtk_host.h"

namespace host::gtk {

namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkHost*>(data)->view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* host = static_cast<GtkHost*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, host->context().package.crate_name.c_str());
  const SemVer& v = host->context().package.version;
  webkit_application_info_set_version(info, v.major, v.minor, v.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), host);
}

// The window arrives as user data, so closing the view destroys it.
void on_view_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

}  // namespace

// The handlers keep the host's raw pointer, so the host must outlive the context.
void enable_automation(WebKitWebContext* context, GtkHost* host) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), host);
}

void connect_automation_close(WebKitWebView* view, GtkWindow* window) {
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);
}

}  // namespace host::gtk
