// The floor of a document's trip into the page, for bench/transfer.mjs: a
// bare window (bare_view.h) whose page asks for a file's text through a
// script message with a reply, as the program's page asks for a document.
// Each time, the file is read whole and the reply is the engine's string
// made from its bytes, the least the program can do (a reply holding an
// array buffer never reaches the page in this engine). The page prints, per
// run, "string <ms from posting to the text in hand> <length>".
//
// usage: bench_bare_transfer <file> [runs]

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bare_view.h"

namespace {

constexpr char kScheme[] = "floor";
std::string page;
std::string file;

void serve(WebKitURISchemeRequest* request, gpointer) { bench::answer_html(request, page.c_str()); }

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  in.seekg(0, std::ios::end);
  text.resize(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

void free_text(gpointer text) { delete static_cast<std::string*>(text); }

gboolean on_text_request(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  auto* text = new std::string(read_whole(file));
  GBytes* bytes = g_bytes_new_with_free_func(text->data(), text->size(), free_text, text);
  JSCValue* value = jsc_value_new_string_from_bytes(jsc_value_get_context(message), bytes);
  g_bytes_unref(bytes);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  return TRUE;
}

void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* line = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const bool done = std::string(line) == "done";
  if (!done) std::printf("%s\n", line);
  std::fflush(stdout);
  g_free(line);
  if (done) gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  bench::compositing_off_before_gtk_init();
  gtk_init(&argc, &argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <file> [runs]\n", argv[0]);
    return 2;
  }
  file = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
  std::ostringstream html;
  html << "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Floor</title></head>"
          "<body><p>Bare window</p><script>(async () => {"
          "const handlers = window.webkit.messageHandlers;"
          "for (let i = 0; i < " << runs << "; i += 1) {"
          "  await new Promise((resolve) => setTimeout(resolve, 300));"
          "  const start = performance.now();"
          "  const text = await handlers.text.postMessage('read');"
          "  const took = performance.now() - start;"
          "  handlers.report.postMessage('string ' + took.toFixed(1) + ' ' + text.length);"
          "}"
          "handlers.report.postMessage('done');"
          "})();</script></body></html>";
  page = html.str();

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(manager, "report");
  g_signal_connect(manager, "script-message-received::report", G_CALLBACK(on_report), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "text", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::text", G_CALLBACK(on_text_request), nullptr);

  bench::bare_view_in_window(bench::ViewSetup::as_program, kScheme, serve, manager, "Floor", "floor://localhost/index.html");
  g_object_unref(manager);
  gtk_main();
  return 0;
}
