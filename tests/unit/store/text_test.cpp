/*
 * Tests the text rules behind configuration names. names_equal compares with full case folding. A
 * name field holds up to 49 UTF-16 units and a terminator, and is cut without splitting a
 * surrogate pair. unique_name adds _N suffixes while keeping the name inside the field. The UTF-8
 * and UTF-16 conversions round trip.
 */
#include <gtest/gtest.h>

#include <set>

#include "store/records.hpp"
#include "store/text.hpp"

namespace tarn {
namespace {

// "Straße" equals "STRASSE", so folding maps ß to two letters. "Ärger" differs from "Arger", so
// accents are kept, not stripped.
TEST(Names, CaseInsensitiveComparisonFoldsEveryScript) {
  const std::tuple<const char16_t*, const char16_t*, bool> cases[] = {
      {u"Profile", u"PROFILE", true},  {u"Äpfel", u"äPFEL", true}, {u"Ωμέγα", u"ΩΜΈΓΑ", true},
      {u"Straße", u"STRASSE", true},   {u"Profile", u"Profil", false}, {u"", u"", true},
      {u"a", u"", false},             {u"Ärger", u"Arger", false},
  };
  for (const auto& [a, b, eq] : cases) EXPECT_EQ(names_equal(a, b), eq);
}

TEST(Names, FieldsHoldFortyNineCharactersAndATerminator) {
  ConfigRecord r;
  const std::u16string n49(49, u'x');
  r.set_name(n49);
  EXPECT_EQ(r.name(), n49);
  // The field stores UTF-16, two bytes per unit, so byte offset 98 is where the 50th unit, the
  // terminator, begins.
  const std::size_t last = cfg::configuration_name.offset + 98;
  EXPECT_EQ(r.bytes()[last], 0);
  EXPECT_EQ(r.bytes()[last + 1], 0);

  // An 80-unit name is cut to the 49 units the field can hold, and the terminator is still
  // written.
  r.set_name(std::u16string(80, u'y'));
  EXPECT_EQ(r.name(), std::u16string(49, u'y'));
  EXPECT_EQ(r.bytes()[last], 0);
}

TEST(Names, CuttingNeverSplitsASurrogatePair) {
  std::u16string name(48, u'a');
  name += u"\U0001F3AE";  // two units at positions 48 and 49
  ConfigRecord r;
  r.set_name(name);
  // The emoji would take units 48 and 49, but only units 0 to 48 fit, so the whole pair is dropped
  // and 48 units remain.
  EXPECT_EQ(r.name(), std::u16string(48, u'a'));
}

TEST(Names, AFieldWithoutTerminatorReadsToItsEndOnly) {
  ConfigRecord r;
  for (std::size_t i = 0; i < 100; ++i) r.bytes()[cfg::configuration_name.offset + i] = 'z';
  // With no zero unit in the 100 bytes, reading stops at the end of the field's 50 units instead
  // of running into the next field.
  EXPECT_EQ(r.name().size(), 50u);
}

TEST(Names, UniqueNameRule) {
  std::set<std::u16string> taken;
  auto is_taken = [&](std::u16string_view n) {
    for (const auto& t : taken)
      if (names_equal(t, n)) return true;
    return false;
  };
  EXPECT_EQ(unique_name(u"Rifle", is_taken), u"Rifle");
  taken = {u"rifle"};
  EXPECT_EQ(unique_name(u"Rifle", is_taken), u"Rifle_1");
  taken = {u"rifle", u"RIFLE_1", u"Rifle_2"};
  EXPECT_EQ(unique_name(u"Rifle", is_taken), u"Rifle_3");
  // A suffix that would not fit shortens the base so the stored name stays free.
  const std::u16string long_name(49, u'n');
  taken = {long_name};
  // 49 units plus "_1" would make 51, so the base is cut to 47 and the result fits in 49.
  EXPECT_EQ(unique_name(long_name, is_taken), std::u16string(47, u'n') + u"_1");
}

TEST(Names, Utf8RoundTrip) {
  const std::string s = "Профиль ☆ \xF0\x9F\x8E\xAE";
  EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(s)), s);
  EXPECT_EQ(append_number(u"Profile ", 12), u"Profile 12");
}

}  // namespace
}  // namespace tarn
