#pragma once
// The `virtual` transport: a client of the tarn-virtual-mouse server over its local socket
// (TARN_VIRTUAL_MOUSE, or the default in the user's runtime folder). Every call returns failure
// rather than crashing when the server is not running or goes away, and every read has a
// deadline. The protocol is described in docs/virtual-mouse.md.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "device/transport.hpp"

namespace tarn {

// One connection to the server carrying request/reply pairs. Thread-safe: a request and its
// reply are never split by another thread's request.
class VirtualMouseClient {
 public:
  explicit VirtualMouseClient(std::filesystem::path socket, int timeout_ms = 2000);
  ~VirtualMouseClient();
  VirtualMouseClient(const VirtualMouseClient&) = delete;
  VirtualMouseClient& operator=(const VirtualMouseClient&) = delete;

  // Sends one request and waits for its reply. nullopt, with `error` set, when the server cannot
  // be reached, goes away or does not answer in time; the next request connects afresh.
  std::optional<nlohmann::json> request(const nlohmann::json& request, std::string* error = nullptr);
  // True when the last request found the server; a new connection loses the server-side state
  // of the old one (an opened device).
  bool connected() const;
  void disconnect();
  const std::filesystem::path& socket() const { return socket_; }

 private:
  bool connect_locked(std::string* error);
  void close_locked();

  const std::filesystem::path socket_;
  const int timeout_ms_;
  mutable std::mutex mutex_;
  int fd_ = -1;
  std::string buffer_;
};

class VirtualTransport final : public Transport {
 public:
  explicit VirtualTransport(std::filesystem::path socket);
  VirtualTransport();  // the socket from TARN_VIRTUAL_MOUSE or the default path
  ~VirtualTransport() override;

  void set_vid_pid(std::uint32_t vid, std::uint32_t pid) override;
  // Starts a thread that holds a second connection and hands the server's messages 1325 and
  // 1326 to `sink` on that thread. When the server goes away the sink gets a removal (if the
  // mouse was present) and the thread keeps trying to reconnect; finding the mouse present again
  // gives an arrival.
  void open_monitor(DeviceMessageSink sink) override;
  void close_monitor() override;
  bool open_feature_device() override;
  void close_feature_device() override;
  // False when the server is not running, the mouse is unplugged or its VID/PID differ.
  bool open_report_device() override;
  void close_report_device() override;
  bool set_feature(const std::uint8_t* report, std::size_t length) override;
  bool get_feature(std::uint8_t* buffer, std::size_t length) override;
  bool write(const std::uint8_t* chunk, std::size_t length) override;
  // The virtual mouse sends its events through the monitor, never as input reports: this waits
  // out the timeout and reports none (or -1 when the server cannot be reached).
  int read(std::uint8_t* buffer, std::size_t length, int timeout_ms) override;
  std::string name() const override { return "virtual"; }

  // What the server said went wrong with the last call, for diagnostics.
  std::string last_error() const override;

 private:
  bool open_device();
  bool transfer(const char* op, const std::uint8_t* bytes, std::size_t length, nlohmann::json* reply);
  void monitor_loop(DeviceMessageSink sink, int first_fd, std::optional<bool> plugged, std::string buffer);
  void note_error(std::string error);

  VirtualMouseClient client_;
  std::optional<std::uint32_t> vid_;
  std::optional<std::uint32_t> pid_;
  mutable std::mutex error_mutex_;
  std::string last_error_;

  std::mutex monitor_mutex_;
  std::thread monitor_;
  int wake_[2] = {-1, -1};  // a pipe that interrupts the monitor's waits
  std::atomic<bool> stop_{false};
};

}  // namespace tarn
