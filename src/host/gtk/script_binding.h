#pragma once
// The page half of the script transport: window.__JOTTIQUE_IPC__, injected at
// document start into the main frame before any other script. It posts every
// call to the engine's script-message channel (script_transport.h).

#include <string>
#include <string_view>

namespace host::gtk {

// Name of the script-message channel the binding posts to.
inline constexpr const char* kMessageChannel = "jottique";

// How deep containers may nest in one message, the message itself being the
// first level. Deeper arguments are refused, each with its argument error: the
// engine ends the page's process on a message nested some ten thousand levels
// deep, and never answers a deeper one, so the binding cuts them before
// posting and the program refuses what was cut.
inline constexpr int kMaxMessageNesting = 1000;

// window.__JOTTIQUE_IPC__: invoke, transformCallback, unregisterCallback,
// takeKeptAnswer.
// Each call carries page_key, by which the host tells the main frame's calls
// from those of any frame (every frame can post to the channel).
std::string ipc_binding_script(std::string_view page_key);

}  // namespace host::gtk
