#pragma once
// A transport wired straight to a VirtualMouse in the same process, for unit tests of the layers
// above the transport: no socket, no threads of its own.
//
// The monitor sink is called synchronously, on the thread that plugs, unplugs or presses the
// mouse, after the mouse has released its lock (so a sink may call back into the transport).
//
// Transfers need an open device, as with a real HID handle: open_report_device (or
// open_feature_device) succeeds while the mouse is plugged in and its VID/PID match what
// set_vid_pid gave; after the mouse is unplugged the handle is stale and every transfer fails
// until the device is opened again.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/transport.hpp"
#include "emulator/virtual_mouse.hpp"

namespace tarn::emu {

class InProcessTransport : public Transport {
 public:
  // `sleep_on_pause` false records the pacing pauses without sleeping, so tests run fast.
  explicit InProcessTransport(VirtualMouse& mouse, bool sleep_on_pause = false);
  ~InProcessTransport() override;
  InProcessTransport(const InProcessTransport&) = delete;
  InProcessTransport& operator=(const InProcessTransport&) = delete;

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
  // The virtual mouse sends its events through the monitor, never as input reports: this waits
  // out the timeout (unless pauses are skipped) and reports none.
  int read(std::uint8_t* buffer, std::size_t length, int timeout_ms) override;
  void pause(int milliseconds) override;
  std::string name() const override { return "in-process"; }
  std::string last_error() const override;

  VirtualMouse& mouse() { return mouse_; }
  // Every pause asked for, in order, and their sum.
  std::vector<int> pauses() const;
  long long paused_ms() const;
  // What the mouse said about the last transfer (Fault::none when it took it).
  Fault last_fault() const { return last_fault_.load(); }

 private:
  bool open();
  bool record(Fault fault);

  VirtualMouse& mouse_;
  const bool sleep_;
  std::atomic<std::uint64_t> session_{0};
  std::atomic<Fault> last_fault_{Fault::none};
  std::optional<std::uint32_t> vid_;
  std::optional<std::uint32_t> pid_;
  std::mutex monitor_mutex_;
  int listener_ = 0;
  mutable std::mutex pauses_mutex_;
  std::vector<int> pauses_;
};

}  // namespace tarn::emu
