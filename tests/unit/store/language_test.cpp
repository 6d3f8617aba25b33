/*
 * Language reads an XML text table whose root is Language and whose Text elements pair a key with
 * a string. text gives that string in UTF-16 with XML entities decoded, trailing spaces kept, or
 * the key itself when it is absent, and has reports whether a key is present. Loading fails on
 * malformed XML, on another root element and on a missing file. The last test checks that the
 * shipped table covers every key the core asks for.
 */
#include <gtest/gtest.h>

#include "store/functions.hpp"
#include "store/keys.hpp"
#include "store/language.hpp"

namespace tarn {
namespace {

TEST(Language, TextsByKeyAndMissingKeysShowThemselves) {
  Language l;
  ASSERT_TRUE(l.load_from_string(R"(<Language><Text key="profile_text">Profile </Text><Text key="x">a &amp; b</Text></Language>)"));
  EXPECT_EQ(l.text("profile_text"), u"Profile ");
  EXPECT_EQ(l.text("x"), u"a & b");
  EXPECT_EQ(l.text("nothing_text"), u"nothing_text");
}

TEST(Language, BrokenFilesAreErrors) {
  Language l;
  std::string error;
  EXPECT_FALSE(l.load_from_string("<Language><Text key=", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(l.load_from_string("<Other/>", &error));
  EXPECT_FALSE(l.load("/nonexistent/lan.xml", &error));
}

TEST(Language, ShippedFileHasEveryKeyTheCoreUses) {
  Language l;
  std::string error;
  ASSERT_TRUE(l.load(std::filesystem::path(TARN_SOURCE_DIR) / "res" / "Language" / "lan.xml", &error)) << error;
  for (const char* key : {"profile_text", "wenjian_text", "mouse_name_text", "warning_title_text", "ctrl_text",
                          "shift_text", "alt_text", "win_text", "set_macro_text", "set_gun_text",
                          "no_connect_device_text", "update_fw_text", "reset_profile_text", "delete_profile_text"})
    EXPECT_TRUE(l.has(key)) << key;
  // Each function row's display_key must be present, and so must each non-empty key name among
  // codes 0 to 255.
  for (const auto& row : function_table()) EXPECT_TRUE(l.has(row.display_key)) << row.display_key;
  for (int code = 0; code < 256; ++code) {
    const auto name = key_name(code);
    if (!name.empty()) {
      EXPECT_TRUE(l.has(name)) << name;
    }
  }
}

}  // namespace
}  // namespace tarn
