#pragma once
// The device description: what Data.ini tells about the attached model.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "ini.hpp"

namespace tarn {

struct DeviceDescription {
  std::uint32_t vid = 0x04D9;
  std::uint32_t pid = 0xA09F;
  std::int32_t sensor = -1;
  std::int32_t distance = -1;  // the lift-off option exists when non-zero
  std::uint32_t distance_min = 0;
  std::uint32_t distance_max = 0;
  std::int32_t dpi_color_type = 1;  // 2 = palette colours, 1 = free colours
  std::int32_t dpi_x = -1;
  std::int32_t dpi_y = -1;
  std::int32_t ver_h = -1;
  std::int32_t ver_l = -1;
  std::array<std::uint8_t, 128> global_template{};
  std::array<std::uint8_t, 128> profile_template{};
  std::array<std::array<std::uint8_t, 5>, 80> button_template{};  // record 16p + k: profile p, button k
  bool update = true;
  std::array<std::uint8_t, 8> distance_table{};

  bool has_lift_off() const { return distance != 0; }
  const std::array<std::uint8_t, 5>& button_template_of(std::size_t profile, std::size_t button) const {
    return button_template[16 * profile + button];
  }
};

DeviceDescription read_device_description(const IniFile& ini);
// Reads what it can; a missing or unreadable file gives the defaults (the emulator, tests).
DeviceDescription read_device_description(const std::filesystem::path& data_ini);

// Reads Data.ini for a program that writes to the mouse from it: false with a message naming the
// file and what is wrong when it is missing, is no regular file or too large, is empty or no
// text, holds none of the sections the description is read from, or names a sensor outside
// -1..65535. Nothing may be sent to the mouse from a description that was not read.
bool load_device_description(const std::filesystem::path& data_ini, DeviceDescription* out, std::string* error);

}  // namespace tarn
