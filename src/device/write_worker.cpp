#include "device/write_worker.hpp"

#include <algorithm>
#include <optional>

#include "macros/macro_stream.hpp"
#include "store/files.hpp"
#include "store/functions.hpp"
#include "store/sensor.hpp"
#include "store/stored_values.hpp"

namespace tarn {

namespace {

bool differs(ConstProfileView a, ConstProfileView b, std::size_t offset, std::size_t width) {
  return !std::equal(a.bytes().begin() + static_cast<std::ptrdiff_t>(offset),
                     a.bytes().begin() + static_cast<std::ptrdiff_t>(offset + width),
                     b.bytes().begin() + static_cast<std::ptrdiff_t>(offset));
}

template <typename F>
bool field_differs(ConstProfileView a, ConstProfileView b, F f) {
  return differs(a, b, f.offset, f.width);
}

}  // namespace

bool differs_from_mouse(const ConfigRecord& current, const ConfigRecord& last, bool valid) {
  if (!valid) return true;
  // Everything but the configuration's name and the five profile names.
  auto a = current.bytes();
  auto b = last.bytes();
  std::size_t at = 0;
  auto same_until = [&](std::size_t end) {
    return std::equal(a.begin() + static_cast<std::ptrdiff_t>(at), a.begin() + static_cast<std::ptrdiff_t>(end),
                      b.begin() + static_cast<std::ptrdiff_t>(at));
  };
  auto skip = [&](std::size_t offset, std::size_t width) {
    const bool same = same_until(offset);
    at = offset + width;
    return same;
  };
  if (!skip(cfg::configuration_name.offset, cfg::configuration_name.width())) return true;
  for (std::size_t p = 0; p < cfg::kProfiles; ++p)
    if (!skip(cfg::profile_offset(p) + prof::profile_name.offset, prof::profile_name.width())) return true;
  return !same_until(a.size());
}

ProfileFlags compute_change_flags(const ConfigRecord& current, const ConfigRecord& last, bool valid) {
  ProfileFlags flags{};
  for (std::size_t p = 0; p < cfg::kProfiles; ++p) {
    if (!valid) {
      flags[p] = {true, true, true, true};
      continue;
    }
    const auto a = current.profile(p);
    const auto b = last.profile(p);
    flags[p].report_rate = field_differs(a, b, prof::report_rate_index);
    flags[p].dpi_level = field_differs(a, b, prof::dpi_level);
    flags[p].settings_block =
        field_differs(a, b, prof::dpi_value) || field_differs(a, b, prof::dpi_value_y) ||
        field_differs(a, b, prof::dpi_color) || field_differs(a, b, prof::light_mode) ||
        field_differs(a, b, prof::light_brightness) || field_differs(a, b, prof::light_reserved_a) ||
        field_differs(a, b, prof::light_frequency_1) || field_differs(a, b, prof::light_frequency_2) ||
        field_differs(a, b, prof::light_frequency_3) || field_differs(a, b, prof::light_reserved_b) ||
        field_differs(a, b, prof::light_color) || field_differs(a, b, prof::lift_off_distance) ||
        field_differs(a, b, prof::lift_off_enabled) || field_differs(a, b, prof::xy_sync) ||
        field_differs(a, b, prof::sensitivity_x) || field_differs(a, b, prof::sensitivity_y) ||
        field_differs(a, b, prof::key_response) || field_differs(a, b, prof::dpi_level_count);
    flags[p].button_block = field_differs(a, b, prof::buttons);
  }
  return flags;
}

WriteWorker::WriteWorker(ConfigStore& store, std::mutex& config_mutex, const DeviceDescription& description,
                         DeviceLink& link, PointerSettings& pointer_settings)
    : store_(store),
      config_mutex_(config_mutex),
      description_(description),
      link_(link),
      pointer_settings_(pointer_settings) {}

WriteWorker::~WriteWorker() { stop(); }

void WriteWorker::start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { run(); });
}

void WriteWorker::stop() {
  if (!thread_.joinable()) return;
  post(kMsgQuit);
  thread_.join();
  // Whatever was posted after the quit message is dropped with the thread.
  std::lock_guard lock(queue_mutex_);
  queue_.clear();
}

void WriteWorker::post(int message, std::uint32_t wparam, std::uint32_t lparam) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back({message, wparam, lparam});
  }
  queue_cv_.notify_one();
}

