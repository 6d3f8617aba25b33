/*
 * Drives a virtual mouse server over a Unix stream socket, using one JSON object per line in each
 * direction. VirtualMouseClient holds a single connection behind a mutex. It connects on demand
 * and drops the connection after any send failure, timeout or unreadable reply, so a late line can
 * never pass as the next answer. VirtualTransport maps the Transport calls onto "open", "close",
 * "set", "get", "write" and "ping" requests carrying hex bytes, and stores failures in last_error.
 * The monitor uses its own connection subscribed with "monitor". A thread reads event lines from
 * it into DeviceMessages, resubscribes when the server goes away, reports plug-state changes and
 * is stopped through a pipe.
 */
#include "transport/virtual_transport.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>

#include "device/virtual_mouse_protocol.hpp"
#include "store/hex.hpp"

namespace tarn {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A dump of a mouse full of macros is well under this; anything longer is not our server.
constexpr std::size_t kMaxLine = 64u << 20;
// This is the pause between subscription attempts while no server answers. The wait watches the
// wake pipe, so shutting down never has to wait for it to run out.
constexpr int kReconnectMs = 100;

// The result is clamped at 0, so a passed deadline means no time left. A negative value would make
// poll wait without limit.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Field readers that never throw: a reply of the wrong shape reads as a refusal.
bool flag(const json& j, const char* key) { return j.contains(key) && j[key].is_boolean() && j[key].get<bool>(); }
std::string text(const json& j, const char* key, const char* fallback) {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : fallback;
}
// Only unsigned JSON integers count, so negatives, floats and strings read as absent. Larger
// values keep only their low 32 bits after the cast.
std::optional<std::uint32_t> number(const json& j, const char* key) {
  if (!j.contains(key) || !j[key].is_number_unsigned()) return std::nullopt;
  return static_cast<std::uint32_t>(j[key].get<std::uint64_t>());
}

// Callers may pass a null `error` when they do not want the message, as subscribe does.
void set_error(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Connects within `timeout_ms` (a server whose queue is full makes a plain connect() wait) and
// only to a server run by this same user: another user's server would receive everything sent
// to "the mouse".
int connect_socket(const std::filesystem::path& path, int timeout_ms, std::string* error) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string p = path.string();
  // sun_path must also hold the terminating NUL, so a path of exactly sizeof sun_path bytes is
  // refused.
  if (p.size() >= sizeof addr.sun_path) {
    set_error(error, "socket path too long: " + p);
    return -1;
  }
  // The private-folder check runs only for the default socket folder; a socket anywhere else is
  // used as given.
  if (path.parent_path() == default_socket_folder()) {
    if (const std::string problem = private_folder_problem(path.parent_path()); !problem.empty()) {
      set_error(error, "no virtual mouse at " + p + " (" + problem + ")");
      return -1;
    }
  }
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  // Non-blocking from the start, so that every wait goes through a deadline.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    set_error(error, std::string("socket: ") + std::strerror(errno));
    return -1;
  }
  // EINTR retries at once. EAGAIN retries every 10 ms until the deadline, and any other errno
  // fails straight away.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) break;
    if (errno == EINTR) continue;
    // A Unix socket whose server has a full queue answers EAGAIN; it may make room soon.
    if (errno == EAGAIN && remaining_ms(deadline) > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    set_error(error, errno == EAGAIN ? "the virtual mouse at " + p + " does not take connections in time"
                                     : "no virtual mouse at " + p + " (" + std::strerror(errno) + ")");
    ::close(fd);
    return -1;
  }
  ucred peer{};
  socklen_t len = sizeof peer;
  // SO_PEERCRED gives the uid of the process at the far end. If the call fails or the uid differs
  // from this process's effective uid, the socket is closed.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::geteuid()) {
    set_error(error, "the virtual mouse at " + p + " is run by user " + std::to_string(peer.uid) +
                         ", not by this user (" + std::to_string(::geteuid()) + "); not using it");
    ::close(fd);
    return -1;
  }
  return fd;
}

