/*
 * Finds an embedded file by exact path and inflates its brotli content with a streaming decoder,
 * and maps a served path's suffix to a Content-Type. Lookup is a linear scan of the table, and
 * every call decodes afresh, so nothing decompressed is kept between calls.
 */
#include "host/embedded_assets.h"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace host {

std::optional<std::string> load_asset(const EmbeddedAssets& assets, std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  for (const auto& file : assets.files) {
    if (file.path != path) continue;
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    std::string out;
    const std::uint8_t* next_in = file.data;
    std::size_t avail_in = file.size;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    std::array<std::uint8_t, 64 * 1024> chunk{};
    // The decoder asks for more output whenever it fills the 64 KiB chunk; each round appends the
    // bytes it wrote, chunk.size() - avail_out. Truncated input stops the loop without success, so
    // nothing is returned.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      std::uint8_t* next_out = chunk.data();
      std::size_t avail_out = chunk.size();
      result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
      out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - avail_out);
    }
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},        {".js", "text/javascript"},  {".mjs", "text/javascript"},
      {".css", "text/css"},          {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},         {".woff2", "font/woff2"},    {".woff", "font/woff"},
      {".ttf", "font/ttf"},          {".ico", "image/x-icon"},    {".txt", "text/plain"},
  };
  // The first matching suffix wins and the match is case-sensitive: "/logo.PNG" gets
  // application/octet-stream.
  for (const auto& [ext, type] : kTypes) {
    if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace host
