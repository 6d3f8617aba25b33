/*
 * Checks the bytes DeviceLink sends through a RecordingTransport: eight-byte reports with a
 * trailing checksum, the pauses after them, two-chunk block transfers and the version query.
 */
#include <gtest/gtest.h>

#include "device/reports.hpp"
#include "support/recording_transport.hpp"

namespace tarn {
namespace {

using test::RecordingTransport;

TEST(Reports, Checksums) {
  struct Case {
    Report report;
    std::uint8_t checksum;
  };
  // Each checksum brings the sum of all eight bytes to 0xFF modulo 256: 0x01 + 0x88 + 0x76 = 0xFF,
  // and seven 0xFF bytes plus 0x06 also end in 0xFF.
  const Case cases[] = {
      {make_report(CMD_SYNC, {0x88}), 0x76},
      {make_report(CMD_VERSION), 0x7F},
      {make_report(0x0C, {0x01, 0x80}), 0x72},
      {make_report(0x0D, {0x05, 0x80}), 0x6D},
      {make_report(0x04, {0x01, 0x02}), 0xF8},
      {make_report(0x03, {0x01, 0x02}), 0xF9},
      {make_report(0xFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0x06},
  };
  for (const auto& c : cases) EXPECT_EQ(c.report[7], c.checksum) << hex_bytes(c.report.data(), 8);
  EXPECT_EQ(hex_bytes(make_report(CMD_SYNC, {0x88}).data(), 8), "01 88 00 00 00 00 00 76");
}

TEST(Reports, SettingReportsPauseOnlyWhenSent) {
  RecordingTransport t;
  DeviceLink link(t);
  link.sync();
  // Every feature call now reports failure, so the second sync and the setting are recorded
  // without the 20 ms pause.
  t.feature_result = false;
  link.sync();
  link.send_setting(make_report(CMD_ACTIVE_PROFILE, {1}));
  EXPECT_EQ(t.take(), (std::vector<std::string>{"set 01 88 00 00 00 00 00 76", "sleep 20",
                                                 "set 01 88 00 00 00 00 00 76", "set 02 01 00 00 00 00 00 fc"}));
}

TEST(Reports, BlocksTravelAsTwoChunksWithTheirPauses) {
  Block block{};
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i);
  struct Case {
    std::uint8_t command;
    std::uint8_t index;
    bool header_pause;
  };
  // Only profile block 0 and the button and data blocks pause after the announcement.
  const Case cases[] = {{CMD_PROFILE_BLOCK, 1, false}, {CMD_PROFILE_BLOCK, 5, false}, {CMD_PROFILE_BLOCK, 0, true},
                        {CMD_BUTTON_BLOCK, 3, true},   {CMD_DATA_BLOCK, 11, true}};
  for (const auto& c : cases) {
    RecordingTransport t;
    DeviceLink link(t);
    link.send_block(c.command, c.index, block);
    // The announcement carries the command, the index and 0x80. Each 64-byte half of the 128-byte
    // block is then followed by 30 ms.
    std::vector<std::string> expected{"set " + hex_bytes(make_report(c.command, {c.index, 0x80}).data(), 8)};
    if (c.header_pause) expected.push_back("sleep 30");
    expected.push_back("write " + hex_bytes(block.data(), 64));
    expected.push_back("sleep 30");
    expected.push_back("write " + hex_bytes(block.data() + 64, 64));
    expected.push_back("sleep 30");
    EXPECT_EQ(t.take(), expected) << int(c.command) << "/" << int(c.index);
  }
}

TEST(Reports, VersionQueryReadsBytesOneAndTwo) {
  RecordingTransport t;
  // The reply fills the report after its first byte, so the get line shows 80 and then these
  // bytes. Bytes one and two become high and low.
  t.reply = {0x01, 0x04, 0x00, 0x00, 0x00, 0x00, 0x7A};
  DeviceLink link(t);
  const auto v = link.query_version();
  EXPECT_EQ(v.high, 1);
  EXPECT_EQ(v.low, 4);
  EXPECT_EQ(t.take(), (std::vector<std::string>{"set 80 00 00 00 00 00 00 7f", "sleep 30",
                                                 "get 80 01 04 00 00 00 00 7a", "sleep 30"}));
}

}  // namespace
}  // namespace tarn
