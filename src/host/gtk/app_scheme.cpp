/*
 * Serves the app scheme from the embedded page files. register_app_scheme builds the
 * content-security policy once and hands it, with the asset table, to WebKit, which owns it and
 * deletes it with the scheme. serve looks each request up, and finish wraps the body in a response
 * carrying no-store caching and that policy, for a 404 as well as a 200.
 */
#include "host/gtk/app_scheme.h"

#include <cstring>
#include <string>

#include "host/content_policy.h"

namespace host::gtk {

namespace {

struct Served {
  const EmbeddedAssets* assets;
  std::string policy;
};

void finish(WebKitURISchemeRequest* request, const Served& served, int status, const char* reason, std::string body,
            std::string_view content_type) {
  // The body moves to the heap and the GBytes frees it when its last reference goes, so WebKit can
  // still read the stream after finish returns.
  auto* heap = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(heap->data(), heap->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, heap);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(heap->size()));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, std::string(content_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (!served.policy.empty()) soup_message_headers_append(headers, "Content-Security-Policy", served.policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& served = *static_cast<const Served*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  // Only the app's own host serves files.
  bool own_host = uri.rfind(std::string(webkit_uri_scheme_request_get_scheme(request)) + "://localhost", 0) == 0;
  std::string wanted = path && *path ? path : "/";
  if (wanted == "/") wanted = "/index.html";
  if (own_host) {
    if (auto content = load_asset(*served.assets, wanted)) {
      return finish(request, served, 200, "OK", std::move(*content), content_type_for(wanted));
    }
  }
  // Another host, an unknown path and a corrupt entry all end here with a plain-text 404.
  finish(request, served, 404, "Not Found", "Not found", "text/plain");
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const char* scheme, const EmbeddedAssets* assets,
                         std::string policy) {
  // The policy joins the given one with the page's script hashes; the assets pointer is kept, not
  // copied.
  auto* served = new Served{assets, page_policy(policy, assets->csp_hashes)};
  webkit_web_context_register_uri_scheme(context, scheme, serve, served,
                                         [](gpointer p) { delete static_cast<Served*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

}  // namespace host::gtk
