#pragma once
// The app scheme: answers the web view's requests from the embedded,
// brotli-compressed page files. Unknown paths answer 404.

#include <webkit2/webkit2.h>

#include <string>

#include "host/embedded_assets.h"

namespace host::gtk {

// Registers the scheme on the context (secure and CORS-enabled, so the page is
// a secure context and module scripts load). Every answer carries the
// content-security policy, unless it is empty. assets must outlive the context.
void register_app_scheme(WebKitWebContext* context, const char* scheme, const EmbeddedAssets* assets,
                         std::string policy);

}  // namespace host::gtk
