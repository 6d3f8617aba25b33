// The hid backend's own logic against stand-ins for hidapi and libudev: framing, the choice of
// interface, failures that travel up, node bookkeeping and input reports; the choice of nodes and
// report IDs from report descriptors.

#include "transport/hid_transport.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "emulator/hid_layouts.hpp"
#include "support/temp_dir.hpp"

namespace tarn {
namespace {

// Implements HidApi in memory. open_path returns the handle mapped to a path, or 0 for a path it
// does not know. Every transfer is logged twice: in calls without the handle, and in routed with
// the handle in front, so tests can check which node each set of bytes went to. Setting
// fail_transfers makes every transfer return -1.
class FakeHidApi final : public HidApi {
 public:
  std::vector<HidInterfaceInfo> interfaces;
  std::map<std::string, Handle> openable;  // path -> handle
  std::vector<std::string> calls;
  std::vector<std::string> routed;                                  // "<handle> <call> <bytes>" for every transfer
  // Each read_timeout pops one queued report, cut to the caller's buffer. It returns 0 when the
  // handle's queue is empty.
  std::map<Handle, std::deque<std::vector<unsigned char>>> inputs;  // what read_timeout gives
  bool fail_transfers = false;

  std::vector<HidInterfaceInfo> enumerate(std::uint32_t, std::uint32_t) override { return interfaces; }
  Handle open_path(const std::string& path) override {
    calls.push_back("open " + path);
    const auto it = openable.find(path);
    return it == openable.end() ? 0 : it->second;
  }
  void close(Handle d) override { calls.push_back("close " + std::to_string(d)); }
  int send_feature_report(Handle d, const unsigned char* data, std::size_t n) override {
    return log(d, "feature", data, n);
  }
  int get_feature_report(Handle d, unsigned char* data, std::size_t n) override {
    log(d, "get", data, n);
    if (fail_transfers) return -1;
    // Byte 2 of the framed buffer is byte 1 of the reply once the report ID is taken off, which is
    // where the tests expect 0x42.
    data[2] = 0x42;
    return static_cast<int>(n);
  }
  int write(Handle d, const unsigned char* data, std::size_t n) override { return log(d, "write", data, n); }
  int read_timeout(Handle d, unsigned char* data, std::size_t n, int) override {
    auto& q = inputs[d];
    if (q.empty()) return 0;
    const auto report = q.front();
    q.pop_front();
    const std::size_t got = std::min(n, report.size());
    std::copy_n(report.begin(), got, data);
    return static_cast<int>(got);
  }
  std::string error(Handle) override { return "Broken pipe"; }

