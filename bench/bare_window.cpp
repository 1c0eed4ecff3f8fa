// The start-up floor for bench/startup: the best bare WebKitGTK window for the
// page the program shows. The web view is set up as the program sets up its
// own (src/host/gtk/gtk_host.cpp): its own web context with a website data
// manager in the user's data and cache folders, the document-viewer cache
// model, the page served from a custom secure scheme, compositing off
// (hardware acceleration NEVER), script on and allowed the clipboard, no
// developer extras, and one user script at document start of the top frame.
// The page is a few bytes of HTML with one visible line. The start-up probe
// (startup_probe.h) reports through a script message handler; each report is
// printed as "<event> <json>" on standard output.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "startup_probe.h"

namespace {

constexpr char kScheme[] = "floor";
constexpr char kPage[] =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Floor</title></head>"
    "<body><p id=\"floor\">Bare window</p></body></html>";

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, sizeof kPage - 1);
  webkit_uri_scheme_response_set_content_type(response, "text/html");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  // The message is [event, stamp].
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  JSCValue* event = jsc_value_object_get_property_at_index(message, 0);
  JSCValue* stamp = jsc_value_object_get_property_at_index(message, 1);
  char* event_text = jsc_value_to_string(event);
  char* stamp_text = jsc_value_to_string(stamp);
  std::printf("%s %s\n", event_text, stamp_text);
  std::fflush(stdout);
  g_free(event_text);
  g_free(stamp_text);
  g_object_unref(event);
  g_object_unref(stamp);
}

WebKitWebContext* new_web_context() {
  const std::string data_dir = std::string(g_get_user_data_dir()) + "/jottique-bench-floor";
  const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/jottique-bench-floor";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, kScheme, serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  return context;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = new_web_context();

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(manager, "bench");
  g_signal_connect(manager, "script-message-received::bench", G_CALLBACK(on_report), nullptr);
  const std::string probe = bench::startup_probe_script(
      "(event, stamp) => window.webkit.messageHandlers.bench.postMessage([event, stamp])", "#floor");
  WebKitUserScript* script = webkit_user_script_new(probe.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            manager, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(manager);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_grab_focus(GTK_WIDGET(view));

  webkit_web_view_load_uri(view, "floor://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  gtk_main();
  return 0;
}
