#pragma once
// The real mouse over hidraw (hidapi), with a libudev monitor for arrival and removal.
//
// Which hidraw node carries what is a property of the mouse, not of the protocol. Every hidraw
// node whose HID device has the mouse's HID_ID (bus:vendor:product, whatever its parent) is
// found through udev and its report descriptor read from sysfs and parsed: feature reports go to
// the node and report ID that carry an 8-byte feature report, output chunks to the one that
// carries a 64-byte output report (the same node or another), and the mouse's own events are read
// from an input report of a vendor-defined collection. Where several fit, a vendor-defined
// collection wins. Each report goes out with its report ID in front, or 0 (none) when the
// descriptor numbers no report, as hidapi asks. When no descriptor can be read, the choice of
// old stands: the interface with a vendor-defined usage page (0xFF00 and above), or else the
// highest-numbered one, for everything, without report IDs.
//
// hidapi and libudev are reached through two small interfaces (HidApi, UdevSource) so that the
// backend's own logic (framing, choosing the nodes, bookkeeping of the device nodes, turning
// input reports into messages) runs in tests against stand-ins.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/transport.hpp"
#include "transport/report_descriptor.hpp"

namespace tarn {

// How the mouse reports its own changes: an input report whose first byte is the event class
// (0x05 report rate, 0x07 DPI level, 0x08 profile) and whose second byte is the value. Anything
// else is not an event.
std::optional<DeviceMessage> input_report_to_message(const std::uint8_t* report, std::size_t length);

struct HidInterfaceInfo {
  std::string path;
  int interface_number = -1;
  unsigned usage_page = 0;
};
// The interface that carries the configuration traffic, from the device's interfaces.
std::optional<HidInterfaceInfo> choose_interface(const std::vector<HidInterfaceInfo>& interfaces);

// The same for an input report read from a node: with a report ID, only that report counts, and
// the ID in front of it is dropped.
std::optional<DeviceMessage> input_report_to_message(const std::uint8_t* report, std::size_t length,
                                                     std::uint8_t report_id);

// A report or chunk as hidapi takes it: its report ID in front (0 when the device numbers none).
std::vector<unsigned char> frame_report(const std::uint8_t* bytes, std::size_t length, std::uint8_t report_id = 0);

// Whether a HID device's HID_ID ("0003:000004D9:0000A09F": bus, vendor and product in hex) names
// the mouse with this VID/PID, on any bus.
bool hid_id_matches(const std::string& hid_id, std::uint32_t vid, std::uint32_t pid);

// One hidraw node of the system, and what its report descriptor says when it is the mouse's.
struct HidNodeInfo {
  std::string path;           // /dev/hidrawN
  std::string hid_id;         // of its HID device; empty when unknown
  bool ours = false;          // the HID_ID is the mouse's
  int interface_number = -1;  // as hidapi reports it (-1: not known, or no USB interface)
  unsigned usage_page = 0;    // hidapi's usage page of the node, for the choice of old
  bool readable = true;       // by this user (true when not known)
  bool writable = true;
  std::optional<std::vector<std::uint8_t>> descriptor;  // nothing when it could not be read
  std::optional<ReportDescriptor> parsed;               // nothing when it could not be parsed
  std::string descriptor_error;                         // why there is no `parsed`
};

// Where one kind of traffic goes: a node and the report ID to put in front (0: none). An empty
// path means nowhere; `why` says how it was chosen or why nothing was.
struct HidRoute {
  std::string path;
  std::uint8_t report_id = 0;
  std::string why;
  bool found() const { return !path.empty(); }
};

struct HidRoutes {
  HidRoute feature;               // 8-byte feature reports
  HidRoute output;                // 64-byte output chunks
  HidRoute events;                // input reports carrying the mouse's own changes
  bool from_descriptors = false;  // false: the choice of old, for want of readable descriptors
};

// Chooses the nodes and report IDs from the mouse's nodes (those `ours`), parsed or not.
HidRoutes choose_routes(const std::vector<HidNodeInfo>& nodes);

// The packaged udev rule, if one of udev's rule folders holds it.
struct UdevRuleStatus {
  std::filesystem::path path;   // empty when not installed
  bool keys_on_hid_id = false;  // it matches the HID device (KERNELS=="0003:04D9:A09F.*")
  bool installed() const { return !path.empty(); }
};
inline constexpr const char* kUdevRuleName = "70-tarn-mouse.rules";
std::vector<std::filesystem::path> udev_rule_folders();
UdevRuleStatus find_udev_rule(const std::vector<std::filesystem::path>& folders, std::uint32_t vid, std::uint32_t pid);

// The hidraw nodes of our mouse that are present. A removed node has no parent left to ask
// whether it was ours, so the nodes are remembered from the first scan and every "add" on.
class HidNodes {
 public:
  // The nodes present when watching starts; true when the mouse is there.
  bool seed(std::vector<std::string> nodes);
  // An "add" of one of our nodes: true when it is the mouse's first (an arrival). A node seen
  // already (an "add" that raced the first scan) is nothing new.
  bool add(const std::string& node);
  // A "remove": true when it took the mouse's last node (a removal). Other nodes are not ours.
  bool remove(const std::string& node);
  bool present() const { return !nodes_.empty(); }

