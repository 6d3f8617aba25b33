#pragma once
// Transports that wrap another one: a trace of every call, and a run that only pretends to wait.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "device/transport.hpp"
#include "store/hex.hpp"

namespace tarn {

// Forwards every call to the wrapped transport.
class TransportDecorator : public Transport {
 public:
  explicit TransportDecorator(Transport& inner) : inner_(inner) {}
  void set_vid_pid(std::uint32_t vid, std::uint32_t pid) override { inner_.set_vid_pid(vid, pid); }
  void open_monitor(DeviceMessageSink sink) override { inner_.open_monitor(std::move(sink)); }
  void close_monitor() override { inner_.close_monitor(); }
  bool open_feature_device() override { return inner_.open_feature_device(); }
  void close_feature_device() override { inner_.close_feature_device(); }
  bool open_report_device() override { return inner_.open_report_device(); }
  void close_report_device() override { inner_.close_report_device(); }
  bool set_feature(const std::uint8_t* r, std::size_t n) override { return inner_.set_feature(r, n); }
  bool get_feature(std::uint8_t* b, std::size_t n) override { return inner_.get_feature(b, n); }
  bool write(const std::uint8_t* c, std::size_t n) override { return inner_.write(c, n); }
  int read(std::uint8_t* b, std::size_t n, int timeout_ms) override { return inner_.read(b, n, timeout_ms); }
  void pause(int ms) override { inner_.pause(ms); }
  std::string name() const override { return inner_.name(); }
  std::string last_error() const override { return inner_.last_error(); }
  bool access_denied() const override { return inner_.access_denied(); }

 protected:
  Transport& inner_;
};

// Pauses are recorded by the trace but not slept; for dry runs against the virtual mouse.
class NoWaitTransport final : public TransportDecorator {
 public:
  using TransportDecorator::TransportDecorator;
  void pause(int) override {}
};

// Appends one line per call to a file:
//   set 01 88 00 00 00 00 00 76      a feature report as sent
//   get 80 01 04 00 00 00 00 00      the reply buffer after a feature read
//   write <64 bytes>                 an output chunk
//   sleep 30                         a pacing pause in milliseconds
//   vid_pid 04d9 a09f, monitor, open_feature, open_report 1, close_feature, close_report, read <n>
// Hex is lowercase, two digits, single spaces. Lines of one call are never split by another thread.
// A line that cannot be written (a full disk) ends the trace; the calls still go through, and
// error() and finish() say what was lost.
class TracingTransport final : public TransportDecorator {
 public:
  // Opens `file` for appending, "-" being standard output; `error` is set and the trace is off
  // when it cannot be opened. Only a regular file (made when missing) is taken: a FIFO would hold
  // the open, or every line, until somebody reads it, and a device is no place for a trace.
  TracingTransport(Transport& inner, const std::filesystem::path& file, std::string* error = nullptr);
  ~TracingTransport() override;
  bool tracing() const { return out_ != nullptr; }
  // Empty while every line reached the file; else why the trace stopped.
  std::string error() const;
  // Flushes and closes the file (standard output is only flushed); false with `error` set when
  // a line or the close failed. The trace is off afterwards.
  bool finish(std::string* error);

  void set_vid_pid(std::uint32_t vid, std::uint32_t pid) override;
  void open_monitor(DeviceMessageSink sink) override;
  void close_monitor() override;
  bool open_feature_device() override;
  void close_feature_device() override;
  bool open_report_device() override;
  void close_report_device() override;
  bool set_feature(const std::uint8_t* r, std::size_t n) override;
  bool get_feature(std::uint8_t* b, std::size_t n) override;
  bool write(const std::uint8_t* c, std::size_t n) override;
  int read(std::uint8_t* b, std::size_t n, int timeout_ms) override;
  void pause(int ms) override;

 private:
  void line(const std::string& text);
  void lost(int errno_value);  // notes the first write error; the mutex is held
  mutable std::mutex mutex_;
  std::FILE* out_ = nullptr;
  std::string file_;
  bool standard_output_ = false;
  std::string error_;
};

}  // namespace tarn
