/*
 * Checks load_asset, which finds a path among the embedded files, decompresses its Brotli data and
 * returns the text. A missing path, a path with a parent step, or data that does not decode give
 * nullopt, and / is served as /index.html. content_type_for picks a media type from the file
 * extension and falls back to a generic binary type.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <string>
#include <vector>

#include "host/embedded_assets.h"

namespace {

std::vector<std::uint8_t> compress(const std::string& text) {
  // The buffer size is an in-out argument: it starts at the encoder's worst case plus slack, and
  // after encoding it holds the real length, which the resize below keeps.
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 64;
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(EmbeddedAssets, DecompressesKnownPathsAndRefusesOthers) {
  std::string page = "<!doctype html><title>Jottique</title>";
  // Decoding must therefore loop over several output chunks and join them, not return only the
  // first.
  std::string script(200000, 'x');  // bigger than one decoding chunk
  auto packed_page = compress(page);
  auto packed_script = compress(script);
  // These bytes are not a valid Brotli stream, so the load below has to report failure with
  // nullopt rather than return partial text.
  std::vector<std::uint8_t> corrupt = {1, 2, 3, 4, 5};
  host::EmbeddedFile files[] = {
      {"/index.html", packed_page.data(), packed_page.size()},
      {"/assets/index.js", packed_script.data(), packed_script.size()},
      {"/broken.js", corrupt.data(), corrupt.size()},
  };
  host::EmbeddedAssets assets{files, {}};
  EXPECT_EQ(host::load_asset(assets, "/index.html"), page);
  EXPECT_EQ(host::load_asset(assets, "/"), page);
  EXPECT_EQ(host::load_asset(assets, "/assets/index.js"), script);
  EXPECT_EQ(host::load_asset(assets, "/missing.js"), std::nullopt);
  // Refused even though the path would resolve to a file that exists.
  EXPECT_EQ(host::load_asset(assets, "/assets/../index.html"), std::nullopt);
  EXPECT_EQ(host::load_asset(assets, "/broken.js"), std::nullopt);
}

TEST(EmbeddedAssets, ContentTypes) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {{"/index.html", "text/html"},     {"/a/b.js", "text/javascript"},   {"/s.css", "text/css"},
               {"/f.woff2", "font/woff2"},       {"/f.woff", "font/woff"},         {"/f.ttf", "font/ttf"},
               {"/i.svg", "image/svg+xml"},      {"/i.png", "image/png"},          {"/d.json", "application/json"},
               {"/x.bin", "application/octet-stream"}};
  for (const auto& c : cases) EXPECT_EQ(host::content_type_for(c.path), c.type) << c.path;
}

}  // namespace
