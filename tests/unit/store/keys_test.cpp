#include <gtest/gtest.h>

#include <map>

#include "store/keys.hpp"

namespace tarn {
namespace {

TEST(KeyNames, Table) {
  const std::pair<int, const char*> cases[] = {
      {4, "key_A"},          {29, "key_Z"},          {30, "key_1"},          {38, "key_9"},
      {39, "key_0"},         {40, "key_Enter"},      {44, "key_Space"},      {49, "key_Xiexian"},
      {50, "\xEF\xBF\xA5"},  {53, "key_`"},          {57, "key_Caplk"},      {58, "key_F1"},
      {69, "key_F12"},       {70, "key_Print Scr"},  {82, "key_Up"},         {83, "key_Num Lock"},
      {88, "key_Num_Enter"}, {89, "key_Num_1"},      {97, "key_Num_9"},      {98, "key_Num_0"},
      {99, "key_Num_."},     {100, "key_Xiexian"},   {101, "key_App"},       {130, "Sleep"},
      {136, "Kana/Roma"},    {221, "`"},             {224, "key_LCtrl"},     {231, "key_RWin"},
      {240, "L_Button"},     {243, "Backward_Button"}, {244, "Forward_Button"}, {248, "Scroll_Up"},
      {249, "Scroll_Down"},  {0, ""},                {3, ""},                {102, ""},
      {245, ""},             {247, ""},              {255, ""},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(key_name(code), name) << code;
}

TEST(VirtualKeys, TableHas111RowsAndEveryKeyCodeHasAName) {
  std::size_t n = 0;
  const auto* rows = virtual_key_table(&n);
  EXPECT_EQ(n, 111u);
  for (std::size_t i = 0; i < n; ++i)
    if (rows[i].key_code != 247) {
      EXPECT_FALSE(key_name(static_cast<int>(rows[i].key_code)).empty()) << rows[i].key_code;
    }
}

TEST(VirtualKeys, ConversionOnTheUsLayout) {
  struct Case {
    std::uint32_t vk;
    bool found;
    int code;
  };
  const Case cases[] = {
      {0x41, true, 4},   {0x5A, true, 29},  {0x30, true, 39},  {0x31, true, 30},  {0x0D, true, 40},
      {0x6C, true, 88},  {0xBA, true, 51},  {0xC0, true, 53},  {0x7B, true, 69},  {0x2C, true, 70},
      {0x60, true, 98},  {0xA2, true, 224}, {0x5C, true, 231}, {0xF0, true, 240}, {0xF7, true, 247},
      {0xF8, true, 248}, {0x07, false, 0},  {0xFF, false, 0},
  };
  for (const auto& c : cases) {
    const auto r = key_code_from_virtual_key(c.vk);
    EXPECT_EQ(r.found, c.found) << std::hex << c.vk;
    EXPECT_EQ(r.key_code, c.code) << std::hex << c.vk;
  }
}

// A layout given as a map from virtual key to scan code; anything else has no position.
class MapLayout : public ScanCodeLookup {
 public:
  explicit MapLayout(std::map<std::uint32_t, std::uint32_t> m) : m_(std::move(m)) {}
  std::uint32_t scan_code(std::uint32_t vk) const override {
    const auto it = m_.find(vk);
    return it == m_.end() ? 0 : it->second;
  }

 private:
  std::map<std::uint32_t, std::uint32_t> m_;
};

TEST(VirtualKeys, ConversionFollowsThePhysicalPosition) {
  // German layout: Z and Y swapped; the OEM key 0xBA sits where [ is on a US board.
  const MapLayout german({{0x5A, 21}, {0x59, 44}, {0xBA, 26}, {0x7A, 87}});
  struct Case {
    std::uint32_t vk;
    int code;
  };
  const Case cases[] = {
      {0x5A, 28},  // Z at the Y position
      {0x59, 29},  // Y at the Z position
      {0xBA, 47},  // key_[ position
      {0x7A, 68},  // F11 unchanged
      {0x41, 4},   // no scan code from the layout: the table's own code stays
      {0x25, 80},  // navigation keys never ask the layout
  };
  for (const auto& c : cases) EXPECT_EQ(key_code_from_virtual_key(c.vk, german).key_code, c.code) << std::hex << c.vk;
}

TEST(VirtualKeys, ReverseLookupGivesTheFirstRow) {
  EXPECT_EQ(virtual_key_from_key_code(4), 0x41u);
  EXPECT_EQ(virtual_key_from_key_code(88), 0x6Cu);
  EXPECT_FALSE(virtual_key_from_key_code(100).has_value());
}

}  // namespace
}  // namespace tarn
