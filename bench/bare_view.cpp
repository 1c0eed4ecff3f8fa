/*
 * Builds the window and web view on which the benchmark floors stand, and answers their page
 * requests. bare_view_in_window first picks a web context, either a fresh one like the program's
 * or the default one. It registers the page scheme on that context before any view loads from it,
 * then builds the settings and the view, starts the load, and shows the window. answer_html serves
 * fixed HTML to each request of that scheme. compositing_off_before_gtk_init only sets an
 * environment variable, so it must run before gtk_init.
 */
#include "bare_view.h"

#include <string>

namespace bench {
namespace {

WebKitWebContext* program_like_context() {
  // Data and cache go to a subfolder named for this floor inside the user's data and cache
  // folders, so they sit apart from other data there.
  const std::string data_dir = std::string(g_get_user_data_dir()) + "/jottique-bench-floor";
  const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/jottique-bench-floor";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // The context keeps the data manager it was made with, so this reference can be dropped.
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

WebKitSettings* program_like_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

// Registering the scheme as secure and CORS-enabled makes pages under it behave as if served over
// a secure origin.
void serve_scheme(WebKitWebContext* context, const char* scheme, WebKitURISchemeRequestCallback serve) {
  webkit_web_context_register_uri_scheme(context, scheme, serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

}  // namespace

void compositing_off_before_gtk_init() { g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE); }

void answer_html(WebKitURISchemeRequest* request, const char* html) {
  // The length excludes the terminating NUL. The stream is given no free function, so it reads the
  // caller's buffer in place.
  const gssize length = static_cast<gssize>(std::char_traits<char>::length(html));
  GInputStream* stream = g_memory_input_stream_new_from_data(html, length, nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_content_type(response, "text/html");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

WebKitWebView* bare_view_in_window(ViewSetup setup, const char* scheme, WebKitURISchemeRequestCallback serve,
                                   WebKitUserContentManager* manager, const char* title, const char* uri) {
  const bool as_program = setup == ViewSetup::as_program;
  // Each as_program call makes a new context, while barest shares the process's default one.
  WebKitWebContext* context = as_program ? program_like_context() : webkit_web_context_get_default();
  serve_scheme(context, scheme, serve);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  // Closing the window ends gtk_main, just as the page's "done" report does.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  WebKitSettings* settings = as_program ? program_like_settings() : webkit_settings_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            manager, "settings", settings, nullptr));
  // The view holds the settings, so this reference can go.
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_grab_focus(GTK_WIDGET(view));

  // The load starts before the window is shown.
  webkit_web_view_load_uri(view, uri);
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  return view;
}

}  // namespace bench
