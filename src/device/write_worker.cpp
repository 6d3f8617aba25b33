#include "device/write_worker.hpp"

#include <algorithm>
#include <optional>

#include "macros/macro_stream.hpp"
#include "store/files.hpp"
#include "store/functions.hpp"
#include "store/sensor.hpp"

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
}

void WriteWorker::post(int message, std::uint32_t wparam, std::uint32_t lparam) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back({message, wparam, lparam});
  }
  queue_cv_.notify_one();
}

void WriteWorker::set_on_write_finished(std::function<void(const WriteReport&)> callback) {
  std::lock_guard lock(queue_mutex_);
  on_finished_ = std::move(callback);
}

void WriteWorker::run() {
  for (;;) {
    Message m;
    {
      std::unique_lock lock(queue_mutex_);
      queue_cv_.wait(lock, [this] { return !queue_.empty(); });
      m = queue_.front();
      queue_.pop_front();
    }
    if (m.id == kMsgQuit) return;
    if (m.id != kMsgWriteRequest || m.wparam != 0) continue;
    const WriteReport report = full_write();
    std::function<void(const WriteReport&)> callback;
    {
      std::lock_guard lock(queue_mutex_);
      callback = on_finished_;
    }
    if (callback) callback(report);
  }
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
      report.messages.push_back("there is no configuration to write");
      return report;
    }
    index = store_.selected();
    current = store_.configurations[index];
    last = last_applied_;
    valid = last_applied_valid_;
    generation = generation_;
  }

  // 1. What changed since the last write.
  report.flags = compute_change_flags(current, last, valid);

  // 2. The desktop's pointer settings of the profile in use.
  apply_pointer_settings(current.active_profile(), last.active_profile(), pointer_settings_);

  {
    // No other packet may come between the packets of one write.
    auto exclusive = link_.exclusive();

    // 4. Frame.
    const auto active = static_cast<std::uint8_t>(current.active_index() + 1);
    link_.sync();
    link_.send_setting(make_report(CMD_ACTIVE_PROFILE, {active}));

    // 5. Per-profile settings.
    for (std::size_t p = 0; p < cfg::kProfiles; ++p) {
      const auto profile = current.profile(p);
      const auto number = static_cast<std::uint8_t>(p + 1);
      if (report.flags[p].report_rate)
        link_.send_setting(
            make_report(CMD_REPORT_RATE, {number, rate_code_from_index(profile.get(prof::report_rate_index))}));
      if (report.flags[p].dpi_level)
        link_.send_setting(
            make_report(CMD_DPI_LEVEL, {number, static_cast<std::uint8_t>(profile.get(prof::dpi_level) + 1)}));
      if (report.flags[p].settings_block)
        link_.send_block(CMD_PROFILE_BLOCK, number, build_settings_block(description_, profile));
    }

    // 6. Every macro stream, whatever changed; the block numbers land in the copy.
    const MacroUpload macros = upload_macros(current);
    for (const auto& block : macros.blocks)
      link_.send_block(CMD_DATA_BLOCK, static_cast<std::uint8_t>(block.number & 0xFF), block.bytes);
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
      report.button_blocks_sent[p] = send;
      if (send) link_.send_block(CMD_BUTTON_BLOCK, static_cast<std::uint8_t>(p + 1), buttons.blocks[p]);
    }
    report.gun_slots = buttons.slots.size();
    report.guns_without_slot = buttons.guns_without_slot.size();
    if (!buttons.guns_without_slot.empty())
      report.messages.push_back(std::to_string(buttons.guns_without_slot.size()) +
                                " recoil button(s) beyond the third not sent: the mouse holds three");

    // 8. Every gun stream.
    for (std::size_t s = 0; s < buttons.slots.size(); ++s) {
      for (const auto& block : buttons.slots[s].stream)
        link_.send_block(CMD_DATA_BLOCK, static_cast<std::uint8_t>(block.number), block.bytes);
    }

    // 9. The global block, always.
    link_.send_block(CMD_PROFILE_BLOCK, 0, build_global_block(description_, current, buttons.slots));

    // 10. Frame again.
    link_.sync();
    link_.send_setting(make_report(CMD_ACTIVE_PROFILE, {active}));
  }

  // 11, 12. Remember what was written, put the macro block numbers into the live configuration
  // and save. The save happens under the lock, as the UI's saves do, so an older list can never
  // land on disk after a newer one.
  bool global_saved = false;
  bool configs_saved = false;
  {
    std::lock_guard lock(config_mutex_);
    // The list may have changed while the write ran (a configuration added or deleted); names
    // are unique, so the one written is found by its name.
    std::optional<std::size_t> live_index;
    if (index < store_.configurations.size() && names_equal(store_.configurations[index].name(), current.name()))
      live_index = index;
    for (std::size_t i = 0; !live_index && i < store_.configurations.size(); ++i)
      if (names_equal(store_.configurations[i].name(), current.name())) live_index = i;
    if (live_index) {
      ConfigRecord& live = store_.configurations[*live_index];
      for (std::size_t p = 0; p < cfg::kProfiles; ++p)
        for (std::size_t b = 0; b < prof::kButtons; ++b) {
          const auto written = current.profile(p).button(b);
          View button = live.profile(p).button(b);
          // A button the user gave another function meanwhile keeps its record as it is.
          if (written.get(btn::function_code) == fn::kMacro && button.get(btn::function_code) == fn::kMacro)
            button.set(btn::device_block, written.get(btn::device_block));
        }
    }
    last_applied_ = current;
    // An invalidation that came while the write ran (an arrival, a switch) still holds.
    if (generation_ == generation) last_applied_valid_ = true;
    StoreError error;
    global_saved = store_.save_global(&error);
    if (!global_saved) report.messages.push_back("could not save: " + error.message);
    configs_saved = store_.save_configurations(&error);
    if (!configs_saved) report.messages.push_back("could not save: " + error.message);
  }
  report.saved = global_saved && configs_saved;
  return report;
}

}  // namespace tarn