 private:
  int log(Handle d, const char* what, const unsigned char* data, std::size_t n) {
    std::string line = what;
    for (std::size_t i = 0; i < n; ++i) line += " " + std::to_string(data[i]);
    calls.push_back(line);
    routed.push_back(std::to_string(d) + " " + line);
    return fail_transfers ? -1 : static_cast<int>(n);
  }
};

// Events are handed in by the test; a pipe makes the monitor's poll() see them. `listed` are the
// hidraw nodes with their descriptors, when the test gives them.
class FakeUdev final : public UdevSource {
 public:
  // Used for the monitor: shares the test's mutex and queue, takes one byte from fd for each
  // event, and scan reports present.
  FakeUdev(std::vector<std::string> present, std::mutex& m, std::deque<Event>& q, int fd)
      : present_(std::move(present)), mutex_(m), queue_(q), fd_(fd) {}
  // Used for listing: binds to its own mutex and queue, leaves fd at -1, and nodes returns listed.
  // Those own members are declared before the references, so they are constructed first.
  explicit FakeUdev(std::vector<HidNodeInfo> listed)
      : listed_(std::move(listed)), mutex_(own_mutex_), queue_(own_queue_) {}
  std::vector<std::string> scan(std::uint32_t, std::uint32_t) override { return present_; }
  std::vector<HidNodeInfo> nodes(std::uint32_t vid, std::uint32_t pid) override {
    // An empty list falls back to the base class's nodes.
    return listed_.empty() ? UdevSource::nodes(vid, pid) : listed_;
  }
  int fd() override { return fd_; }
  // Reading the pipe byte first keeps the fd's readiness in step with the queue, since each byte
  // the test writes releases exactly one event.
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
  std::vector<HidNodeInfo> listed_;
  std::mutex own_mutex_;
  std::deque<Event> own_queue_;
  std::mutex& mutex_;
  std::deque<Event>& queue_;
  int fd_ = -1;
};

// frame_report puts report ID 0 in front of the 8 bytes, so the result is 9 bytes long.
TEST(HidLogic, ReportsGetReportIdZeroInFront) {
  const std::uint8_t report[] = {0x01, 0x88, 0, 0, 0, 0, 0, 0x76};
  const auto framed = frame_report(report, sizeof report);
  ASSERT_EQ(framed.size(), 9u);
  EXPECT_EQ(framed[0], 0);
  EXPECT_TRUE(std::equal(report, report + 8, framed.begin() + 1));
}

// The first byte picks the class. 0x05, 0x07 and 0x08 become kMsgDeviceEvent, with wparam the
// first byte shifted left by 8 and lparam the second byte; {0x07, 8, 9} gives 0x0700 and 8, and
// the extra byte is ignored. 0x06, a lone byte or an empty report give no message.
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

// HidNodes tracks distinct node paths. add is true only when the set goes from empty to one node,
// and remove only when it goes from one to empty. Traced: hidraw3 arrives (true), is added again
// (false), hidraw4 joins (false), unknown hidraw9 is removed (false), hidraw3 leaves (false),
// hidraw4 leaves (true), hidraw4 again (false), hidraw5 arrives (true). An empty seed reports
// nothing.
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
  // The seed counts a path listed twice by the scan as one node, so a single remove empties the
  // set.
  EXPECT_TRUE(nodes.seed({"/dev/hidraw1", "/dev/hidraw1"}));
  EXPECT_TRUE(nodes.remove("/dev/hidraw1"));  // a node seen twice by the scan is one node
}

TEST(HidBackend, OpensTheVendorInterfaceFramesTransfersAndReportsFailures) {
  auto api = std::make_unique<FakeHidApi>();
  FakeHidApi& fake = *api;
  // Only hidraw1 has usage page 0xFF01 and only it can be opened (handle 7). The transport must
  // pick it even though it is neither first nor the highest-numbered interface.
  fake.interfaces = {{"/dev/hidraw0", 0, 0x0001}, {"/dev/hidraw2", 2, 0x000C}, {"/dev/hidraw1", 1, 0xFF01}};
  fake.openable = {{"/dev/hidraw1", 7}};
  HidTransport hid(std::move(api), nullptr);
  const std::uint8_t report[8] = {0x80, 0, 0, 0, 0, 0, 0, 0x7F};
  EXPECT_FALSE(hid.set_feature(report, 8));  // not open yet
  EXPECT_EQ(hid.last_error(), "not open");
  ASSERT_TRUE(hid.open_report_device());
  // Feature and report access share the one handle, which is why calls shows a single open.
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
  // With no interfaces listed, opening fails with "no mouse found".
  EXPECT_FALSE(hid.open_report_device());
  EXPECT_EQ(hid.last_error(), "no mouse found");
}

TEST(HidBackend, TheMonitorTurnsNodeEventsIntoArrivalAndRemoval) {
  int pipe_fd[2];
  ASSERT_EQ(::pipe(pipe_fd), 0);
  std::mutex queue_mutex;
  std::deque<UdevSource::Event> queue;
  // The factory wraps the pipe's read end. The scan reports hidraw1 as present, so the set starts
  // with one node.
  HidTransport hid(std::make_unique<FakeHidApi>(), [&] {
    return std::make_unique<FakeUdev>(std::vector<std::string>{"/dev/hidraw1"}, queue_mutex, queue, pipe_fd[0]);
  });
  std::mutex got_mutex;
  std::condition_variable got_cv;
  std::vector<std::uint32_t> got;  // wparam of each connection message
  // The callback runs on the monitor's thread, so got is guarded by got_mutex and got_cv wakes the
  // waiting test. Any message other than a connection event is logged as 99.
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
  // Traced: hidraw8 is not ours, so its add and remove are ignored. Removing hidraw1 leaves
  // hidraw2, so nothing is sent yet. Removing hidraw2 empties the set and sends a removal (wparam
  // 0), and hidraw3 then sends an arrival (wparam 1). Remove events are matched by path even
  // though they carry ours = false.
  send("add", "/dev/hidraw8", false);
  send("remove", "/dev/hidraw8", false);
  send("remove", "/dev/hidraw1", false);
  send("remove", "/dev/hidraw2", false);
  send("add", "/dev/hidraw3", true);
  {
    std::unique_lock lock(got_mutex);
    // Waits up to 15 seconds for the two messages. If they never come the wait times out, and the
    // check against {0, 1} below reports what did arrive.
    EXPECT_TRUE(got_cv.wait_for(lock, std::chrono::seconds(15), [&] { return got.size() >= 2; }));
  }
  hid.close_monitor();
  EXPECT_EQ(got, (std::vector<std::uint32_t>{0, 1}));
  ::close(pipe_fd[0]);
  ::close(pipe_fd[1]);
}

// ---- nodes and report IDs from report descriptors ----------------------------------------------

struct NodeSpec {
  std::string path;
  // An empty value means the descriptor cannot be read; listed then sets descriptor_error for that
  // node.
  std::optional<emu::Bytes> descriptor;  // nothing: it cannot be read
  int interface_number = -1;
  unsigned usage_page = 0;  // as hidapi reports it
};

// Always puts a node of another device first, at hidraw9 with a parsable descriptor, so choosing
// it would show up in a failing test. Each spec node gets a hid_id that hid_id_matches accepts for
// 0x04D9/0xA09F and is marked as ours.
std::vector<HidNodeInfo> listed(const std::vector<NodeSpec>& specs) {
  std::vector<HidNodeInfo> out;
  // A node of another device, which must never be chosen.
  HidNodeInfo stranger;
  stranger.path = "/dev/hidraw9";
  stranger.hid_id = "0003:0000046D:0000C52B";
  stranger.descriptor = emu::layout_a();
  out.push_back(stranger);
  for (const auto& s : specs) {
    HidNodeInfo n;
    n.path = s.path;
    n.hid_id = "0003:000004D9:0000A09F";
    n.ours = true;
    n.interface_number = s.interface_number;
    n.usage_page = s.usage_page;
    n.descriptor = s.descriptor;
    if (!s.descriptor) n.descriptor_error = "Permission denied";
    out.push_back(n);
  }
  return out;
}

struct Layout {
  const char* name;
  std::vector<NodeSpec> nodes;
  // Expected: path and report ID of each kind (an empty path: none).
  std::string feature_path;
  int feature_id;
  std::string output_path;
  int output_id;
  std::string events_path;
  int events_id;
  // True when the routes must come from parsed descriptors, and false for the interface choice
  // used when no descriptor shows an 8-byte feature report.
  bool from_descriptors;
};

std::vector<Layout> layouts() {
  using namespace emu;
  return {
      {"(a) one vendor collection, no report IDs",
       {{"/dev/hidraw1", layout_a(), 0, 0xFF00}},
       "/dev/hidraw1",
       0,
       "/dev/hidraw1",
       0,
       "/dev/hidraw1",
       0,
       true},
      {"(b) mouse and vendor collections, numbered",
       {{"/dev/hidraw1", layout_b(), 0, 0x0001}},
       "/dev/hidraw1",
       5,
       "/dev/hidraw1",
       6,
       "/dev/hidraw1",
       7,
       true},
      {"(c) feature and output on two devices",
       {{"/dev/hidraw2", layout_c_output(), -1, 0xFF00}, {"/dev/hidraw1", layout_c_feature(), -1, 0xFF00}},
       "/dev/hidraw1",
       0,
       "/dev/hidraw2",
       2,
       "/dev/hidraw1",
       0,
       true},
      {"(d) a keyboard's feature report beside the vendor one",
       {{"/dev/hidraw1", layout_d_keyboard(), 0, 0x0001}, {"/dev/hidraw2", layout_a(), 1, 0xFF00}},
       "/dev/hidraw2",
       0,
       "/dev/hidraw2",
       0,
       "/dev/hidraw2",
       0,
       true},
      {"a descriptor that cannot be parsed: the choice of old (vendor usage page)",
       {{"/dev/hidraw1", unparsable(), 1, 0xFF00}, {"/dev/hidraw2", mouse_collection(0), 2, 0x0001}},
       "/dev/hidraw1",
       0,
       "/dev/hidraw1",
       0,
       "/dev/hidraw1",
       0,
       false},
      {"descriptors that cannot be read: the choice of old (highest interface)",
       {{"/dev/hidraw1", std::nullopt, 0, 0x0001}, {"/dev/hidraw2", std::nullopt, 2, 0x000C}},
       "/dev/hidraw2",
       0,
       "/dev/hidraw2",
       0,
       "/dev/hidraw2",
       0,
       false},
      {"only a plain mouse: nothing to configure",
       {{"/dev/hidraw1", mouse_collection(0), 0, 0x0001}},
       "",
       0,
       "",
       0,
       "",
       0,
       true},
  };
}

// Formats bytes as FakeHidApi::log does, with a space before each decimal value, so expected lines
// can be compared directly with routed.
std::string bytes_line(const std::vector<int>& bytes) {
  std::string line;
  for (const int b : bytes) line += " " + std::to_string(b);
  return line;
}

TEST(HidDescriptors, EachLayoutGivesItsNodesReportIdsAndFraming) {
  for (const auto& layout : layouts()) {
    SCOPED_TRACE(layout.name);
    const auto nodes = listed(layout.nodes);
    auto api = std::make_unique<FakeHidApi>();
    FakeHidApi& fake = *api;
    std::map<std::string, HidApi::Handle> handle_of;
    for (std::size_t i = 0; i < layout.nodes.size(); ++i) {
      const auto& n = layout.nodes[i];
      fake.interfaces.push_back({n.path, n.interface_number, n.usage_page});
      // Handles start at 10 so none is 0, which open_path returns for a path it cannot open.
      handle_of[n.path] = 10 + i;
    }
    fake.openable = handle_of;
    // The nodes are copied into the factory, so each FakeUdev it makes lists the same layout.
    HidTransport hid(std::move(api), [nodes] { return std::make_unique<FakeUdev>(nodes); });
    hid.set_vid_pid(0x04D9, 0xA09F);

    const HidTransport::Probe probe = hid.probe();
    EXPECT_EQ(probe.routes.from_descriptors, layout.from_descriptors);
    EXPECT_EQ(probe.routes.feature.path, layout.feature_path) << probe.routes.feature.why;
    EXPECT_EQ(probe.routes.feature.report_id, layout.feature_id);
    EXPECT_EQ(probe.routes.output.path, layout.output_path) << probe.routes.output.why;
    EXPECT_EQ(probe.routes.output.report_id, layout.output_id);
    EXPECT_EQ(probe.routes.events.path, layout.events_path) << probe.routes.events.why;
    EXPECT_EQ(probe.routes.events.report_id, layout.events_id);
    // The probe lists every node it saw, the other device's included, hence the extra one.
    EXPECT_EQ(probe.nodes.size(), layout.nodes.size() + 1);  // with the stranger
    // With no feature route nothing is opened, open_report_device explains why, and no transfer
    // reaches hidapi.
    if (layout.feature_path.empty()) {
      EXPECT_FALSE(probe.opened);
      EXPECT_FALSE(hid.open_report_device());
      EXPECT_EQ(hid.last_error(), "no report descriptor of the mouse shows an 8-byte feature report");
      EXPECT_TRUE(fake.routed.empty());
      continue;
    }
    ASSERT_TRUE(probe.opened) << probe.last_error;
    ASSERT_TRUE(hid.open_feature_device());
    ASSERT_TRUE(hid.open_report_device());

    // Each report goes to its node with its report ID in front, 0 for none.
    const std::string fh = std::to_string(handle_of[layout.feature_path]);
    const std::string oh = std::to_string(handle_of[layout.output_path]);
    const std::uint8_t sync[8] = {0x01, 0x88, 0, 0, 0, 0, 0, 0x76};
    ASSERT_TRUE(hid.set_feature(sync, 8));
    // Worked for layout (b): the sync report goes to hidraw1's handle as "feature 5 1 136 0 0 0 0
    // 0 118", with feature ID 5 in front.
    EXPECT_EQ(fake.routed.back(), fh + " feature" + bytes_line({layout.feature_id, 1, 136, 0, 0, 0, 0, 0, 118}));
    std::uint8_t version[8] = {0x80};
    ASSERT_TRUE(hid.get_feature(version, 8));
    EXPECT_EQ(fake.routed.back(), fh + " get" + bytes_line({layout.feature_id, 128, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(version[1], 0x42);
    std::uint8_t chunk[64] = {};
    chunk[0] = 0xAA;
    chunk[63] = 0xBB;
    ASSERT_TRUE(hid.write(chunk, 64));
    // The 64-byte chunk goes out as 65 bytes with the output report ID in front: 6 for layout (b),
    // 0 for layouts without IDs.
    std::vector<int> framed(65, 0);
    framed[0] = layout.output_id;
    framed[1] = 0xAA;
    framed[64] = 0xBB;
    EXPECT_EQ(fake.routed.back(), oh + " write" + bytes_line(framed));

    // Events: the profile press comes as the events' report; a pointer report with another ID
    // in front is not an event.
    const HidApi::Handle eh = handle_of[layout.events_path];
    const auto id = static_cast<std::uint8_t>(layout.events_id);
    // When the events report has an ID, a report with ID 1 is queued first; reading it must return
    // 0. The next read returns the events report with its ID removed, so the buffer starts with
    // 0x08. Without an ID the report is queued and read back as it is.
    if (id) fake.inputs[eh].push_back({1, 0x08, 0x02, 0, 0});
    fake.inputs[eh].push_back(id ? std::vector<unsigned char>{id, 0x08, 3, 0, 0, 0, 0, 0, 0}
                                 : std::vector<unsigned char>{0x08, 3, 0, 0, 0, 0, 0, 0});
    std::uint8_t report[64] = {};
    if (id) {
      EXPECT_EQ(hid.read(report, sizeof report, 0), 0);
    }
    const int got = hid.read(report, sizeof report, 0);
    ASSERT_GT(got, 1);
    const auto m = input_report_to_message(report, static_cast<std::size_t>(got));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->wparam, 0x0800u);
    EXPECT_EQ(m->lparam, 3u);

    // Open once per node, closed together.
    hid.close_feature_device();
    std::size_t opens = 0, closes = 0;
    for (const auto& c : fake.calls) {
      opens += c.rfind("open ", 0) == 0;
      closes += c.rfind("close ", 0) == 0;
    }
    // Feature and output on one node share a handle (one open); on two nodes there are two.
    // Closing the feature device closes every handle, and a later set_feature fails.
    EXPECT_EQ(opens, layout.feature_path == layout.output_path ? 1u : 2u);
    EXPECT_EQ(closes, opens);
    EXPECT_FALSE(hid.set_feature(sync, 8));
  }
}

TEST(HidDescriptors, TheProbeSaysWhyAVendorCollectionWonAndWhenItFellBack) {
  // Parses each readable descriptor before choose_routes, so nodes listed without a descriptor
  // stay unparsed.
  auto choose = [](std::vector<HidNodeInfo> nodes) {
    for (auto& n : nodes)
      if (n.descriptor) n.parsed = parse_report_descriptor(n.descriptor->data(), n.descriptor->size());
    return choose_routes(nodes);
  };
  // In layout (d) the keyboard node and the vendor node both carry an 8-byte feature report; the
  // why text counts the two and says the vendor-defined one won.
  const auto d =
      choose(listed({{"/dev/hidraw1", emu::layout_d_keyboard(), 0, 1}, {"/dev/hidraw2", emu::layout_a(), 1, 0xFF00}}));
  EXPECT_EQ(d.feature.why,
            "an 8-byte feature report without report ID in the vendor-defined collection (usage page 0xFF00, usage "
            "0x0001); 2 candidates, the vendor-defined one preferred");
  const auto b = choose(listed({{"/dev/hidraw1", emu::layout_b(), 0, 1}}));
  EXPECT_EQ(b.output.why,
            "a 64-byte output report with report ID 6 in the vendor-defined collection (usage page 0xFF00, usage "
            "0x0001); the only one");
  const auto old = choose(listed({{"/dev/hidraw1", emu::unparsable(), 0, 0xFF00}}));
  EXPECT_EQ(old.feature.why,
            "no report descriptor could be read or parsed: the interface hidapi gives a vendor-defined usage page, "
            "without report IDs");
  // One node has no descriptor, and the other shows an output report but no 8-byte feature report,
  // so the choice falls back to the vendor usage page hidapi gives.
  const auto some =
      choose(listed({{"/dev/hidraw1", std::nullopt, 3, 0x0C}, {"/dev/hidraw2", emu::layout_c_output(), 1, 0xFF00}}));
  EXPECT_EQ(some.output.path, "/dev/hidraw2");
  EXPECT_EQ(some.output.why,
            "1 of 2 report descriptors could not be read or parsed and the others show no 8-byte feature report: "
            "the interface hidapi gives a vendor-defined usage page, without report IDs");
  // Given no nodes at all, the reason must mention that no hidraw node was found.
  EXPECT_TRUE(choose_routes({}).feature.why.find("no hidraw node") != std::string::npos);
}

TEST(HidDescriptors, AMouseThisUserMayNotOpenIsSaidSoWithTheFix) {
  auto nodes = listed({{"/dev/hidraw1", emu::layout_a(), 0, 0xFF00}});
  // The node is listed but not readable or writable, and openable is empty, so hidapi cannot open
  // it. That combination must set access_denied, and the message must name the node and mention
  // udevadm trigger.
  nodes[1].readable = nodes[1].writable = false;
  auto api = std::make_unique<FakeHidApi>();
  api->interfaces = {{"/dev/hidraw1", 0, 0xFF00}};  // hidapi lists it, but cannot open it
  HidTransport hid(std::move(api), [nodes] { return std::make_unique<FakeUdev>(nodes); });
  hid.set_vid_pid(0x04D9, 0xA09F);
  EXPECT_FALSE(hid.open_report_device());
  EXPECT_TRUE(hid.access_denied());
  const std::string e = hid.last_error();
  EXPECT_NE(e.find("the mouse is connected, but this user may not open /dev/hidraw1 (permission denied)"),
            std::string::npos)
      << e;
  EXPECT_NE(e.find("udevadm trigger"), std::string::npos) << e;
  // A node that is there and readable but will not open is not a permission matter.
  nodes[1].readable = nodes[1].writable = true;
  auto api2 = std::make_unique<FakeHidApi>();
  api2->interfaces = {{"/dev/hidraw1", 0, 0xFF00}};
  HidTransport hid2(std::move(api2), [nodes] { return std::make_unique<FakeUdev>(nodes); });
  EXPECT_FALSE(hid2.open_report_device());
  EXPECT_FALSE(hid2.access_denied());
  EXPECT_EQ(hid2.last_error(), "/dev/hidraw1 cannot be opened");
}

TEST(HidDescriptors, TheMonitorReadsEventsFromTheVendorReportOnly) {
  const auto nodes = listed({{"/dev/hidraw1", emu::layout_b(), 0, 1}});
  auto api = std::make_unique<FakeHidApi>();
  FakeHidApi& fake = *api;
  fake.interfaces = {{"/dev/hidraw1", 0, 1}};
  fake.openable = {{"/dev/hidraw1", 7}};
  // A pointer report whose first data byte would read as a DPI change, then the profile press.
  fake.inputs[7] = {{1, 0x07, 0x02, 0, 0}, {7, 0x08, 4, 0, 0, 0, 0, 0, 0}};
  HidTransport hid(std::move(api), [nodes] { return std::make_unique<FakeUdev>(nodes); });
  hid.set_vid_pid(0x04D9, 0xA09F);
  ASSERT_TRUE(hid.open_report_device());
  std::mutex m;
  std::condition_variable cv;
  std::vector<DeviceMessage> got;
  hid.open_monitor([&](const DeviceMessage& msg) {
    std::lock_guard lock(m);
    got.push_back(msg);
    cv.notify_all();
  });
  {
    std::unique_lock lock(m);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(15), [&] { return !got.empty(); }));
  }
  hid.close_monitor();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].wparam, 0x0800u);
  EXPECT_EQ(got[0].lparam, 4u);
}

