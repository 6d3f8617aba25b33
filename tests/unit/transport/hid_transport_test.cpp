// The hid backend's own logic against stand-ins for hidapi and libudev: framing, the choice of
// interface, failures that travel up, node bookkeeping and input reports.

#include "transport/hid_transport.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace tarn {
namespace {

class FakeHidApi final : public HidApi {
 public:
  std::vector<HidInterfaceInfo> interfaces;
  std::map<std::string, Handle> openable;  // path -> handle
  std::vector<std::string> calls;
  bool fail_transfers = false;

  std::vector<HidInterfaceInfo> enumerate(std::uint32_t, std::uint32_t) override { return interfaces; }
  Handle open_path(const std::string& path) override {
    calls.push_back("open " + path);
    const auto it = openable.find(path);
    return it == openable.end() ? 0 : it->second;
  }
  void close(Handle d) override { calls.push_back("close " + std::to_string(d)); }
  int send_feature_report(Handle, const unsigned char* data, std::size_t n) override { return log("feature", data, n); }
  int get_feature_report(Handle, unsigned char* data, std::size_t n) override {
    log("get", data, n);
    if (fail_transfers) return -1;
    data[2] = 0x42;
    return static_cast<int>(n);
  }
  int write(Handle, const unsigned char* data, std::size_t n) override { return log("write", data, n); }
  int read_timeout(Handle, unsigned char*, std::size_t, int) override { return 0; }
  std::string error(Handle) override { return "Broken pipe"; }

 private:
  int log(const char* what, const unsigned char* data, std::size_t n) {
    std::string line = what;
    for (std::size_t i = 0; i < n; ++i) line += " " + std::to_string(data[i]);
    calls.push_back(line);
    return fail_transfers ? -1 : static_cast<int>(n);
  }
};

// Events are handed in by the test; a pipe makes the monitor's poll() see them.
class FakeUdev final : public UdevSource {
 public:
  FakeUdev(std::vector<std::string> present, std::mutex& m, std::deque<Event>& q, int fd)
      : present_(std::move(present)), mutex_(m), queue_(q), fd_(fd) {}
  std::vector<std::string> scan(std::uint32_t, std::uint32_t) override { return present_; }
  int fd() override { return fd_; }
  std::optional<Event> receive(std::uint32_t, std::uint32_t) override {
    char c;
    if (::read(fd_, &c, 1) != 1) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return std::nullopt;
    Event e = queue_.front();
    queue_.pop_front();
    return e;
  }

