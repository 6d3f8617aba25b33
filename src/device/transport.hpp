#pragma once
// The transport binding: the entry points through which every byte reaches the mouse, as one
// interface with a backend per kind of connection (hid, virtual, in-process) and decorators
// (tracing, no-wait).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace tarn {

// Window messages the monitor sends.
inline constexpr int kMsgDeviceEvent = 1325;      // wParam: event class in bits 8..15; lParam: value
inline constexpr int kMsgConnectionEvent = 1326;  // wParam: 1 arrived, 0 removed

struct DeviceMessage {
  int message = 0;
  std::uint32_t wparam = 0;
  std::uint32_t lparam = 0;
};

// Called on the monitor's own thread; the receiver hands the message to the UI thread.
using DeviceMessageSink = std::function<void(const DeviceMessage&)>;

inline constexpr std::size_t kReportSize = 8;
inline constexpr std::size_t kChunkSize = 64;

class Transport {
 public:
  virtual ~Transport() = default;

  virtual void set_vid_pid(std::uint32_t vid, std::uint32_t pid) = 0;
  // Starts watching for arrival, removal and input events; messages go to `sink`.
  virtual void open_monitor(DeviceMessageSink sink) = 0;
  virtual void close_monitor() = 0;
  virtual bool open_feature_device() = 0;
  virtual void close_feature_device() = 0;
  // True when the mouse is present and opened.
  virtual bool open_report_device() = 0;
  virtual void close_report_device() = 0;
  // Sends an 8-byte feature report; true when it was sent.
  virtual bool set_feature(const std::uint8_t* report, std::size_t length) = 0;
  // Reads a feature report into `buffer`, whose byte 0 names the report being read.
  virtual bool get_feature(std::uint8_t* buffer, std::size_t length) = 0;
  // Writes one 64-byte output chunk.
  virtual bool write(const std::uint8_t* chunk, std::size_t length) = 0;
  // Reads one input report, waiting at most `timeout_ms`; returns the length read, 0 on timeout,
  // -1 on error.
  virtual int read(std::uint8_t* buffer, std::size_t length, int timeout_ms) = 0;

  // The pacing pause between packets. Part of the transport so that a trace records it and a
  // no-wait run can skip it.
  virtual void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

  // A short name for messages ("hid", "virtual", ...).
  virtual std::string name() const = 0;
  // Why the last call failed, when the backend can tell ("unplugged", the server's answer...).
  virtual std::string last_error() const { return {}; }
  // True when the last open found the mouse but this user may not open it; last_error() then
  // says how to allow it.
  virtual bool access_denied() const { return false; }
};

}  // namespace tarn
