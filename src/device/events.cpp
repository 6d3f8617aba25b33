/*
 * Turns the monitor's two message kinds into one code and acts on it. Connection changes go to the
 * write worker, and switches the user made on the mouse go into the current configuration under
 * the shared config mutex. handle filters the messages, fold_event packs them, and handle_code
 * splits the code back into class and value. An outcome of kind none means nothing was done.
 */
#include "device/events.hpp"

#include "store/sensor.hpp"

namespace tarn {

std::uint32_t fold_event(const DeviceMessage& m) {
  if (m.message == kMsgConnectionEvent) {
    // wparam 1 folds to value 1 (arrival), 0 to value 2 (removal), and anything else to 0, which
    // handle_code ignores.
    const std::uint32_t value = m.wparam == 1 ? 1 : (m.wparam == 0 ? 2 : 0);
    return (kClassConnection << 16) | value;
  }
  // For example, wparam 0x0700 with lparam 3 gives 0x07000003.
  if (m.message == kMsgDeviceEvent) return (m.wparam << 16) | (m.lparam & 0xFFFF);
  return 0;
}

EventOutcome DeviceEvents::handle(const DeviceMessage& message) {
  if (message.message != kMsgConnectionEvent && message.message != kMsgDeviceEvent) return {};
  return handle_code(fold_event(message));
}

EventOutcome DeviceEvents::handle_code(std::uint32_t code) {
  const std::uint32_t event_class = code >> 16;
  const std::uint32_t value = code & 0xFFFF;
  if (event_class == kClassConnection) {
    if (value == 1) {
      // A repeated arrival while already connected is not posted again.
      if (worker_.connection() == ConnectionState::connected) return {};
      worker_.post(kMsgConnectionEvent, 1);
      return {EventOutcome::Kind::arrived, 0};
    }
    if (value == 2) {
      if (worker_.connection() == ConnectionState::removed) return {};
      // The state is set here, before the worker handles the post, so any write asked for right
      // after already sees the removal.
      worker_.set_connection(ConnectionState::removed);
      worker_.post(kMsgConnectionEvent, 0);
      return {EventOutcome::Kind::removed, 0};
    }
    return {};
  }
  // Only the high byte of the class chooses the case.
  switch (event_class & 0xFF00) {
    case kClassReportRate: {
      const auto index = index_from_rate_code(static_cast<int>(value));
      if (!index) return {};
      std::lock_guard lock(config_mutex_);
      // With no configuration loaded nothing is updated, and the outcome is none.
      if (store_.configurations.empty()) return {};
      store_.current().active_profile().set(prof::report_rate_index, *index);
      return {EventOutcome::Kind::report_rate, *index};
    }
    case kClassDpiLevel: {
      // Levels arrive 1-based, so 3 selects index 2; values outside 1..8 are dropped.
      if (value < 1 || value > 8) return {};
      std::lock_guard lock(config_mutex_);
      if (store_.configurations.empty()) return {};
      store_.current().active_profile().set(prof::dpi_level, value - 1);
      return {EventOutcome::Kind::dpi_level, static_cast<int>(value - 1)};
    }
    case kClassProfile: {
      // Profiles arrive 1-based as well; values outside 1..5 are dropped.
      if (value < 1 || value > 5) return {};
      std::lock_guard lock(config_mutex_);
      if (store_.configurations.empty()) return {};
      store_.current().view().set(cfg::active_profile, value - 1);
      return {EventOutcome::Kind::profile, static_cast<int>(value - 1)};
    }
    default: return {};
  }
}

}  // namespace tarn
