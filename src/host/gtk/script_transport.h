#pragma once
// Page -> native: one script-message channel whose postMessage returns a
// promise. Every call is routed and answered exactly once, from any thread.
// Long texts may come ahead of their call in chunks (see text_chunks.h); the
// page half, the binding it posts through, is script_binding.h.

#include <webkit2/webkit2.h>

namespace host::gtk {

class GtkHost;

void connect_script_transport(WebKitUserContentManager* manager, GtkHost* host);

// Lets go of the texts kept for the page's calls: the page was loaded again
// or its process ended, so no call will name them.
void release_page_texts();

}  // namespace host::gtk
