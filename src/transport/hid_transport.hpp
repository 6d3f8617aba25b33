#pragma once
// The real mouse over hidraw (hidapi), with a libudev monitor for arrival and removal.
//
// Which interface carries what is a property of the mouse, not of the protocol: feature reports
// and output chunks go to the interface with a vendor-defined usage page (0xFF00 and above), or
// else the highest-numbered interface of the device; input events are read from the same one.
// The mouse uses no report IDs, so a 0 is put in front of every report and chunk as hidapi asks.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/transport.hpp"

struct hid_device_;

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

class HidTransport final : public Transport {
 public:
  HidTransport();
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

 private:
  bool open_device();
  void close_device();
  void monitor_loop();

  std::uint32_t vid_ = 0;
  std::uint32_t pid_ = 0;
  std::mutex device_mutex_;
  hid_device_* device_ = nullptr;

  DeviceMessageSink sink_;
  std::atomic<bool> monitoring_{false};
  std::thread monitor_;
  int wake_fd_[2] = {-1, -1};
};

}  // namespace tarn