// Keeps sending until every byte has gone, since send may take only part. MSG_NOSIGNAL turns a
// closed peer into an EPIPE error instead of SIGPIPE. A full socket buffer waits for POLLOUT, but
// never past the deadline.
bool send_all(int fd, const std::string& data, Clock::time_point deadline, std::string* error) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      const int left = remaining_ms(deadline);
      if (left == 0 || ::poll(&p, 1, left) <= 0) {
        set_error(error, "the virtual mouse server did not take the request in time");
        return false;
      }
      continue;
    }
    set_error(error, std::string("the virtual mouse server went away (") + std::strerror(errno) + ")");
    return false;
  }
  return true;
}

// `woken` means the wake descriptor became readable. `closed` covers end of stream, errors and an
// oversized line.
enum class LineStatus { ok, timeout, closed, woken };

// Reads one line into `line`; `wake_fd` (or -1) interrupts the wait. A negative deadline count
// waits without limit.
LineStatus read_line(int fd, std::string& buffer, std::string& line, std::optional<Clock::time_point> deadline,
                     int wake_fd) {
  for (;;) {
    // Lines already buffered are handed out before any new read, so several events that came in
    // one recv are returned one call at a time.
    if (const auto nl = buffer.find('\n'); nl != std::string::npos) {
      line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      return LineStatus::ok;
    }
    // Once more than kMaxLine bytes arrive without a newline, the connection counts as closed.
    if (buffer.size() > kMaxLine) return LineStatus::closed;
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int wait = deadline ? remaining_ms(*deadline) : -1;
    if (deadline && wait == 0) return LineStatus::timeout;
    const int r = ::poll(p, wake_fd >= 0 ? 2 : 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return LineStatus::closed;
    if (r == 0) return LineStatus::timeout;
    // A wake wins over data that became readable at the same moment, so stopping is never held up
    // by traffic.
    if (wake_fd >= 0 && (p[1].revents & POLLIN)) return LineStatus::woken;
    char chunk[65536];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      buffer.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      return LineStatus::closed;
    }
  }
}

}  // namespace

// ---- VirtualMouseClient -------------------------------------------------------------------------

VirtualMouseClient::VirtualMouseClient(std::filesystem::path socket, int timeout_ms)
    : socket_(std::move(socket)), timeout_ms_(timeout_ms) {}

VirtualMouseClient::~VirtualMouseClient() { disconnect(); }

// An existing connection is reused. A new one starts with an empty buffer, so bytes left from an
// earlier connection never mix in.
bool VirtualMouseClient::connect_locked(std::string* error) {
  if (fd_ >= 0) return true;
  fd_ = connect_socket(socket_, timeout_ms_, error);
  buffer_.clear();
  return fd_ >= 0;
}

void VirtualMouseClient::close_locked() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
}

void VirtualMouseClient::disconnect() {
  std::lock_guard lock(mutex_);
  close_locked();
}

bool VirtualMouseClient::connected() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0;
}

// The mutex covers the whole exchange, so replies pair with requests across threads. A single
// deadline covers both sending and the reply, so timeout_ms_ limits the round trip after
// connecting.
std::optional<json> VirtualMouseClient::request(const json& request, std::string* error) {
  std::lock_guard lock(mutex_);
  if (!connect_locked(error)) return std::nullopt;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms_);
  if (!send_all(fd_, request.dump() + "\n", deadline, error)) {
    close_locked();
    return std::nullopt;
  }
  std::string line;
  switch (read_line(fd_, buffer_, line, deadline, -1)) {
    case LineStatus::ok: break;
    case LineStatus::timeout:
      // A late reply would be taken for the answer to the next request: start afresh instead.
      set_error(error, "the virtual mouse server did not answer in time");
      close_locked();
      return std::nullopt;
    default:
      set_error(error, "the virtual mouse server went away");
      close_locked();
      return std::nullopt;
  }
  // Parsing does not throw, and anything other than an object fails. The connection is also
  // dropped here, because whatever else is in the buffer can no longer be trusted to line up.
  json reply = json::parse(line, nullptr, false);
  if (!reply.is_object()) {
    set_error(error, "the virtual mouse server sent something that is not a reply");
    close_locked();
    return std::nullopt;
  }
  return reply;
}

// ---- VirtualTransport ---------------------------------------------------------------------------