 private:
  std::vector<std::string> nodes_;
};

// The hidapi calls the backend makes. Handles are opaque; 0 is none.
class HidApi {
 public:
  using Handle = std::uintptr_t;
  virtual ~HidApi() = default;
  virtual std::vector<HidInterfaceInfo> enumerate(std::uint32_t vid, std::uint32_t pid) = 0;
  virtual Handle open_path(const std::string& path) = 0;
  virtual void close(Handle device) = 0;
  // Lengths or -1, as hidapi gives them.
  virtual int send_feature_report(Handle device, const unsigned char* data, std::size_t length) = 0;
  virtual int get_feature_report(Handle device, unsigned char* data, std::size_t length) = 0;
  virtual int write(Handle device, const unsigned char* data, std::size_t length) = 0;
  virtual int read_timeout(Handle device, unsigned char* data, std::size_t length, int milliseconds) = 0;
  virtual std::string error(Handle device) = 0;
};

// The udev calls: the hidraw nodes of one mouse, their descriptors and their comings and goings.
class UdevSource {
 public:
  struct Event {
    std::string action;  // "add", "remove", ...
    std::string node;    // /dev/hidrawN
    bool ours = false;   // for an "add": the node's HID_ID is the mouse's with the VID/PID asked for
  };
  virtual ~UdevSource() = default;
  // The mouse's nodes present now.
  virtual std::vector<std::string> scan(std::uint32_t vid, std::uint32_t pid) = 0;
  // Every hidraw node with its HID_ID and whether this user may read and write it; the mouse's
  // own (`ours`) with their report descriptors. By default the nodes of scan(), not described.
  virtual std::vector<HidNodeInfo> nodes(std::uint32_t vid, std::uint32_t pid);
  // A descriptor that becomes readable when an event waits; -1 when there is no monitor.
  virtual int fd() = 0;
  virtual std::optional<Event> receive(std::uint32_t vid, std::uint32_t pid) = 0;
};

std::unique_ptr<HidApi> make_hidapi();
std::unique_ptr<UdevSource> make_udev_source();

class HidTransport final : public Transport {
 public:
  HidTransport();
  // Test seam: the library calls go to `api`; the monitor uses what `udev` makes.
  HidTransport(std::unique_ptr<HidApi> api, std::function<std::unique_ptr<UdevSource>()> udev);
  ~HidTransport() override;

  void set_vid_pid(std::uint32_t vid, std::uint32_t pid) override;
  void open_monitor(DeviceMessageSink sink) override;
  void close_monitor() override;
  bool open_feature_device() override;
  void close_feature_device() override;
  bool open_report_device() override;
  void close_report_device() override;
  bool set_feature(const std::uint8_t* report, std::size_t length) override;
  bool get_feature(std::uint8_t* buffer, std::size_t length) override;
  bool write(const std::uint8_t* chunk, std::size_t length) override;
  int read(std::uint8_t* buffer, std::size_t length, int timeout_ms) override;
  std::string name() const override { return "hid"; }
  std::string last_error() const override;
  bool access_denied() const override;

  // What `tarnctl device --probe` shows: every node looked at, the mouse's with their reports,
  // the choice, and whether opening worked (the probe opens the mouse when it is closed).
  struct Probe {
    std::vector<HidNodeInfo> nodes;  // every hidraw node udev and hidapi listed; ours marked
    HidRoutes routes;
    bool opened = false;
    bool access_denied = false;
    std::string last_error;
  };
  Probe probe();

 private:
  std::vector<HidNodeInfo> find_nodes();
  bool open_device();
  void close_device();
  void close_handles();  // with device_mutex_ held
  void monitor_loop();
  void note_error(std::string error);
  std::string access_advice(const std::string& path) const;

  std::unique_ptr<HidApi> api_;
  std::function<std::unique_ptr<UdevSource>()> make_udev_;
  std::uint32_t vid_ = 0;
  std::uint32_t pid_ = 0;
  std::mutex device_mutex_;
  std::vector<HidApi::Handle> opened_;  // one handle per node in use
  HidApi::Handle feature_ = 0, output_ = 0, events_ = 0;
  std::uint8_t feature_id_ = 0, output_id_ = 0, events_id_ = 0;
  HidRoutes routes_;
  mutable std::mutex error_mutex_;
  std::string last_error_;
  bool access_denied_ = false;

  DeviceMessageSink sink_;
  std::atomic<bool> monitoring_{false};
  std::thread monitor_;
  int wake_fd_[2] = {-1, -1};
};

}  // namespace tarn
