/*
 * Connects transport calls directly to a VirtualMouse. open checks the optional VID/PID filter and
 * takes a session number from the mouse. Each transfer passes that session to the mouse and stores
 * the mouse's fault in last_fault_. The monitor keeps one listener at a time under its own mutex.
 * Pauses are logged under a separate mutex and are slept only when sleep_ is set.
 */
#include "emulator/in_process_transport.hpp"

#include <chrono>
#include <numeric>
#include <span>
#include <thread>

namespace tarn::emu {

InProcessTransport::InProcessTransport(VirtualMouse& mouse, bool sleep_on_pause) : mouse_(mouse), sleep_(sleep_on_pause) {}

InProcessTransport::~InProcessTransport() { close_monitor(); }

void InProcessTransport::set_vid_pid(std::uint32_t vid, std::uint32_t pid) {
  vid_ = vid;
  pid_ = pid;
}

void InProcessTransport::open_monitor(DeviceMessageSink sink) {
  std::lock_guard lock(monitor_mutex_);
  // Replacing the sink removes the old listener first, so at most one is registered.
  if (listener_) mouse_.remove_listener(listener_);
  listener_ = mouse_.add_listener(std::move(sink));
}

void InProcessTransport::close_monitor() {
  std::lock_guard lock(monitor_mutex_);
  if (listener_) mouse_.remove_listener(listener_);
  listener_ = 0;
}

bool InProcessTransport::open() {
  // A backend looking for another VID/PID would not find this mouse.
  const auto& d = mouse_.description();
  // An unset VID or PID matches anything; a mismatch also drops any session already open.
  if ((vid_ && *vid_ != d.vid) || (pid_ && *pid_ != d.pid)) {
    session_ = 0;
    return false;
  }
  session_ = mouse_.open_session();
  // A zero session from the mouse means it could not be opened.
  return session_ != 0;
}

bool InProcessTransport::open_feature_device() { return open(); }
// Both devices share one session, so closing either one closes both.
void InProcessTransport::close_feature_device() { session_ = 0; }
bool InProcessTransport::open_report_device() { return open(); }
void InProcessTransport::close_report_device() { session_ = 0; }

bool InProcessTransport::record(Fault fault) {
  last_fault_ = fault;
  // Like a HID transfer, success means the mouse received the packet, not that it liked it.
  return fault != Fault::unplugged && fault != Fault::not_open;
}

bool InProcessTransport::set_feature(const std::uint8_t* report, std::size_t length) {
  // The atomic session is read once, so the check and the transfer use the same value.
  const std::uint64_t s = session_;
  if (!s || !report) return record(Fault::not_open);
  return record(mouse_.set_feature(std::span(report, length), s));
}

bool InProcessTransport::get_feature(std::uint8_t* buffer, std::size_t length) {
  const std::uint64_t s = session_;
  if (!s || !buffer) return record(Fault::not_open);
  return record(mouse_.get_feature(std::span(buffer, length), s));
}

bool InProcessTransport::write(const std::uint8_t* chunk, std::size_t length) {
  const std::uint64_t s = session_;
  if (!s || !chunk) return record(Fault::not_open);
  return record(mouse_.write(std::span(chunk, length), s));
}

int InProcessTransport::read(std::uint8_t*, std::size_t, int timeout_ms) {
  // Fails when the mouse's open_session returns a number other than the one held, which is how a
  // stale handle shows up.
  if (!session_ || mouse_.open_session() != session_) return -1;
  if (sleep_ && timeout_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
  return 0;
}

void InProcessTransport::pause(int milliseconds) {
  {
    std::lock_guard lock(pauses_mutex_);
    pauses_.push_back(milliseconds);
  }
  if (sleep_ && milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string InProcessTransport::last_error() const {
  const Fault f = last_fault_.load();
  return f == Fault::none ? std::string() : fault_name(f);
}

std::vector<int> InProcessTransport::pauses() const {
  std::lock_guard lock(pauses_mutex_);
  return pauses_;
}

long long InProcessTransport::paused_ms() const {
  std::lock_guard lock(pauses_mutex_);
  // Sums as long long, so the total does not overflow an int.
  return std::accumulate(pauses_.begin(), pauses_.end(), 0LL);
}

}  // namespace tarn::emu