VirtualTransport::VirtualTransport(std::filesystem::path socket) : client_(std::move(socket)) {}
VirtualTransport::VirtualTransport() : VirtualTransport(virtual_mouse_socket_path()) {}

// Stops the monitor thread before the members it reads are destroyed.
VirtualTransport::~VirtualTransport() { close_monitor(); }

void VirtualTransport::note_error(std::string error) {
  std::lock_guard lock(error_mutex_);
  last_error_ = std::move(error);
}

std::string VirtualTransport::last_error() const {
  std::lock_guard lock(error_mutex_);
  return last_error_;
}

void VirtualTransport::set_vid_pid(std::uint32_t vid, std::uint32_t pid) {
  vid_ = vid;
  pid_ = pid;
}

// The VID and PID go out only when set. If the server refuses, its error text is stored. A reply
// with ok but without present returns false and leaves last_error untouched.
bool VirtualTransport::open_device() {
  json request = {{"op", "open"}};
  if (vid_) request["vid"] = *vid_;
  if (pid_) request["pid"] = *pid_;
  std::string error;
  const auto reply = client_.request(request, &error);
  if (!reply) {
    note_error(error);
    return false;
  }
  if (!flag(*reply, "ok")) {
    note_error(text(*reply, "error", "refused"));
    return false;
  }
  return flag(*reply, "present");
}

bool VirtualTransport::open_feature_device() { return open_device(); }
bool VirtualTransport::open_report_device() { return open_device(); }

// The close reply and any error are ignored.
void VirtualTransport::close_feature_device() { client_.request({{"op", "close"}}); }
void VirtualTransport::close_report_device() { client_.request({{"op", "close"}}); }

// A null pointer fails without sending anything and leaves last_error as it was. The bytes go out
// as hex in "data", and the reply is copied back only when the caller asks for it.
bool VirtualTransport::transfer(const char* op, const std::uint8_t* bytes, std::size_t length, json* reply) {
  if (!bytes) return false;
  std::string error;
  auto r = client_.request({{"op", op}, {"data", to_hex(std::span(bytes, length))}}, &error);
  if (!r) {
    note_error(error);
    return false;
  }
  if (!flag(*r, "ok")) {
    note_error(text(*r, "error", "refused"));
    return false;
  }
  if (reply) *reply = std::move(*r);
  return true;
}

bool VirtualTransport::set_feature(const std::uint8_t* report, std::size_t length) {
  return transfer("set", report, length, nullptr);
}

bool VirtualTransport::write(const std::uint8_t* chunk, std::size_t length) {
  return transfer("write", chunk, length, nullptr);
}

// The buffer's current contents go out as the request data. The reply's bytes are then copied over
// it up to the shorter of the two lengths, so a short reply leaves the rest of the buffer as it
// was.
bool VirtualTransport::get_feature(std::uint8_t* buffer, std::size_t length) {
  json reply;
  if (!transfer("get", buffer, length, &reply)) return false;
  const auto bytes = parse_hex(text(reply, "data", ""));
  if (!bytes) {
    note_error("the virtual mouse server sent a reply without bytes");
    return false;
  }
  for (std::size_t i = 0; i < length && i < bytes->size(); ++i) buffer[i] = (*bytes)[i];
  return true;
}

