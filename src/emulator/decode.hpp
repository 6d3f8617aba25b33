#pragma once
// Reads the virtual mouse's memory back into the settings a user would recognise: DPI figures,
// button functions by menu item name, macro actions and gun bullets. Several encodings drop
// information; each decoder says where, so a round trip can compare what survives exactly and
// accept a range where it cannot.

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "emulator/memory.hpp"
#include "store/device_description.hpp"

namespace tarn::emu {

// ---- settings block -----------------------------------------------------------------------------

struct DecodedLevel {
  std::optional<int> step;    // nullopt for sensors whose DPI bytes stay the template's
  std::optional<int> y_step;  // for the sensors that repeat the X byte in the Y byte
  // Where the encoding keeps only every other step (or sends steps 1 and 2 alike), the other step
  // that travels as the same byte.
  std::optional<int> other_step;
};

struct DecodedDpi {
  std::array<DecodedLevel, kLevels> levels{};
  std::vector<std::string> anomalies;  // flag bytes that disagree, Y bytes that differ from X
};

// Inverts the sensor DPI encoding of a settings block: X bytes 84..91 with the flag bits of
// bytes 82/83 (and 100/101 for 3395).
DecodedDpi decode_dpi(int sensor, const Block& settings);

nlohmann::json decode_settings(int sensor, const Block& settings);

// ---- button entries -----------------------------------------------------------------------------

using Entry = std::array<std::uint8_t, 4>;

struct DecodedEntry {
  std::string function;                  // menu item name; empty when no row matches
  std::vector<std::string> alternatives; // other menu items with the same device bytes
  std::optional<int> gun_slot;           // select_gun: slot 0.. (entry byte 1 - 6)
  std::optional<int> macro_block;        // select_macro: first data block
  std::optional<int> repeat_mode;        // select_macro
};

DecodedEntry decode_entry(const Entry& entry);
Entry button_entry(const Block& button_block, std::size_t button);

// ---- macro streams ------------------------------------------------------------------------------

struct MacroAction {
  enum class Kind { move, press, release };
  Kind kind = Kind::press;
  int code = 0;        // key code (press and release)
  int move_x = 0;      // move
  int move_y = 0;
  // The delay the mouse waits after the action. Short forms keep 10 ms units and, for presses and
  // releases, lose the lowest bit of the unit count; long forms keep 20 ms units. The stored delay
  // lay in [delay_min_ms, delay_max_ms]; delay_ms is the lower end.
  int delay_ms = 0;
  int delay_min_ms = 0;
  int delay_max_ms = 0;
  bool long_form = false;
  friend bool operator==(const MacroAction&, const MacroAction&) = default;
};

struct DecodedMacro {
  int first_block = 0;
  std::vector<int> blocks;  // in play order
  int loop = 0;             // byte 1 of the first block
  std::vector<MacroAction> actions;
  std::string error;        // empty when the stream was well formed
};

// Follows the macro from `first_block` through its continuation markers (next block, FE).
DecodedMacro decode_macro(const std::map<int, Block>& data, int first_block);

// ---- gun streams --------------------------------------------------------------------------------

struct Bullet {
  int move_x = 0;
  int move_y = 0;
  // The stream keeps the delay in 10 ms units with the lowest bit forced on, so the stored delay
  // lay in [delay_ms, delay_max_ms].
  int delay_ms = 0;
  int delay_max_ms = 0;
  friend bool operator==(const Bullet&, const Bullet&) = default;
};

struct DecodedGun {
  int slot = 0;
  std::vector<Bullet> bullets;
  std::string error;
};

// Gun slot s lives in data blocks 2s + 5 and 2s + 6.
DecodedGun decode_gun(const std::map<int, Block>& data, int slot);

// ---- everything ---------------------------------------------------------------------------------

// The readable state of a whole memory: per profile the report rate, DPI level, settings and the
// sixteen buttons with their macros and guns; the global block.
nlohmann::json decode_memory(const DeviceDescription& description, const OnboardMemory& memory);

std::string colour_hex(std::uint8_t r, std::uint8_t g, std::uint8_t b);
std::optional<int> rate_hz(int rate_code);

}  // namespace tarn::emu
