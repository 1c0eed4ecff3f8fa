#pragma once
// A bare WebKitGTK web view in a window, loading pages served from a custom
// secure scheme, script on. The floors of the benchmarks are built on it, in
// one of two set-ups:
//   barest      the default web context, nothing else chosen: the start-up
//               floor (bare_window.cpp), so that what the program's own
//               choices cost shows against it;
//   as_program  set up as the program sets up its own (src/host/gtk/
//               gtk_host.cpp): its own web context with a website data
//               manager in the user's data and cache folders, the
//               document-viewer cache model, hardware acceleration NEVER,
//               script allowed the clipboard, no developer extras: the floor
//               of a document's text arrival (bare_transfer.cpp).
// Both turn compositing off as the program does and the barest window needs
// to on a software-rendered display: through WEBKIT_DISABLE_COMPOSITING_MODE,
// which each floor's main sets with compositing_off_before_gtk_init().

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace bench {

enum class ViewSetup { barest, as_program };

// Call first in main, before gtk_init.
void compositing_off_before_gtk_init();

// A window of the program's size, shown, holding a view whose context serves
// `scheme` with `serve`, whose scripts use `manager`, and which loads `uri`.
WebKitWebView* bare_view_in_window(ViewSetup setup, const char* scheme, WebKitURISchemeRequestCallback serve,
                                   WebKitUserContentManager* manager, const char* title, const char* uri);

// Answers a scheme request with `html`, which must outlive the request.
void answer_html(WebKitURISchemeRequest* request, const char* html);

}  // namespace bench
