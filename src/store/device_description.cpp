/*
 * Builds a DeviceDescription from Data.ini. Scalar keys of [Default] come through the ini integer
 * reader or a hex scan, the two 128-byte templates from eight rows of sixteen hex bytes in
 * [ATTRIBUTE_0] and [ATTRIBUTE_1], and 80 five-byte button records from [BUTTON] keys 1..80. A
 * missing or unparsable key leaves the struct's default in place. load_device_description runs the
 * file checks a program writing to the mouse needs, then hands the parsed file to the same reader.
 */
#include "device_description.hpp"

#include <string>

#include "files.hpp"
#include "limits.hpp"

namespace tarn {

namespace {

constexpr const char* kHex16 = "%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x";

// Parses a text key with one conversion; a missing key or a failed parse keeps `target`.
template <typename T>
void scan_one(const IniFile& ini, const char* section, const char* key, const char* format, T& target) {
  const auto s = ini.get_string(section, key);
  if (!s) return;
  long v = 0;
  // Only a parse that converts exactly one value replaces the target; anything else keeps it.
  if (scan_values(*s, format, &v, 1) == 1) target = static_cast<T>(v);
}

// Parses a list key into bytes; each converted value fills its byte, the rest keep theirs.
void scan_bytes(const IniFile& ini, const char* section, const std::string& key, const char* format,
                std::uint8_t* target, std::size_t count) {
  const auto s = ini.get_string(section, key);
  if (!s) return;
  // Sixteen slots cover the widest list read here, a 16-byte template row, so count never exceeds
  // them in this file.
  long values[16] = {};
  const std::size_t n = scan_values(*s, format, values, count);
  // A row with fewer values than count fills just its first n bytes; the rest of the target keeps
  // what it held.
  for (std::size_t i = 0; i < n; ++i) target[i] = static_cast<std::uint8_t>(values[i]);
}

}  // namespace

DeviceDescription read_device_description(const IniFile& ini) {
  DeviceDescription d;
  scan_one(ini, "Default", "VID", "%04x", d.vid);
  scan_one(ini, "Default", "PID", "%04x", d.pid);
  d.sensor = static_cast<std::int32_t>(ini.get_int("Default", "Sensor", -1));
  d.distance = static_cast<std::int32_t>(ini.get_int("Default", "Distance", -1));
  scan_one(ini, "Default", "Distance_Min", "%02x", d.distance_min);
  scan_one(ini, "Default", "Distance_Max", "%02x", d.distance_max);
  // Any value but 2, the missing key (read as -1) included, gives 1.
  d.dpi_color_type = ini.get_int("Default", "DPIColorType", -1) == 2 ? 2 : 1;
  d.dpi_x = static_cast<std::int32_t>(ini.get_int("Default", "DPI_X", -1));
  d.dpi_y = static_cast<std::int32_t>(ini.get_int("Default", "DPI_Y", -1));
  d.ver_h = static_cast<std::int32_t>(ini.get_int("Default", "Ver_H", -1));
  d.ver_l = static_cast<std::int32_t>(ini.get_int("Default", "Ver_L", -1));
  for (int k = 0; k < 8; ++k) {
    // Key k is row k and lands at byte 16k, so keys 0..7 fill all 128 bytes of each template.
    scan_bytes(ini, "ATTRIBUTE_0", std::to_string(k), kHex16, d.global_template.data() + 16 * k, 16);
    scan_bytes(ini, "ATTRIBUTE_1", std::to_string(k), kHex16, d.profile_template.data() + 16 * k, 16);
  }
  for (int n = 1; n <= 80; ++n)
    scan_bytes(ini, "BUTTON", std::to_string(n), "%02x,%02x,%02x,%02x,%02x", d.button_template[n - 1].data(), 5);
  // Only an explicit 0 turns updating off; a missing key reads -1 and leaves it on.
  d.update = ini.get_int("Default", "Update", -1) != 0;
  scan_bytes(ini, "Default", "Distance_Value", "%d,%d,%d,%d,%d,%d,%d,%d", d.distance_table.data(), 8);
  return d;
}

DeviceDescription read_device_description(const std::filesystem::path& data_ini) {
  return read_device_description(IniFile::load(data_ini));
}

bool load_device_description(const std::filesystem::path& data_ini, DeviceDescription* out, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = data_ini.string() + ": " + why + "; the mouse's description cannot be read from it";
    return false;
  };
  const FileRead r = read_file(data_ini, kMaxDescriptionBytes);
  if (r.status == FileRead::Status::missing) return fail("not found");
  if (!r.ok()) {
    if (error) *error = r.error + "; the mouse's description cannot be read from it";
    return false;
  }
  // An empty file is refused here, before decoding, with its own message.
  if (r.bytes.empty()) return fail("the file is empty");
  std::string why;
  const auto text =
      IniFile::decode_text(std::string_view(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size()), &why);
  if (!text) return fail(why);
  const IniFile ini = IniFile::parse(*text);
  if (!ini.has_section("Default") && !ini.has_section("ATTRIBUTE_0") && !ini.has_section("ATTRIBUTE_1") &&
      !ini.has_section("BUTTON"))
    return fail("it holds none of the sections [Default], [ATTRIBUTE_0], [ATTRIBUTE_1] and [BUTTON]");
  const long sensor = ini.get_int("Default", "Sensor", -1);
  // -1 is also what get_int gives for a missing key, so a description without Sensor passes this
  // check.
  if (sensor < -1 || sensor > 65535) return fail("Sensor=" + std::to_string(sensor) + " is outside -1..65535");
  *out = read_device_description(ini);
  return true;
}

}  // namespace tarn
