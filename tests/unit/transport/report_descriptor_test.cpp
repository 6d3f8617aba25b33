// The report descriptor reader: the reports of each layout, and the descriptors it refuses.

#include "transport/report_descriptor.hpp"

#include <gtest/gtest.h>

#include "emulator/hid_layouts.hpp"

namespace tarn {
namespace {

using emu::Bytes;
using emu::operator+;

// "kind id bytes page" for every report, in order.
std::vector<std::string> summary(const ReportDescriptor& d) {
  std::vector<std::string> out;
  for (const auto& r : d.reports) {
    char page[8];
    // The "%04X" format pads the usage page to four upper-case hex digits, so page 0x1 reads
    // "0001" and page 0xFF00 reads "FF00"; snprintf never writes past the eight bytes of `page`.
    std::snprintf(page, sizeof page, "%04X", d.collections.at(r.collection).usage_page);
    // Each line reads like "feature 5 8 FF00": kind, report ID (0 when the descriptor numbers no
    // reports), length in bytes, then the usage page of the report's collection.
    out.push_back(std::string(report_kind_name(r.kind)) + " " + std::to_string(r.id) + " " + std::to_string(r.bytes()) +
                  " " + page);
  }
  return out;
}

TEST(ReportDescriptor, EachLayoutShowsItsReportsWithTheirCollections) {
  struct Case {
    const char* name;
    Bytes descriptor;
    bool numbered;
    std::size_t collections;
    std::vector<std::string> reports;
  };
  // `numbered` says whether the descriptor gives its reports IDs. Layout b has two collections:
  // report 1 sits on page 0001 and reports 5 to 7 on the vendor page FF00.
  const Case cases[] = {
      {"a", emu::layout_a(), false, 1, {"feature 0 8 FF00", "output 0 64 FF00", "input 0 8 FF00"}},
      {"b", emu::layout_b(), true, 2, {"input 1 4 0001", "feature 5 8 FF00", "output 6 64 FF00", "input 7 8 FF00"}},
      {"c feature", emu::layout_c_feature(), false, 1, {"feature 0 8 FF00", "input 0 8 FF00"}},
      {"c output", emu::layout_c_output(), true, 1, {"output 2 64 FF00"}},
      {"d keyboard", emu::layout_d_keyboard(), false, 1, {"input 0 8 0001", "output 0 1 0001", "feature 0 8 0001"}},
      // A Usage of four bytes carries its own page; Push and Pop keep the report ID; a long item
      // is skipped.
      {"extended usage, push/pop, long item",
       Bytes{0x0B, 0x01, 0x00, 0x00, 0xFF, 0xA1, 0x01, 0x85, 0x03, 0xA4, 0x85, 0x04} + emu::feature(8) +
           Bytes{0xB4, 0xFE, 0x02, 0x10, 0xAA, 0xBB} + emu::feature(2) + Bytes{0xC0},
       true,
       1,
       {"feature 4 8 FF00", "feature 3 2 FF00"}},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto d = parse_report_descriptor(c.descriptor.data(), c.descriptor.size(), &error);
    // ASSERT ends the whole test at the first case that fails to parse, printing the case name and
    // the reader's own error text.
    ASSERT_TRUE(d.has_value()) << c.name << ": " << error;
    EXPECT_EQ(d->numbered, c.numbered) << c.name;
    EXPECT_EQ(d->collections.size(), c.collections) << c.name;
    EXPECT_EQ(summary(*d), c.reports) << c.name;
  }
  // The mouse collection's usage, the vendor collection's.
  const Bytes b = emu::layout_b();
  // The error argument is left out here, so a failure gives no text.
  const auto d = parse_report_descriptor(b.data(), b.size());
  // Collections keep descriptor order: index 0 is layout b's mouse collection (usage 0x02) and
  // index 1 is the vendor one (usage 0x01).
  EXPECT_EQ(d->collections[0].usage, 0x02u);
  EXPECT_EQ(d->collections[1].usage, 0x01u);
  EXPECT_TRUE(d->collections[1].vendor());
  EXPECT_FALSE(d->collections[0].vendor());
}

TEST(ReportDescriptor, RefusesWhatIsNotADescriptorSayingWhereAndWhy) {
  struct Case {
    Bytes descriptor;
    const char* error;
  };
  // That is 255 × 65535 = 16,711,425 bits, about 2 MB in one field, far above the 4096-byte bound
  // on a report.
  const Bytes big_field = {0x75, 0xFF, 0x96, 0xFF, 0xFF};  // 255 bits, 65535 times
  const Case cases[] = {
      {{}, "an empty descriptor"},
      {emu::unparsable(), "a truncated item at byte 7"},
      {{0x06, 0x00, 0xFF, 0xA1, 0x01}, "a collection that is not closed at byte 5"},
      {{0xC0}, "an end of collection without a collection at byte 0"},
      {{0xA1, 0x01, 0x85, 0x00, 0xC0}, "report ID 0 at byte 2"},
      {Bytes{0xA1, 0x01} + emu::feature(8) + Bytes{0x85, 0x01, 0xC0}, "a report ID after reports without one"},
      {Bytes{0xA1, 0x01, 0xA4, 0x85, 0x01, 0xB4} + emu::feature(8) + Bytes{0xC0},
       "a report without an ID in a descriptor that numbers its reports"},
      {Bytes{0xA1, 0x01} + big_field + Bytes{0xB1, 0x02, 0xC0}, "a report longer than 4096 bytes"},
      {Bytes{0xA1, 0x01, 0xB4, 0xC0}, "a pop without a push"},
      {emu::feature(8), "a report field outside any collection"},
      {{0xFE, 0x05, 0x10, 0x01}, "a truncated long item at byte 0"},
      {{0x09, 0x01}, "no collection"},
      {Bytes(4097, 0x00), "longer than 4096 bytes"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_report_descriptor(c.descriptor.data(), c.descriptor.size(), &error).has_value()) << c.error;
    // Only a substring has to match, so the reader's message may add more, such as where in the
    // descriptor the fault lies.
    EXPECT_NE(error.find(c.error), std::string::npos) << error << " / expected " << c.error;
  }
  // Collections nested past the bound.
  Bytes deep;
  // Forty nested opens with no closes. The test expects the depth error, not the error for an
  // unclosed collection, so the reader must refuse the nesting before it reaches the end of the
  // data.
  for (int i = 0; i < 40; ++i) deep.insert(deep.end(), {0xA1, 0x00});
  std::string error;
  EXPECT_FALSE(parse_report_descriptor(deep.data(), deep.size(), &error).has_value());
  EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
}

}  // namespace
}  // namespace tarn
