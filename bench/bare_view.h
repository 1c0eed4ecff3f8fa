#pragma once
// A bare WebKitGTK web view set up as the program sets up its own
// (src/host/gtk/gtk_host.cpp): its own web context with a website data
// manager in the user's data and cache folders, the document-viewer cache
// model, pages served from a custom secure scheme, compositing off (hardware
// acceleration NEVER), script on and allowed the clipboard, no developer
// extras. The floors of the benchmarks (bare_window.cpp, bare_transfer.cpp)
// are built on it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace bench {

// A window of the program's size, shown, holding a view whose context serves
// `scheme` with `serve`, whose scripts use `manager`, and which loads `uri`.
WebKitWebView* bare_view_in_window(const char* scheme, WebKitURISchemeRequestCallback serve,
                                   WebKitUserContentManager* manager, const char* title, const char* uri);

// Answers a scheme request with `html`, which must outlive the request.
void answer_html(WebKitURISchemeRequest* request, const char* html);

}  // namespace bench
