#pragma once
// The real mouse over hidraw (hidapi), with a libudev monitor for arrival and removal.
//
// Which interface carries what is a property of the mouse, not of the protocol: feature reports
// and output chunks go to the interface with a vendor-defined usage page (0xFF00 and above), or
// else the highest-numbered interface of the device; input events are read from the same one.
// The mouse uses no report IDs, so a 0 is put in front of every report and chunk as hidapi asks.
//
// hidapi and libudev are reached through two small interfaces (HidApi, UdevSource) so that the
// backend's own logic (framing, choosing the interface, bookkeeping of the device nodes, turning
// input reports into messages) runs in tests against stand-ins.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/transport.hpp"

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

// A report or chunk as hidapi takes it: report ID 0 in front.
std::vector<unsigned char> frame_report(const std::uint8_t* bytes, std::size_t length);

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

// The udev calls of the monitor: the hidraw nodes of one mouse and their comings and goings.
class UdevSource {
 public:
  struct Event {
    std::string action;  // "add", "remove", ...
    std::string node;    // /dev/hidrawN
    bool ours = false;   // for an "add": the node belongs to the mouse with the VID/PID asked for
  };
  virtual ~UdevSource() = default;
  virtual std::vector<std::string> scan(std::uint32_t vid, std::uint32_t pid) = 0;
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

 private:
  bool open_device();
  void close_device();
  void monitor_loop();
  void note_error(std::string error);

  std::unique_ptr<HidApi> api_;
  std::function<std::unique_ptr<UdevSource>()> make_udev_;
  std::uint32_t vid_ = 0;
  std::uint32_t pid_ = 0;
  std::mutex device_mutex_;
  HidApi::Handle device_ = 0;
  mutable std::mutex error_mutex_;
  std::string last_error_;

  DeviceMessageSink sink_;
  std::atomic<bool> monitoring_{false};
  std::thread monitor_;
  int wake_fd_[2] = {-1, -1};
};

}  // namespace tarn
