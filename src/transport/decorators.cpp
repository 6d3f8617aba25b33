#include "transport/decorators.hpp"

#include <cerrno>
#include <cstring>

namespace tarn {

TracingTransport::TracingTransport(Transport& inner, const std::filesystem::path& file, std::string* error)
    : TransportDecorator(inner) {
  out_ = std::fopen(file.c_str(), "a");
  if (!out_ && error) *error = file.string() + ": cannot open the trace file: " + std::strerror(errno);
}

TracingTransport::~TracingTransport() {
  if (out_) std::fclose(out_);
}

void TracingTransport::line(const std::string& text) {
  if (!out_) return;
  std::lock_guard lock(mutex_);
  std::fputs(text.c_str(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void TracingTransport::set_vid_pid(std::uint32_t vid, std::uint32_t pid) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "vid_pid %04x %04x", vid, pid);
  line(buf);
  inner_.set_vid_pid(vid, pid);
}

void TracingTransport::open_monitor(DeviceMessageSink sink) {
  line("monitor");
  inner_.open_monitor(std::move(sink));
}

void TracingTransport::close_monitor() {
  line("close_monitor");
  inner_.close_monitor();
}

bool TracingTransport::open_feature_device() {
  const bool ok = inner_.open_feature_device();
  line(std::string("open_feature ") + (ok ? "1" : "0"));
  return ok;
}

void TracingTransport::close_feature_device() {
  line("close_feature");
  inner_.close_feature_device();
}

bool TracingTransport::open_report_device() {
  const bool ok = inner_.open_report_device();
  line(std::string("open_report ") + (ok ? "1" : "0"));
  return ok;
}

void TracingTransport::close_report_device() {
  line("close_report");
  inner_.close_report_device();
}

bool TracingTransport::set_feature(const std::uint8_t* r, std::size_t n) {
  line("set " + hex_bytes(r, n));
  return inner_.set_feature(r, n);
}

bool TracingTransport::get_feature(std::uint8_t* b, std::size_t n) {
  const bool ok = inner_.get_feature(b, n);
  line("get " + hex_bytes(b, n));
  return ok;
}

bool TracingTransport::write(const std::uint8_t* c, std::size_t n) {
  line("write " + hex_bytes(c, n));
  return inner_.write(c, n);
}

int TracingTransport::read(std::uint8_t* b, std::size_t n, int timeout_ms) {
  const int got = inner_.read(b, n, timeout_ms);
  line("read " + (got > 0 ? hex_bytes(b, static_cast<std::size_t>(got)) : std::to_string(got)));
  return got;
}

void TracingTransport::pause(int ms) {
  line("sleep " + std::to_string(ms));
  inner_.pause(ms);
}

}  // namespace tarn
