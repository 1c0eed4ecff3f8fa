#pragma once
// The page's files compiled into the program: a table from absolute path to
// brotli-compressed content. Contents stay compressed until the web view asks.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

struct EmbeddedFile {
  std::string_view path;  // "/index.html"
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;   // compressed bytes
};

struct EmbeddedAssets {
  std::span<const EmbeddedFile> files;
  // The hashes of the inline scripts of the page's documents ('sha256-...',
  // quoted), which the page's content-security policy lets run.
  std::span<const std::string_view> csp_hashes;
};

// The table the page build produced (generated at build time).
EmbeddedAssets embedded_page_files();

// The decompressed content of a path ("/" means "/index.html"); nothing for an
// unknown path or a corrupt entry.
std::optional<std::string> load_asset(const EmbeddedAssets& assets, std::string_view path);

// The Content-Type for a served path, by its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace host
