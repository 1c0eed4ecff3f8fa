// The start-up floor for bench/startup: the barest WebKitGTK window (bare_view.h):
// the default web context, compositing off, one user script at document start
// of the top frame, and a page of a few bytes of HTML with one visible line
// from a custom secure scheme. Against it, the program's figures show what its
// own choices cost. The start-up probe (startup_probe.h) reports through a
// script message handler; each report is printed as "<event> <json>" on
// standard output.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "bare_view.h"
#include "startup_probe.h"

namespace {

constexpr char kScheme[] = "floor";
constexpr char kPage[] =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Floor</title></head>"
    "<body><p id=\"floor\">Bare window</p></body></html>";

void serve(WebKitURISchemeRequest* request, gpointer) { bench::answer_html(request, kPage); }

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

}  // namespace

int main(int argc, char** argv) {
  bench::compositing_off_before_gtk_init();
  gtk_init(&argc, &argv);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(manager, "bench");
  g_signal_connect(manager, "script-message-received::bench", G_CALLBACK(on_report), nullptr);
  const std::string probe = bench::startup_probe_script(
      "(event, stamp) => window.webkit.messageHandlers.bench.postMessage([event, stamp])", "#floor");
  WebKitUserScript* script = webkit_user_script_new(probe.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  bench::bare_view_in_window(bench::ViewSetup::barest, kScheme, serve, manager, "Floor", "floor://localhost/index.html");
  g_object_unref(manager);
  gtk_main();
  return 0;
}
