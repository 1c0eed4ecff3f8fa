/*
 * Checks build_context, which assembles the app context from embedded assets: identity, package
 * data parsed from the version text, development address, bundle icons, one main window with fixed
 * settings, and a decoded default window icon. The embedded file table is kept by reference rather
 * than copied. parse_semver and check_url throw std::runtime_error for text they cannot accept.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "host/context.h"

namespace {

TEST(BuildContext, IdentityAndPackage) {
  host::AppContext c = host::build_context({});
  EXPECT_EQ(c.product_name, "Jottique");
  EXPECT_EQ(c.version_text, "4.0.0");
  EXPECT_EQ(c.identifier, "com.torvek.jottique");
  EXPECT_EQ(c.package.name, "Jottique");
  EXPECT_EQ(c.package.version.major, 4u);
  EXPECT_EQ(c.package.version.minor, 0u);
  EXPECT_EQ(c.package.version.patch, 0u);
  EXPECT_EQ(c.package.authors, "torvek");
  EXPECT_EQ(c.package.description, "A note and snippet manager");
  EXPECT_EQ(c.package.crate_name, "jottique");
  EXPECT_EQ(c.dev_url, "http://localhost:1420/");
  EXPECT_EQ(c.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                      "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"}));
}

TEST(BuildContext, TheOneMainWindow) {
  host::AppContext c = host::build_context({});
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Jottique");
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 800);
  EXPECT_EQ(w.min_height, 600);
  EXPECT_TRUE(w.resizable);
  EXPECT_TRUE(w.decorations);
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.focus);
  EXPECT_FALSE(w.center);
  EXPECT_FALSE(w.maximized);
  EXPECT_FALSE(w.fullscreen);
  EXPECT_FALSE(w.incognito);
  EXPECT_TRUE(w.drag_drop_enabled);
}

TEST(BuildContext, KeepsTheEmbeddedFilesAndTheIconBytes) {
  static const std::uint8_t data[] = {1, 2, 3};
  static const host::EmbeddedFile files[] = {{"/index.html", data, sizeof data}};
  host::AppContext c = host::build_context(host::EmbeddedAssets{files, {}});
  ASSERT_EQ(c.assets.files.size(), 1u);
  // Equal data pointers prove the context refers to the caller's array instead of copying the
  // entries.
  EXPECT_EQ(c.assets.files.data(), files);
  ASSERT_NE(c.default_window_icon, nullptr);
  // The icon is opaque somewhere in its middle.
  int center = (16 * 32 + 16) * 4;
  EXPECT_EQ(c.default_window_icon[center + 3], 255);
}

TEST(SemVer, ParsesPlainVersions) {
  auto v = host::parse_semver("4.0.0");
  EXPECT_EQ(v.major, 4u);
  EXPECT_EQ(v.minor, 0u);
  EXPECT_EQ(v.patch, 0u);
  // Pre-release and build suffixes are accepted and leave the three numbers as they are.
  auto w = host::parse_semver("12.34.56-beta.1+build.5");
  EXPECT_EQ(w.major, 12u);
  EXPECT_EQ(w.minor, 34u);
  EXPECT_EQ(w.patch, 56u);
}

TEST(SemVer, RejectsWhatIsNotAVersion) {
  // A missing part, an extra part, letters, a leading zero, a sign, an empty part and leading
  // space all throw.
  for (const char* text : {"", "4", "4.0", "4.0.", "a.b.c", "04.0.0", "4.0.0.0", "-1.0.0", "4..0", " 4.0.0"}) {
    EXPECT_THROW(host::parse_semver(text), std::runtime_error) << text;
  }
}

TEST(CheckUrl, AcceptsAddressesAndRejectsOthers) {
  EXPECT_NO_THROW(host::check_url("http://localhost:1420/"));
  EXPECT_NO_THROW(host::check_url("https://example.com"));
  // An address needs a scheme, a separator and a host; a missing scheme, a bare scheme or a space
  // inside the scheme each throw.
  for (const char* text : {"", "localhost:1420", "://x", "http://", "ht tp://x"}) {
    EXPECT_THROW(host::check_url(text), std::runtime_error) << text;
  }
}

}  // namespace