void WriteWorker::wait_idle() {
  std::unique_lock lock(queue_mutex_);
  if (!thread_.joinable()) return;
  idle_cv_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void WriteWorker::set_on_write_finished(std::function<void(const WriteReport&)> callback) {
  std::lock_guard lock(queue_mutex_);
  on_finished_ = std::move(callback);
}

void WriteWorker::set_on_save_finished(std::function<void(const SaveReport&)> callback) {
  std::lock_guard lock(queue_mutex_);
  on_saved_ = std::move(callback);
}

void WriteWorker::set_on_store_checked(std::function<void(bool)> callback) {
  std::lock_guard lock(queue_mutex_);
  on_checked_ = std::move(callback);
}

void WriteWorker::run() {
  for (;;) {
    Message m;
    {
      std::unique_lock lock(queue_mutex_);
      busy_ = false;
      if (queue_.empty()) idle_cv_.notify_all();
      queue_cv_.wait(lock, [this] { return !queue_.empty(); });
      m = queue_.front();
      queue_.pop_front();
      // Saves asked for one after another are one save: it copies the latest state anyway.
      // lparam counts the requests it answers.
      if (m.id == kMsgSaveRequest) m.lparam = 1;
      while (m.id == kMsgSaveRequest && !queue_.empty() && queue_.front().id == kMsgSaveRequest) {
        m.wparam |= queue_.front().wparam;
        ++m.lparam;
        queue_.pop_front();
      }
      busy_ = true;
    }
    if (m.id == kMsgQuit) break;
    if (m.id == kMsgWriteRequest && m.wparam == 0) {
      const WriteReport report = full_write();
      std::function<void(const WriteReport&)> callback;
      {
        std::lock_guard lock(queue_mutex_);
        callback = on_finished_;
      }
      if (callback) callback(report);
    } else if (m.id == kMsgSaveRequest) {
      SaveReport report = save(m.wparam);
      report.requests = m.lparam;
      std::function<void(const SaveReport&)> callback;
      {
        std::lock_guard lock(queue_mutex_);
        callback = on_saved_;
      }
      if (callback) callback(report);
    } else if (m.id == kMsgCheckStore) {
      const bool changed = store_.changed_on_disk();
      std::function<void(bool)> callback;
      {
        std::lock_guard lock(queue_mutex_);
        callback = on_checked_;
      }
      if (callback) callback(changed);
    } else if (m.id == kMsgConnectionEvent) {
      if (m.wparam == 1)
        arrival();
      else if (m.wparam == 0)
        removal();
    }
  }
  std::lock_guard lock(queue_mutex_);
  busy_ = false;
  idle_cv_.notify_all();
}

bool WriteWorker::arrival() {
  if (connection_.load() == ConnectionState::connected) return false;
  link_.pause(kArrivalPause);
  // A mouse that cannot be opened is not there, whatever the monitor said.
  if (!link_.open()) return true;
  connection_.store(ConnectionState::connected);
  invalidate_last_applied();
  link_.sync();
  return true;
}

bool WriteWorker::removal() {
  // The UI marks the mouse gone as soon as it hears of it; the device is closed here, after any
  // write that was under way has stopped.
  connection_.store(ConnectionState::removed);
  link_.close();
  return true;
}

void WriteWorker::set_last_applied(const ConfigRecord& record, bool valid) {
  std::lock_guard lock(config_mutex_);
  last_applied_ = record;
  last_applied_valid_ = valid;
  ++generation_;
}

void WriteWorker::invalidate_last_applied() {
  std::lock_guard lock(config_mutex_);
  last_applied_valid_ = false;
  ++generation_;
}

bool WriteWorker::last_applied_valid() const {
  std::lock_guard lock(config_mutex_);
  return last_applied_valid_;
}

ConfigRecord WriteWorker::last_applied() const {
  std::lock_guard lock(config_mutex_);
  return last_applied_;
}

bool WriteWorker::current_differs_from_mouse() const {
  std::lock_guard lock(config_mutex_);
  if (store_.configurations.empty()) return false;
  return differs_from_mouse(store_.current(), last_applied_, last_applied_valid_);
}

SaveReport WriteWorker::save(std::uint32_t files) {
  SaveReport report;
  report.files = files;
  // A copy under the lock; the disk is written without it, so no edit waits for an fsync.
  std::optional<GlobalSettings> global;
  std::optional<std::vector<ConfigRecord>> configurations;
  {
    std::lock_guard lock(config_mutex_);
    if (files & kSaveGlobal) global = store_.global;
    if (files & kSaveConfigurations) configurations = store_.configurations;
  }
  report.refused = store_.read_only();
  report.saved = true;
  StoreError error;
  if (global && !store_.save_global(*global, &error)) {
    report.saved = false;
    report.error = error.message;
    if (error.changed_on_disk) report.changed_on_disk |= kSaveGlobal;
  }
  error = {};
  if (configurations && !store_.save_configurations(*configurations, &error)) {
    report.saved = false;
    report.error += (report.error.empty() ? "" : "; ") + error.message;
    if (error.changed_on_disk) report.changed_on_disk |= kSaveConfigurations;
  }
  return report;
}

void write_back_block_numbers(const ConfigRecord& written_config, ConfigRecord& live) {
  for (std::size_t p = 0; p < cfg::kProfiles; ++p)
    for (std::size_t b = 0; b < prof::kButtons; ++b) {
      const auto written = written_config.profile(p).button(b);
      View button = live.profile(p).button(b);
      if (written.get(btn::function_code) == fn::kMacro && button.get(btn::function_code) == fn::kMacro)
        button.set(btn::device_block, written.get(btn::device_block));
    }
}

WriteReport WriteWorker::full_write() {
  WriteReport report;

  // A private copy of everything the write reads, taken under the lock the UI edits under.
  ConfigRecord current;
  ConfigRecord last;
  bool valid = false;
  std::size_t index = 0;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(config_mutex_);
    if (store_.configurations.empty()) {
      report.failure = "there is no configuration to write";
      report.messages.push_back(report.failure);
      return report;
    }
    index = store_.selected();
    current = store_.configurations[index];
    last = last_applied_;
    valid = last_applied_valid_;
    generation = generation_;
  }

  // A value the mouse would refuse or misread (an imported configuration, a device event) goes
  // out brought into its range, and the report says which.
  for (const std::string& note : clamp_stored_values(current, description_.sensor))
    report.messages.push_back("configuration " + std::to_string(index) + ": " + note);

  // 1. What changed since the last write.
  report.flags = compute_change_flags(current, last, valid);

  // 2. The desktop's pointer settings of the profile in use.
  apply_pointer_settings(current.active_profile(), last.active_profile(), pointer_settings_);

  // Every packet is checked: the first one the transport does not take ends the write, since
  // what follows would build on a mouse that no longer holds what we believe it holds.
  auto why = [this] {
    const std::string e = link_.transport().last_error();
    return e.empty() ? std::string() : " (" + e + ")";
  };
  auto setting = [&](const Report& r, const std::string& what) {
    if (!report.failure.empty()) return;
    if (!link_.send_setting(r)) report.failure = what + ": the report was not sent" + why();
  };
  auto block = [&](std::uint8_t command, std::uint8_t number, const Block& b, const std::string& what) {
    if (!report.failure.empty()) return;
    Packet failed = Packet::none;
    if (!link_.send_block(command, number, b, &failed))
      report.failure = what + ": the " + packet_name(failed) + " was not sent" + why();
  };
  auto profile_name = [](std::size_t p) { return " of profile " + std::to_string(p + 1); };

  {
    // No other packet may come between the packets of one write.
    auto exclusive = link_.exclusive();

    // 4. Frame.
    const auto active = static_cast<std::uint8_t>(current.active_index() + 1);
    setting(make_report(CMD_SYNC, {0x88}), "CMD_SYNC");
    setting(make_report(CMD_ACTIVE_PROFILE, {active}), "the active profile");

    // 5. Per-profile settings.
    for (std::size_t p = 0; p < cfg::kProfiles; ++p) {
      const auto profile = current.profile(p);
      const auto number = static_cast<std::uint8_t>(p + 1);
      if (report.flags[p].report_rate)
        setting(make_report(CMD_REPORT_RATE, {number, rate_code_from_index(profile.get(prof::report_rate_index))}),
                "the report rate" + profile_name(p));
      if (report.flags[p].dpi_level)
        setting(make_report(CMD_DPI_LEVEL, {number, static_cast<std::uint8_t>(profile.get(prof::dpi_level) + 1)}),
                "the DPI level" + profile_name(p));
      if (report.flags[p].settings_block)
        block(CMD_PROFILE_BLOCK, number, build_settings_block(description_, profile),
              "the settings block" + profile_name(p));
    }

    // 6. Every macro stream, whatever changed; the block numbers land in the copy.
    const MacroUpload macros = upload_macros(current);
    for (const auto& b : macros.blocks)
      block(CMD_DATA_BLOCK, static_cast<std::uint8_t>(b.number & 0xFF), b.bytes,
            "macro block " + std::to_string(b.number));
    for (const auto& placement : macros.placements)
      if (placement.device_block <= kLastMacroStartBlock) ++report.macro_buttons_sent;
    for (std::size_t p = 0; p < cfg::kProfiles; ++p)
      for (std::size_t b = 0; b < prof::kButtons; ++b)
        if (current.profile(p).button(b).get(btn::function_code) == fn::kMacro) ++report.macro_buttons_skipped;
    report.macro_buttons_skipped -= report.macro_buttons_sent;
    if (report.macro_buttons_skipped > 0)
      report.messages.push_back(std::to_string(report.macro_buttons_skipped) +
                                " macro button(s) not sent: the mouse has no room for more macros");

    // 7. Button blocks. Gun slots and macro block numbers are given out afresh in every write,
    // so an entry can change although its button did not: a block goes out when its buttons
    // changed or when it differs from the block the last write built.
    const ButtonBlocks buttons = build_button_blocks(description_, current);
    const ButtonBlocks previous = build_button_blocks(description_, last);
    for (std::size_t p = 0; p < cfg::kProfiles; ++p) {
      const bool send = report.flags[p].button_block || buttons.blocks[p] != previous.blocks[p];
      if (send)
        block(CMD_BUTTON_BLOCK, static_cast<std::uint8_t>(p + 1), buttons.blocks[p],
              "the button block" + profile_name(p));
      report.button_blocks_sent[p] = send && report.failure.empty();
    }
    report.gun_slots = buttons.slots.size();
    report.guns_without_slot = buttons.guns_without_slot.size();
    if (!buttons.guns_without_slot.empty())
      report.messages.push_back(std::to_string(buttons.guns_without_slot.size()) +
                                " recoil button(s) beyond the third not sent: the mouse holds three");

    // 8. Every gun stream.
    for (std::size_t s = 0; s < buttons.slots.size(); ++s) {
      for (const auto& b : buttons.slots[s].stream)
        block(CMD_DATA_BLOCK, static_cast<std::uint8_t>(b.number), b.bytes, "gun block " + std::to_string(b.number));
    }

    // 9. The global block, always.
    block(CMD_PROFILE_BLOCK, 0, build_global_block(description_, current, buttons.slots), "the global block");

    // 10. Frame again.
    setting(make_report(CMD_SYNC, {0x88}), "the closing CMD_SYNC");
    setting(make_report(CMD_ACTIVE_PROFILE, {active}), "the closing active profile");
  }
  report.written = report.failure.empty();
  if (!report.written) report.messages.push_back("the write stopped at " + report.failure);

  // 11, 12. Remember what was written, put the macro block numbers into the live configuration
  // and save. The files are written from a copy taken under the lock, after it is released, so
  // no edit of the UI waits for the disk; saves happen on this thread only, in order.
  GlobalSettings global;
  std::vector<ConfigRecord> configurations;
  {
    std::lock_guard lock(config_mutex_);
    // The list may have changed while the write ran (a configuration added or deleted); names
    // are unique, so the one written is found by its name.
    std::optional<std::size_t> live_index;
    if (index < store_.configurations.size() && names_equal(store_.configurations[index].name(), current.name()))
      live_index = index;
    for (std::size_t i = 0; !live_index && i < store_.configurations.size(); ++i)
      if (names_equal(store_.configurations[i].name(), current.name())) live_index = i;
    if (live_index) write_back_block_numbers(current, store_.configurations[*live_index]);
    if (report.written) {
      last_applied_ = current;
      // An invalidation that came while the write ran (an arrival, a switch) still holds.
      if (generation_ == generation) last_applied_valid_ = true;
    } else {
      // The mouse holds part of this write and part of the last: only a full write mends that.
      last_applied_valid_ = false;
      ++generation_;
    }
    global = store_.global;
    configurations = store_.configurations;
  }
  if (!save_after_write_) return report;
  StoreError global_error;
  const bool global_saved = store_.save_global(global, &global_error);
  if (!global_saved) report.messages.push_back("could not save: " + global_error.message);
  StoreError configs_error;
  const bool configs_saved = store_.save_configurations(configurations, &configs_error);
  if (!configs_saved) report.messages.push_back("could not save: " + configs_error.message);
  report.saved = global_saved && configs_saved;
  report.save_changed_on_disk =
      (global_error.changed_on_disk ? kSaveGlobal : 0u) | (configs_error.changed_on_disk ? kSaveConfigurations : 0u);
  report.save_refused = store_.read_only();
  return report;
}

}  // namespace tarn
