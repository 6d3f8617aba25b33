// Arbitrary text as Data.ini and as the language file: never a crash; values the reader
// produces stay within their types.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/device_description.hpp"
#include "store/language.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto ini = tarn::IniFile::parse(text);
  const auto d = tarn::read_device_description(ini);
  if (d.dpi_color_type != 1 && d.dpi_color_type != 2) std::abort();
  (void)ini.get_int("Default", "Sensor", -1);

  long values[16];
  (void)tarn::scan_values(text, "%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x",
                          values, 16);
  (void)tarn::scan_values(text, "%d,%d,%d,%d,%d,%d,%d,%d", values, 8);
  // Formats come from the program, but a format longer than its capacity must stop at capacity.
  if (tarn::scan_values(text, text, values, 3) > 3) std::abort();

  tarn::Language language;
  language.load_from_string(text);
  (void)language.text("profile_text");
  return 0;
}