TEST(HidDescriptors, NodesAreOursByTheirHidId) {
  struct Case {
    const char* hid_id;
    bool ours;
  };
  // The hid_id must be exactly three colon-separated fields. The first is 0003 or 0005, and the
  // second and third hold the vendor and product IDs in eight hex digits, in either case. A wrong
  // ID, a missing or extra field, a non-hex character or a nine-digit field is rejected.
  const Case cases[] = {{"0003:000004D9:0000A09F", true},
                        {"0005:000004D9:0000A09F", true},
                        {"0003:000004d9:0000a09f", true},
                        {"0003:000004D9:0000A0A0", false},
                        {"0003:0000046D:0000A09F", false},
                        {"0003:000004D9", false},
                        {"", false},
                        {"0003:000004D9:0000A09F:1", false},
                        {"x003:000004D9:0000A09F", false},
                        {"0003:1000004D9:0000A09F", false}};
  for (const auto& c : cases) EXPECT_EQ(hid_id_matches(c.hid_id, 0x04D9, 0xA09F), c.ours) << c.hid_id;
}

// find_udev_rule searches the folders in the given order and returns the first one that holds
// kUdevRuleName. keys_on_hid_id says whether that file's rule matches on KERNELS with the HID id.
TEST(HidDescriptors, TheUdevRuleIsFoundInTheFirstFolderThatHoldsIt) {
  test::TempDir dir;
  const auto etc = dir / "etc", lib = dir / "lib";
  std::filesystem::create_directories(etc);
  std::filesystem::create_directories(lib);
  EXPECT_FALSE(find_udev_rule({etc, lib}, 0x04D9, 0xA09F).installed());
  std::ofstream(lib / kUdevRuleName) << "SUBSYSTEM==\"hidraw\", KERNELS==\"0003:04D9:A09F.*\", TAG+=\"uaccess\"\n";
  auto found = find_udev_rule({etc, lib}, 0x04D9, 0xA09F);
  EXPECT_EQ(found.path, lib / kUdevRuleName);
  EXPECT_TRUE(found.keys_on_hid_id);
  // An older copy in /etc hides it, and keys on the USB parent.
  std::ofstream(etc / kUdevRuleName) << "# KERNELS==\"0003:04D9:A09F.*\"\nSUBSYSTEM==\"hidraw\", "
                                        "ATTRS{idVendor}==\"04d9\", ATTRS{idProduct}==\"a09f\"\n";
  found = find_udev_rule({etc, lib}, 0x04D9, 0xA09F);
  EXPECT_EQ(found.path, etc / kUdevRuleName);
  EXPECT_FALSE(found.keys_on_hid_id);
}

TEST(HidDescriptors, ThePackagedRuleMatchesTheMouseByItsHidDevice) {
  // Reads the rule file kept under data/ in TARN_SOURCE_DIR; it must exist and match the mouse on
  // its HID id.
  std::ifstream in(std::string(TARN_SOURCE_DIR) + "/data/" + kUdevRuleName);
  ASSERT_TRUE(in);
  EXPECT_TRUE(find_udev_rule({std::string(TARN_SOURCE_DIR) + "/data"}, 0x04D9, 0xA09F).keys_on_hid_id);
}

}  // namespace
}  // namespace tarn
