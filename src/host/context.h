#pragma once
// The application context: everything the manifest and the capability list
// fix about the running application. Built once at start-up (build_context,
// generated from config/ at build time) and read-only afterwards.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/capability_table.h"
#include "host/embedded_assets.h"

namespace host {

struct SemVer {
  unsigned major = 0, minor = 0, patch = 0;
};

struct PackageInfo {
  std::string name;         // "Jottique"
  SemVer version;           // 4.0.0
  std::string authors;      // "torvek"
  std::string description;
  std::string crate_name;   // "jottique"
};

// The manifest's window record, as far as the host reads it; other members
// of the record are left out.
struct WindowConfig {
  std::string label;
  std::string url;  // app-relative entry document
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool center = false;
  bool resizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool focus = true;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool drag_drop_enabled = true;
  bool incognito = false;
  bool javascript_disabled = false;
};

struct AppContext {
  std::string product_name;
  std::string version_text;
  std::string identifier;
  PackageInfo package;
  std::vector<WindowConfig> windows;
  std::string dev_url;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  // The page's content-security policy from the manifest (empty: none); the
  // app scheme adds the inline scripts' hashes and sends it with every answer.
  std::string content_security_policy;
  // 32x32 straight RGBA, rows from the top; points at bytes in the program.
  const std::uint8_t* default_window_icon = nullptr;
  static constexpr int kIconSize = 32;
  EmbeddedAssets assets;
  CapabilityTable capabilities;
};

// Generated from config/manifest.json and config/capabilities at build time.
// Throws std::runtime_error when a manifest text does not parse (version,
// development address).
AppContext build_context(EmbeddedAssets assets);

// "4.0.0" -> {4,0,0}; throws std::runtime_error for anything that is not a
// plain major.minor.patch (pre-release and build parts allowed and ignored).
SemVer parse_semver(std::string_view text);

// Throws std::runtime_error unless the text looks like scheme://host[:port]/...
void check_url(std::string_view text);

}  // namespace host