 private:
  std::vector<std::string> present_;
  std::mutex& mutex_;
  std::deque<Event>& queue_;
  int fd_;
};

TEST(HidLogic, ReportsGetReportIdZeroInFront) {
  const std::uint8_t report[] = {0x01, 0x88, 0, 0, 0, 0, 0, 0x76};
  const auto framed = frame_report(report, sizeof report);
  ASSERT_EQ(framed.size(), 9u);
  EXPECT_EQ(framed[0], 0);
  EXPECT_TRUE(std::equal(report, report + 8, framed.begin() + 1));
}

TEST(HidLogic, InputReportsBecomeDeviceEventsOfTheirClass) {
  struct Case {
    std::vector<std::uint8_t> report;
    bool event;
    std::uint32_t wparam, lparam;
  };
  const Case cases[] = {{{0x05, 4}, true, 0x0500, 4}, {{0x07, 8, 9}, true, 0x0700, 8}, {{0x08, 2}, true, 0x0800, 2},
                        {{0x06, 1}, false, 0, 0},     {{0x07}, false, 0, 0},           {{}, false, 0, 0}};
  for (const auto& c : cases) {
    const auto m = input_report_to_message(c.report.data(), c.report.size());
    ASSERT_EQ(m.has_value(), c.event) << c.report.size();
    if (m) {
      EXPECT_EQ(m->message, kMsgDeviceEvent);
      EXPECT_EQ(m->wparam, c.wparam);
      EXPECT_EQ(m->lparam, c.lparam);
    }
  }
}

TEST(HidLogic, NodesArriveWithTheFirstAndLeaveWithTheLast) {
  HidNodes nodes;
  EXPECT_FALSE(nodes.seed({}));
  struct Step {
    bool add;
    const char* node;
    bool changes;  // arrival for an add, removal for a remove
  };
  const Step steps[] = {{true, "/dev/hidraw3", true},   {true, "/dev/hidraw3", false},  {true, "/dev/hidraw4", false},
                        {false, "/dev/hidraw9", false}, {false, "/dev/hidraw3", false}, {false, "/dev/hidraw4", true},
                        {false, "/dev/hidraw4", false}, {true, "/dev/hidraw5", true}};
  for (const auto& s : steps) EXPECT_EQ(s.add ? nodes.add(s.node) : nodes.remove(s.node), s.changes) << s.node;
  EXPECT_TRUE(nodes.seed({"/dev/hidraw1", "/dev/hidraw1"}));
  EXPECT_TRUE(nodes.remove("/dev/hidraw1"));  // a node seen twice by the scan is one node
}

TEST(HidBackend, OpensTheVendorInterfaceFramesTransfersAndReportsFailures) {
  auto api = std::make_unique<FakeHidApi>();
  FakeHidApi& fake = *api;
  fake.interfaces = {{"/dev/hidraw0", 0, 0x0001}, {"/dev/hidraw2", 2, 0x000C}, {"/dev/hidraw1", 1, 0xFF01}};
  fake.openable = {{"/dev/hidraw1", 7}};
  HidTransport hid(std::move(api), nullptr);
  const std::uint8_t report[8] = {0x80, 0, 0, 0, 0, 0, 0, 0x7F};
  EXPECT_FALSE(hid.set_feature(report, 8));  // not open yet
  EXPECT_EQ(hid.last_error(), "not open");
  ASSERT_TRUE(hid.open_report_device());
  EXPECT_TRUE(hid.open_feature_device());  // one handle for both
  EXPECT_TRUE(hid.set_feature(report, 8));
  std::uint8_t reply[8] = {0x80};
  EXPECT_TRUE(hid.get_feature(reply, 8));
  EXPECT_EQ(reply[1], 0x42);  // the reply without its report ID
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"open /dev/hidraw1", "feature 0 128 0 0 0 0 0 0 127",
                                                  "get 0 128 0 0 0 0 0 0 0"}));
  fake.fail_transfers = true;
  const std::uint8_t chunk[64] = {};
  EXPECT_FALSE(hid.write(chunk, 64));
  EXPECT_EQ(hid.last_error(), "Broken pipe");
  EXPECT_FALSE(hid.set_feature(report, 8));
  EXPECT_FALSE(hid.get_feature(reply, 8));
  hid.close_report_device();
  EXPECT_EQ(fake.calls.back(), "close 7");

  // Without the vendor interface: the highest-numbered one; a mouse not there opens nothing.
  EXPECT_EQ(choose_interface({{"a", 0, 1}, {"b", 3, 2}, {"c", 1, 3}})->path, "b");
  fake.interfaces.clear();
  EXPECT_FALSE(hid.open_report_device());
  EXPECT_EQ(hid.last_error(), "no mouse found");
}

TEST(HidBackend, TheMonitorTurnsNodeEventsIntoArrivalAndRemoval) {
  int pipe_fd[2];
  ASSERT_EQ(::pipe(pipe_fd), 0);
  std::mutex queue_mutex;
  std::deque<UdevSource::Event> queue;
  HidTransport hid(std::make_unique<FakeHidApi>(), [&] {
    return std::make_unique<FakeUdev>(std::vector<std::string>{"/dev/hidraw1"}, queue_mutex, queue, pipe_fd[0]);
  });
  std::mutex got_mutex;
  std::condition_variable got_cv;
  std::vector<std::uint32_t> got;  // wparam of each connection message
  hid.open_monitor([&](const DeviceMessage& m) {
    std::lock_guard lock(got_mutex);
    got.push_back(m.message == kMsgConnectionEvent ? m.wparam : 99);
    got_cv.notify_all();
  });
  auto send = [&](const char* action, const char* node, bool ours) {
    {
      std::lock_guard lock(queue_mutex);
      queue.push_back({action, node, ours});
    }
    ASSERT_EQ(::write(pipe_fd[1], "x", 1), 1);
  };
  // Present at the start (hidraw1); a second node and a stranger come and go; the last of ours
  // leaves (removal); one comes back (arrival).
  send("add", "/dev/hidraw2", true);
  send("add", "/dev/hidraw8", false);
  send("remove", "/dev/hidraw8", false);
  send("remove", "/dev/hidraw1", false);
  send("remove", "/dev/hidraw2", false);
  send("add", "/dev/hidraw3", true);
  {
    std::unique_lock lock(got_mutex);
    EXPECT_TRUE(got_cv.wait_for(lock, std::chrono::seconds(15), [&] { return got.size() >= 2; }));
  }
  hid.close_monitor();
  EXPECT_EQ(got, (std::vector<std::uint32_t>{0, 1}));
  ::close(pipe_fd[0]);
  ::close(pipe_fd[1]);
}

}  // namespace
}  // namespace tarn
