/*
 * Checks the app config reader against a table of JSON inputs, and checks the exact text the
 * writer produces. Each ReaderCase either gives the theme and font size it expects or the exact
 * error text, so any change to the wording in deserialize_app_config shows up here. The reader
 * accepts an object, extra members and a duplicate key (the last one wins), or a two-element array
 * in theme, font_size order. The writer puts theme first and adds no spaces.
 */
#include "commands/app_config/app_config.h"

#include <gtest/gtest.h>

namespace jottique {
namespace {

// One row of the reader table. theme and font_size are compared only when expected_error is null,
// so rows that expect a rejection leave them at their defaults.
struct ReaderCase {
  const char* name;
  const char* json;
  const char* expected_error;  // nullptr: accepted
  const char* theme = "";
  std::uint32_t font_size = 0;
};

// Lets gtest print a failing row as its name and input.
void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name << ": " << c.json; }

class AppConfigReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(AppConfigReader, ReadsOrRejects) {
  const ReaderCase& c = GetParam();
  auto config = deserialize_app_config(nlohmann::json::parse(c.json));
  if (c.expected_error == nullptr) {
    // Streaming config.error() shows the reader's message when a row that should be accepted is
    // rejected.
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_EQ(config.value().theme, c.theme);
    EXPECT_EQ(config.value().font_size, c.font_size);
  } else {
    ASSERT_FALSE(config.ok());
    EXPECT_EQ(config.error(), c.expected_error);
  }
}

// nlohmann::json keeps object members in sorted key order, so in FontSizeMetFirst the font_size
// error is reached before the theme one. The last argument names each test after its row, so row
// names must stay unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppConfigReader,
    ::testing::Values(
        ReaderCase{"Object", R"({"theme":"dark","font_size":16})", nullptr, "dark", 16},
        ReaderCase{"ObjectExtraMember", R"({"theme":"dark","font_size":16,"accent":"red"})", nullptr, "dark", 16},
        ReaderCase{"DuplicateKeyLastWins", R"({"theme":"a","theme":"b","font_size":1})", nullptr, "b", 1},
        ReaderCase{"AnyTheme", R"({"theme":"","font_size":0})", nullptr, "", 0},
        ReaderCase{"MaxFontSize", R"({"theme":"t","font_size":4294967295})", nullptr, "t", 4294967295u},
        ReaderCase{"Array", R"(["dark",16])", nullptr, "dark", 16},
        ReaderCase{"MissingFontSize", R"({"theme":"dark"})", "missing field `font_size`"},
        ReaderCase{"MissingTheme", R"({"font_size":16})", "missing field `theme`"},
        ReaderCase{"Empty", R"({})", "missing field `theme`"},
        ReaderCase{"FontSizeMetFirst", R"({"theme":5,"font_size":"x"})",
                   "invalid type: string \"x\", expected u32"},
        ReaderCase{"ThemeNotString", R"({"theme":5,"font_size":1})", "invalid type: integer `5`, expected a string"},
        ReaderCase{"ThemeNull", R"({"theme":null,"font_size":1})", "invalid type: null, expected a string"},
        ReaderCase{"TooLarge", R"({"theme":"t","font_size":4294967296})",
                   "invalid value: integer `4294967296`, expected u32"},
        ReaderCase{"Negative", R"({"theme":"t","font_size":-1})", "invalid value: integer `-1`, expected u32"},
        ReaderCase{"WholeFloat", R"({"theme":"t","font_size":14.0})",
                   "invalid type: floating point `14.0`, expected u32"},
        ReaderCase{"Exponent", R"({"theme":"t","font_size":1e3})",
                   "invalid type: floating point `1000.0`, expected u32"},
        ReaderCase{"FontSizeBool", R"({"theme":"t","font_size":true})",
                   "invalid type: boolean `true`, expected u32"},
        ReaderCase{"ArrayOne", R"(["dark"])", "invalid length 1, expected struct AppConfig with 2 elements"},
        ReaderCase{"ArrayNone", R"([])", "invalid length 0, expected struct AppConfig with 2 elements"},
        ReaderCase{"ArrayThree", R"(["dark",16,true])", "invalid length 3, expected fewer elements in array"},
        ReaderCase{"ArrayThemeWrong", R"([5,16])", "invalid type: integer `5`, expected a string"},
        ReaderCase{"ArrayFontSizeWrong", R"(["dark",-1])", "invalid value: integer `-1`, expected u32"},
        ReaderCase{"Null", R"(null)", "invalid type: null, expected struct AppConfig"},
        ReaderCase{"String", R"("dark")", "invalid type: string \"dark\", expected struct AppConfig"},
        ReaderCase{"Number", R"(5)", "invalid type: integer `5`, expected struct AppConfig"},
        ReaderCase{"Bool", R"(false)", "invalid type: boolean `false`, expected struct AppConfig"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppConfigWriter, ThemeFirstCompact) {
  // get_app_config() is expected to give theme system and size 14, written as theme then font_size
  // rather than in sorted key order.
  EXPECT_EQ(serialize_app_config(get_app_config()), R"({"theme":"system","font_size":14})");
  EXPECT_EQ(serialize_app_config(AppConfig{"dä\"rk", 4294967295u}), "{\"theme\":\"dä\\\"rk\",\"font_size\":4294967295}");
}

}  // namespace
}  // namespace jottique
