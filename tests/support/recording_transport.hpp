#pragma once
// A transport that records every call as a trace line and never sleeps. It can fail like a mouse
// pulled out mid-write: from packet `fail_at` on (feature reports and chunks counted from 0),
// every transfer is refused.

#include <mutex>
#include <string>
#include <vector>

#include "device/transport.hpp"
#include "transport/decorators.hpp"

namespace tarn::test {

class RecordingTransport : public Transport {
 public:
  void set_vid_pid(std::uint32_t, std::uint32_t) override { add("vid_pid"); }
  void open_monitor(DeviceMessageSink sink) override {
    sink_ = std::move(sink);
    add("monitor");
  }
  void close_monitor() override { add("close_monitor"); }
  bool open_feature_device() override {
    add("open_feature");
    return present;
  }
  void close_feature_device() override { add("close_feature"); }
  bool open_report_device() override {
    add("open_report");
    return present;
  }
  void close_report_device() override { add("close_report"); }
  bool set_feature(const std::uint8_t* r, std::size_t n) override {
    add("set " + hex_bytes(r, n));
    return next_packet() && feature_result;
  }
  bool get_feature(std::uint8_t* b, std::size_t n) override {
    for (std::size_t i = 1; i < n && i - 1 < reply.size(); ++i) b[i] = reply[i - 1];
    add("get " + hex_bytes(b, n));
    return true;
  }
  bool write(const std::uint8_t* c, std::size_t n) override {
    add("write " + hex_bytes(c, n));
    return next_packet();
  }
  int read(std::uint8_t*, std::size_t, int) override { return 0; }
  void pause(int ms) override { add("sleep " + std::to_string(ms)); }
  std::string name() const override { return "recording"; }
  std::string last_error() const override { return failing_ ? "unplugged" : ""; }

  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    auto out = std::move(log);
    log.clear();
    return out;
  }
  void emit(const DeviceMessage& m) {
    if (sink_) sink_(m);
  }

  bool present = true;
  bool feature_result = true;
  long fail_at = -1;  // the first packet refused, counted from the last reset of `packets`
  long packets = 0;
  std::vector<std::uint8_t> reply;  // bytes 1.. of the next get_feature
  std::vector<std::string> log;

 private:
  bool next_packet() {
    failing_ = fail_at >= 0 && packets >= fail_at;
    ++packets;
    return !failing_;
  }
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    log.push_back(std::move(line));
  }
  std::mutex mutex_;
  DeviceMessageSink sink_;
  bool failing_ = false;
};

}  // namespace tarn::test
