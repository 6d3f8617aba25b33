/*
 * Covers the transport layer: how HID input reports become device messages, which interface is
 * chosen, how HidTransport fails with no mouse, and how TracingTransport logs each call over a
 * stacked NoWaitTransport.
 */
#include <gtest/gtest.h>

#include "transport/decorators.hpp"
#include "transport/hid_transport.hpp"
#include "support/recording_transport.hpp"
#include "support/temp_dir.hpp"

#include <fstream>

namespace tarn {
namespace {

TEST(HidInput, EventReportsBecomeDeviceMessages) {
  struct Case {
    std::vector<std::uint8_t> report;
    bool event;
    std::uint32_t wparam;
    std::uint32_t lparam;
  };
  // A first byte of 5, 7 or 8 moves into the high byte of wparam, and the second byte becomes
  // lparam, with extra bytes ignored. Other first bytes, a lone byte or an empty report give no
  // message.
  const Case cases[] = {
      {{0x05, 0x04}, true, 0x0500, 4}, {{0x07, 0x08, 0xFF}, true, 0x0700, 8}, {{0x08, 0x02}, true, 0x0800, 2},
      {{0x06, 0x01}, false, 0, 0},     {{0x05}, false, 0, 0},                 {{}, false, 0, 0},
  };
  for (const auto& c : cases) {
    const auto m = input_report_to_message(c.report.data(), c.report.size());
    ASSERT_EQ(m.has_value(), c.event);
    if (!m) continue;
    EXPECT_EQ(m->message, kMsgDeviceEvent);
    EXPECT_EQ(m->wparam, c.wparam);
    EXPECT_EQ(m->lparam, c.lparam);
  }
}

TEST(HidInput, TheVendorInterfaceCarriesTheConfiguration) {
  EXPECT_FALSE(choose_interface({}).has_value());
  // The 0xFF00 entry wins wherever it sits. Without one, the 0x0C entry is chosen over the 0x01
  // entries in either order.
  EXPECT_EQ(choose_interface({{"a", 0, 0x01}, {"b", 1, 0xFF00}, {"c", 2, 0x0C}})->path, "b");
  EXPECT_EQ(choose_interface({{"a", 0, 0x01}, {"c", 2, 0x0C}, {"b", 1, 0x01}})->path, "c");
}

TEST(HidTransport, WithoutAMouseEveryCallFailsQuietly) {
  HidTransport t;
  // With no device for this pair, opening fails and every later call fails too, with read giving
  // -1.
  t.set_vid_pid(0xFFFF, 0xFFFE);
  EXPECT_FALSE(t.open_report_device());
  std::uint8_t report[8] = {1, 0x88, 0, 0, 0, 0, 0, 0x76};
  EXPECT_FALSE(t.set_feature(report, 8));
  EXPECT_FALSE(t.get_feature(report, 8));
  EXPECT_FALSE(t.write(report, 8));
  EXPECT_EQ(t.read(report, 8, 0), -1);
}

TEST(Tracing, EveryCallIsOneLineInTheTraceFormat) {
  test::TempDir dir;
  test::RecordingTransport inner;
  inner.reply = {0x01, 0x04};
  {
    // As tarnctl stacks them: the trace outside, the no-wait layer inside.
    NoWaitTransport quiet(inner);
    TracingTransport t(quiet, dir / "trace");
    t.set_vid_pid(0x04D9, 0xA09F);
    t.open_report_device();
    const std::uint8_t r[8] = {0x01, 0x88, 0, 0, 0, 0, 0, 0x76};
    t.set_feature(r, 8);
    std::uint8_t g[8] = {0x80};
    t.get_feature(g, 8);
    std::uint8_t chunk[64] = {};
    chunk[63] = 0xAB;
    t.write(chunk, 64);
    t.pause(30);
  }
  std::ifstream in(dir / "trace");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "vid_pid 04d9 a09f");
  EXPECT_EQ(lines[1], "open_report 1");
  EXPECT_EQ(lines[2], "set 01 88 00 00 00 00 00 76");
  // The inner reply lands after the 0x80 kept in byte 0, and the rest of the buffer stays zero.
  EXPECT_EQ(lines[3], "get 80 01 04 00 00 00 00 00");
  // Six characters for "write ", then 64 bytes as two hex digits each, separated by single spaces.
  EXPECT_EQ(lines[4].size(), 6u + 64 * 3 - 1);
  EXPECT_EQ(lines[4].substr(lines[4].size() - 5), "00 ab");
  EXPECT_EQ(lines[5], "sleep 30");
  // The trace saw the pause; the no-wait layer kept it from the backend.
  EXPECT_EQ(inner.take().back().substr(0, 5), "write");
}

TEST(Tracing, AnUnwritableTraceIsAnError) {
  test::RecordingTransport inner;
  std::string error;
  TracingTransport t(inner, "/nonexistent/dir/trace", &error);
  EXPECT_FALSE(t.tracing());
  // The failure names the path in the error string, and tracing() stays false.
  EXPECT_NE(error.find("/nonexistent/dir/trace"), std::string::npos);
}

}  // namespace
}  // namespace tarn
