#pragma once
// The configuration records: a configuration (header, five profiles, trailer), the profile and
// button records inside it, and the 8-byte global settings record. Every offset here is also a
// file offset of profile.bin, Data.bin and .pbin files.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fields.hpp"

namespace tarn {

// A fixed-size byte block owned by value. Lists of records own their records; other code refers
// to them by list index.
template <std::size_t N>
class FixedRecord {
 public:
  static constexpr std::size_t kSize = N;
  FixedRecord() : data_(N, 0) {}
  // Takes up to N bytes; a short source leaves the rest zero.
  explicit FixedRecord(ConstBytes source) {
    const std::size_t n = source.size() < N ? source.size() : N;
    data_.resize(N, 0);
    if (n) std::memcpy(data_.data(), source.data(), n);  // records are large: one copy, not a loop
  }
  View view() { return View(Bytes(data_)); }
  ConstView view() const { return ConstView(ConstBytes(data_)); }
  Bytes bytes() { return Bytes(data_); }
  ConstBytes bytes() const { return ConstBytes(data_); }
  friend bool operator==(const FixedRecord&, const FixedRecord&) = default;

 private:
  std::vector<std::uint8_t> data_;
};

// ---- global settings record (Data.bin) -------------------------------------------------------
namespace glob {
inline constexpr std::size_t kSize = 8;
inline constexpr Scalar<std::int32_t> selected_configuration{0};
inline constexpr Blob reserved{4, 4};
}  // namespace glob
using GlobalSettings = FixedRecord<glob::kSize>;

// ---- button record -----------------------------------------------------------------------------
namespace btn {
inline constexpr std::size_t kSize = 4324;
inline constexpr Text item_folder{0};
inline constexpr Text item_name{100};
inline constexpr Scalar<std::uint8_t> button_index{200};
inline constexpr Scalar<std::uint8_t> function_code{201};
inline constexpr Scalar<std::uint8_t> reserved_202{202};
inline constexpr Scalar<std::int32_t> gun_index{204};
inline constexpr Scalar<std::int32_t> macro_index{208};
inline constexpr Scalar<std::int32_t> device_block{212};
inline constexpr Scalar<std::int32_t> repeat_mode{220};
inline constexpr Scalar<std::uint8_t> shortcut_modifiers{228};
inline constexpr Scalar<std::uint8_t> shortcut_key{229};
inline constexpr Scalar<std::uint16_t> item_count{234};
inline constexpr Scalar<std::uint32_t> item_loop{236};
inline constexpr Blob gun_data{760, 360};
inline constexpr Scalar<std::uint32_t> gun_option{1120};
inline constexpr Blob macro_actions{1124, 3200};
static_assert(macro_actions.end() == kSize);
}  // namespace btn

// Modifier bits of shortcut_modifiers.
enum ShortcutModifier : std::uint8_t { kModCtrl = 1, kModShift = 2, kModAlt = 4, kModWin = 8 };

// ---- profile record ----------------------------------------------------------------------------
namespace prof {
inline constexpr std::size_t kSize = 69500;
inline constexpr std::size_t kLevels = 8;
inline constexpr std::size_t kButtons = 16;
inline constexpr Text profile_name{0};
inline constexpr Scalar<std::int32_t> pointer_speed{100};
inline constexpr Scalar<std::int32_t> scroll_lines{104};
inline constexpr Scalar<std::int32_t> double_click_speed{108};
inline constexpr Scalar<std::uint32_t> enhance_pointer{112};
inline constexpr Scalar<std::uint32_t> scroll_one_page{116};
inline constexpr Scalar<std::uint32_t> xy_sync{120};
inline constexpr Scalar<std::int32_t> sensitivity_x{124};
inline constexpr Scalar<std::int32_t> sensitivity_y{128};
inline constexpr Scalar<std::int32_t> report_rate_index{132};
inline constexpr Scalar<std::int32_t> dpi_level{136};
inline constexpr Array<std::int32_t, kLevels> dpi_value{140};
inline constexpr Array<std::int32_t, kLevels> dpi_value_y{172};
inline constexpr Array<std::uint8_t, kLevels> reserved_204{204};
inline constexpr Array<std::uint32_t, kLevels> dpi_color{212};
inline constexpr Scalar<std::int32_t> light_mode{244};
inline constexpr Scalar<std::int32_t> light_brightness{248};
inline constexpr Scalar<std::int32_t> light_reserved_a{252};
inline constexpr Scalar<std::int32_t> light_frequency_1{256};
inline constexpr Scalar<std::int32_t> light_frequency_2{260};
inline constexpr Scalar<std::int32_t> light_frequency_3{264};
inline constexpr Scalar<std::int32_t> light_reserved_b{268};
inline constexpr Scalar<std::uint32_t> light_color{272};
inline constexpr Array<std::uint8_t, 8> reserved_276{276};
inline constexpr Scalar<std::int32_t> lift_off_distance{284};
inline constexpr Scalar<std::uint32_t> lift_off_enabled{288};
inline constexpr Scalar<std::uint32_t> reserved_292{292};
inline constexpr Scalar<std::uint8_t> key_response{296};
inline constexpr Scalar<std::uint8_t> dpi_level_count{297};
inline constexpr Blob reserved_298{298, 18};
inline constexpr Blob buttons{316, kButtons * btn::kSize};
static_assert(buttons.end() == kSize);
constexpr std::size_t button_offset(std::size_t b) { return buttons.offset + b * btn::kSize; }
}  // namespace prof

// ---- configuration record ----------------------------------------------------------------------
namespace cfg {
inline constexpr std::size_t kSize = 347664;
inline constexpr std::size_t kProfiles = 5;
inline constexpr Scalar<std::int32_t> active_profile{0};
inline constexpr Text configuration_name{4};
inline constexpr Array<std::uint32_t, 8> cycle_color{104};
inline constexpr Array<std::uint8_t, 8> dpi_color_index{136};
inline constexpr Blob profiles{144, kProfiles * prof::kSize};
inline constexpr Scalar<std::uint8_t> fixed_color_red{347644};
inline constexpr Scalar<std::uint8_t> fixed_color_green{347645};
inline constexpr Scalar<std::uint8_t> fixed_color_blue{347646};
inline constexpr Scalar<std::uint8_t> color_mode{347647};
inline constexpr Blob reserved_trailer{347648, 16};
static_assert(kSize == 0x54E10);
static_assert(profiles.end() == fixed_color_red.offset);
static_assert(reserved_trailer.end() == kSize);
constexpr std::size_t profile_offset(std::size_t p) { return profiles.offset + p * prof::kSize; }
}  // namespace cfg

// A profile record inside a configuration.
class ConstProfileView : public ConstView {
 public:
  using ConstView::ConstView;
  explicit ConstProfileView(ConstView v) : ConstView(v) {}
  ConstView button(std::size_t b) const { return sub(prof::button_offset(b), btn::kSize); }
};
class ProfileView : public View {
 public:
  using View::View;
  explicit ProfileView(View v) : View(v) {}
  View button(std::size_t b) const { return sub(prof::button_offset(b), btn::kSize); }
  operator ConstProfileView() const { return ConstProfileView(ConstView(*this)); }  // NOLINT: views convert freely
};

class ConfigRecord : public FixedRecord<cfg::kSize> {
 public:
  using FixedRecord::FixedRecord;
  ProfileView profile(std::size_t p) { return ProfileView(view().sub(cfg::profile_offset(p), prof::kSize)); }
  ConstProfileView profile(std::size_t p) const {
    return ConstProfileView(view().sub(cfg::profile_offset(p), prof::kSize));
  }
  // The profile `active_profile` names; an index outside 0..4 falls back to profile 0 so that a
  // corrupt record never addresses memory outside itself.
  std::size_t active_index() const;
  ProfileView active_profile() { return profile(active_index()); }
  ConstProfileView active_profile() const { return profile(active_index()); }
  std::u16string name() const { return view().get(cfg::configuration_name); }
  void set_name(std::u16string_view n) { view().set(cfg::configuration_name, n); }
};

// ---- defaults ----------------------------------------------------------------------------------
// Default DPI steps of a sensor code; nullopt for sensors without a row (their steps stay zero).
std::optional<std::array<std::int32_t, 8>> default_dpi_steps(int sensor);

// Default function code of button b (0..15); the function of a button whose macro or gun is gone.
std::uint8_t default_function(std::size_t button);

// Fills a configuration with its initial values. `profile_text` is the display text of
// "wenjian_text"; profile p gets that text followed by p + 1.
void initialise_configuration(ConfigRecord& record, int sensor, std::u16string_view profile_text);

// Colour conversions between the stored form (red in byte 0) and ARGB.
constexpr std::uint32_t stored_to_argb(std::uint32_t c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr std::uint32_t argb_to_stored(std::uint32_t argb) {
  return ((argb >> 16) & 0xFFu) | (argb & 0xFF00u) | ((argb & 0xFFu) << 16);
}

// ---- lookups -----------------------------------------------------------------------------------
// Whether a configuration with this name exists (case-insensitive).
bool configuration_name_exists(const std::vector<ConfigRecord>& list, std::u16string_view name);

// Library records (macros and guns) keep their folder name at 0 and their own name at 100.
namespace lib {
inline constexpr Text folder_name{0};
inline constexpr Text item_name{100};
// Values of a library record's record_type field.
inline constexpr std::uint32_t kItemRecord = 0;
inline constexpr std::uint32_t kFolderRecord = 1;
}  // namespace lib

// Record i, or nothing when the library is empty or i is out of range.
template <typename Record>
const Record* record_at(const std::vector<Record>& library, long long i) {
  if (i < 0 || static_cast<std::size_t>(i) >= library.size()) return nullptr;
  return &library[static_cast<std::size_t>(i)];
}
template <typename Record>
Record* record_at(std::vector<Record>& library, long long i) {
  if (i < 0 || static_cast<std::size_t>(i) >= library.size()) return nullptr;
  return &library[static_cast<std::size_t>(i)];
}
template <typename Record>
bool folder_exists(const std::vector<Record>& library, std::u16string_view folder) {
  for (const auto& r : library)
    if (names_equal(r.view().get(lib::folder_name), folder)) return true;
  return false;
}
template <typename Record>
bool item_exists(const std::vector<Record>& library, std::u16string_view folder, std::u16string_view name) {
  for (const auto& r : library)
    if (names_equal(r.view().get(lib::folder_name), folder) && names_equal(r.view().get(lib::item_name), name))
      return true;
  return false;
}

}  // namespace tarn
