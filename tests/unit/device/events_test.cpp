/*
 * Checks how DeviceEvents turns window messages into outcomes. Button events edit the current
 * configuration in the shared store. Connection events only change the tracked connection state
 * and leave the mouse to the WriteWorker. The fixture builds everything DeviceEvents needs over a
 * RecordingTransport, so any traffic to the mouse shows up. The worker's thread is not started.
 */
#include <gtest/gtest.h>

#include "device/events.hpp"
#include "support/recording_transport.hpp"
#include "support/temp_dir.hpp"

namespace tarn {
namespace {

using test::RecordingTransport;
using Kind = EventOutcome::Kind;

class EventsTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir must precede store, transport precede link, and
  // worker precede events.
  EventsTest()
      : store(dir / "Data"),
        link(transport),
        worker(store, mutex, description, link, pointer),
        events(store, mutex, worker) {
    store.load(3389, u"Profile ", u"Onboard ", nullptr);
    // Marks the loaded configuration as what the mouse holds, so the connection case can check
    // that nothing here invalidates it.
    worker.set_last_applied(store.current(), true);
  }
  ConstProfileView profile() { return store.current().active_profile(); }

  test::TempDir dir;
  ConfigStore store;
  std::mutex mutex;
  DeviceDescription description;
  RecordingTransport transport;
  DeviceLink link;
  NoPointerSettings pointer;
  WriteWorker worker;
  DeviceEvents events;
};

TEST(EventCodes, MessagesFoldIntoClassAndValue) {
  // A connection message gets 0x7F in the top byte: wparam 1 gives value 1, 0 gives 2, and an
  // unknown 5 gives 0.
  EXPECT_EQ(fold_event({kMsgConnectionEvent, 1, 77}), 0x7F000001u);
  EXPECT_EQ(fold_event({kMsgConnectionEvent, 0, 0}), 0x7F000002u);
  EXPECT_EQ(fold_event({kMsgConnectionEvent, 5, 0}), 0x7F000000u);
  // wparam fills the upper 16 bits and only the low 16 bits of lparam are kept: 0x0708 and 0x12345
  // fold to 0x07082345.
  EXPECT_EQ(fold_event({kMsgDeviceEvent, 0x0708, 0x12345}), 0x07082345u);
}

TEST_F(EventsTest, MouseButtonsChangeTheCurrentProfileWithinTheirRanges) {
  struct Case {
    std::uint32_t wparam;
    std::uint32_t lparam;
    Kind kind;
    int value;
  };
  // Values are one-based: DPI lparam 1..8 gives level 0..7 and profile lparam 1..5 gives profile
  // 0..4, while rate codes 1, 4 and 8 give indexes 3, 1 and 0. Anything else, or an unknown
  // wparam, is ignored.
  const Case cases[] = {
      {0x0500, 4, Kind::report_rate, 1}, {0x0500, 8, Kind::report_rate, 0}, {0x0500, 1, Kind::report_rate, 3},
      {0x0500, 3, Kind::none, 0},        {0x0500, 0, Kind::none, 0},        {0x0500, 9, Kind::none, 0},
      {0x0708, 8, Kind::dpi_level, 7},   {0x0700, 1, Kind::dpi_level, 0},   {0x0700, 9, Kind::none, 0},
      {0x0700, 0, Kind::none, 0},        {0x0800, 5, Kind::profile, 4},     {0x0800, 0, Kind::none, 0},
      {0x0800, 6, Kind::none, 0},        {0x0900, 1, Kind::none, 0},        {0x0000, 1, Kind::none, 0},
  };
  for (const auto& c : cases) {
    const ConfigRecord before = store.current();
    const auto outcome = events.handle({kMsgDeviceEvent, c.wparam, c.lparam});
    EXPECT_EQ(outcome.kind, c.kind) << std::hex << c.wparam << " " << c.lparam;
    if (c.kind == Kind::none) {
      EXPECT_TRUE(before == store.current()) << std::hex << c.wparam << " " << c.lparam;
      continue;
    }
    EXPECT_EQ(outcome.value, c.value);
    EXPECT_TRUE(outcome.configuration_changed());
    if (c.kind == Kind::report_rate) {
      EXPECT_EQ(profile().get(prof::report_rate_index), c.value);
    }
    if (c.kind == Kind::dpi_level) {
      EXPECT_EQ(profile().get(prof::dpi_level), c.value);
    }
    if (c.kind == Kind::profile) {
      EXPECT_EQ(store.current().view().get(cfg::active_profile), c.value);
    }
    // Back to profile 0, so the next case reads the same profile that profile() returns.
    store.current().view().set(cfg::active_profile, 0);
  }
  EXPECT_TRUE(transport.take().empty());  // nothing goes to the mouse
}

// On the UI thread nothing waits for the mouse: arrival and removal only go to the worker's queue
// (its thread is not running here), and a removal counts at once.
TEST_F(EventsTest, ConnectionEventsGoToTheWorkerAndNeverTouchTheMouseHere) {
  struct Case {
    ConnectionState before;
    std::uint32_t wparam;
    Kind kind;
    ConnectionState after;
  };
  // Arrival never changes the state here, because opening the device is the worker's job. Removal
  // sets it at once unless it is already removed.
  const Case cases[] = {
      {ConnectionState::removed, 1, Kind::arrived, ConnectionState::removed},
      {ConnectionState::absent_at_start, 1, Kind::arrived, ConnectionState::absent_at_start},
      {ConnectionState::connected, 1, Kind::none, ConnectionState::connected},
      {ConnectionState::connected, 0, Kind::removed, ConnectionState::removed},
      {ConnectionState::absent_at_start, 0, Kind::removed, ConnectionState::removed},
      {ConnectionState::removed, 0, Kind::none, ConnectionState::removed},
      {ConnectionState::connected, 7, Kind::none, ConnectionState::connected},
  };
  for (const auto& c : cases) {
    events.set_state(c.before);
    EXPECT_EQ(events.handle({kMsgConnectionEvent, c.wparam, 0}).kind, c.kind) << c.wparam;
    EXPECT_EQ(events.state(), c.after) << c.wparam;
  }
  EXPECT_TRUE(transport.take().empty());
  // Neither kind of event may invalidate what the mouse was marked as holding.
  EXPECT_TRUE(worker.last_applied_valid());
}

}  // namespace
}  // namespace tarn
