#pragma once
// Events from the mouse: arrival and removal, and the report rate, DPI level and profile the
// user switched with the mouse's own buttons.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "device/reports.hpp"
#include "device/write_worker.hpp"
#include "store/store.hpp"

namespace tarn {

inline constexpr std::uint32_t kClassConnection = 0x7F00;
inline constexpr std::uint32_t kClassReportRate = 0x0500;
inline constexpr std::uint32_t kClassDpiLevel = 0x0700;
inline constexpr std::uint32_t kClassProfile = 0x0800;

// Both monitor messages folded into one code: class in bits 16..31, value in bits 0..15.
std::uint32_t fold_event(const DeviceMessage& message);

struct EventOutcome {
  enum class Kind { none, arrived, removed, report_rate, dpi_level, profile };
  Kind kind = Kind::none;
  // report_rate: the new report_rate_index; dpi_level: the new level index; profile: the new
  // active profile index.
  int value = 0;
  // The current configuration changed: the caller refreshes its controls and saves profile.bin.
  bool configuration_changed() const {
    return kind == Kind::report_rate || kind == Kind::dpi_level || kind == Kind::profile;
  }
};

// Runs on the UI thread and never waits for the mouse: the device side of an arrival or a
// removal (the pause, opening, closing, CMD_SYNC) goes to the write worker's queue, behind any
// write under way. A removal counts at once, so that no write is asked for after it.
class DeviceEvents {
 public:
  DeviceEvents(ConfigStore& store, std::mutex& config_mutex, WriteWorker& worker)
      : store_(store), config_mutex_(config_mutex), worker_(worker) {}

  ConnectionState state() const { return worker_.connection(); }
  void set_state(ConnectionState s) { worker_.set_connection(s); }

  EventOutcome handle(const DeviceMessage& message);
  EventOutcome handle_code(std::uint32_t code);

 private:
  ConfigStore& store_;
  std::mutex& config_mutex_;
  WriteWorker& worker_;
};

}  // namespace tarn