// No input reports come through here. A ping checks that the server still answers, then the call
// sleeps the full timeout and returns 0 bytes, which the caller reads as nothing arriving in time.
int VirtualTransport::read(std::uint8_t*, std::size_t, int timeout_ms) {
  std::string error;
  if (!client_.request({{"op", "ping"}}, &error)) {
    note_error(error);
    return -1;
  }
  if (timeout_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
  return 0;
}

// ---- the monitor --------------------------------------------------------------------------------

namespace {

// Connects and subscribes; the mouse's plug state on success.
std::optional<bool> subscribe(const std::filesystem::path& socket, int* fd, std::string& buffer) {
  *fd = connect_socket(socket, 2000, nullptr);
  // The subscription uses its own connection with two seconds for connecting and the exchange, so
  // events never interleave with the replies on client_'s connection.
  if (*fd < 0) return std::nullopt;
  buffer.clear();
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  std::string line;
  if (send_all(*fd, json{{"op", "monitor"}}.dump() + "\n", deadline, nullptr) &&
      read_line(*fd, buffer, line, deadline, -1) == LineStatus::ok) {
    const json reply = json::parse(line, nullptr, false);
    // The `plugged` flag gives the starting plug state; lines that followed the reply stay in
    // `buffer` for the loop.
    if (reply.is_object() && flag(reply, "ok")) return flag(reply, "plugged");
  }
  ::close(*fd);
  *fd = -1;
  return std::nullopt;
}

}  // namespace

// Any running monitor is stopped first, so only one thread exists at a time. If the pipe cannot be
// made, no thread starts. If the first subscription fails, the thread still starts and keeps
// retrying.
void VirtualTransport::open_monitor(DeviceMessageSink sink) {
  close_monitor();
  std::lock_guard lock(monitor_mutex_);
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_[0] = wake_[1] = -1;
    note_error(std::string("pipe: ") + std::strerror(errno));
    return;
  }
  // The first subscription happens before this returns, so no event after it is missed.
  int fd = -1;
  std::string buffer;  // may already hold events that came with the reply
  const std::optional<bool> plugged = subscribe(client_.socket(), &fd, buffer);
  // Reset before the thread starts, otherwise a stop left over from an earlier close_monitor would
  // end the new loop at once.
  stop_ = false;
  monitor_ = std::thread(&VirtualTransport::monitor_loop, this, std::move(sink), fd, plugged, std::move(buffer));
}

// One byte on the pipe wakes both the read_line wait and the reconnect poll; the pipe is never
// drained, so every later wait returns at once too. The write's result does not matter, since any
// byte already in the pipe wakes the thread just as well.
void VirtualTransport::close_monitor() {
  std::lock_guard lock(monitor_mutex_);
  if (monitor_.joinable()) {
    stop_ = true;
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &b, 1);
    monitor_.join();
  }
  for (int& fd : wake_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

// `present` tracks the last plug state delivered, so a reconnect reports only a real change and a
// lost connection reports one disconnect.
void VirtualTransport::monitor_loop(DeviceMessageSink sink, int fd, std::optional<bool> subscribed,
                                    std::string buffer) {
  auto deliver = [&](int message, std::uint32_t wparam, std::uint32_t lparam) {
    if (sink) sink(DeviceMessage{message, wparam, lparam});
  };
  // A server that is not there counts as a mouse that is not there.
  bool present = subscribed.value_or(false);
  while (!stop_) {
    if (fd < 0) {
      const std::optional<bool> plugged = subscribe(client_.socket(), &fd, buffer);
      if (!plugged) {
        pollfd p{wake_[0], POLLIN, 0};
        ::poll(&p, 1, kReconnectMs);
        continue;
      }
      // For example, if the server went away while `present` was false and comes back reporting
      // plugged, one connection event with wparam 1 is delivered.
      if (*plugged != present) deliver(kMsgConnectionEvent, *plugged ? 1 : 0, 0);
      present = *plugged;
    }
    std::string line;
    const LineStatus status = read_line(fd, buffer, line, std::nullopt, wake_[0]);
    if (status == LineStatus::woken) break;
    if (status != LineStatus::ok) {
      ::close(fd);
      fd = -1;
      if (present) deliver(kMsgConnectionEvent, 0, 0);
      present = false;
      continue;
    }
    const json event = json::parse(line, nullptr, false);
    if (!event.is_object()) continue;
    const auto message = number(event, "message");
    const auto wparam = number(event, "wparam");
    const auto lparam = number(event, "lparam");
    if (!message || !wparam || !lparam) continue;
    // Only device and connection events pass. A connection event from the server also updates
    // `present`, so the next reconnect compares against it.
    if (*message != kMsgDeviceEvent && *message != kMsgConnectionEvent) continue;
    if (*message == kMsgConnectionEvent) present = *wparam == 1;
    deliver(static_cast<int>(*message), *wparam, *lparam);
  }
  // The loop ends on a wake or on stop_, so the subscription connection may still be open here.
  if (fd >= 0) ::close(fd);
}

}  // namespace tarn
