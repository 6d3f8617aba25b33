#pragma once
// The virtual mouse's on-board memory: what a real mouse keeps in flash between power cycles.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

#include "store/data_block.hpp"
#include "store/device_description.hpp"

namespace tarn::emu {

inline constexpr std::size_t kProfiles = 5;
inline constexpr std::size_t kButtons = 16;
inline constexpr std::size_t kLevels = 8;
inline constexpr int kFirstDataBlock = 5;
inline constexpr int kLastDataBlock = 255;

struct OnboardMemory {
  int active_profile = 1;                              // 1..5, as the mouse numbers profiles
  std::array<std::uint8_t, kProfiles> rate_code{};     // 8, 4, 2 or 1
  std::array<std::uint8_t, kProfiles> dpi_level{};     // 1..8
  std::array<Block, kProfiles> settings{};             // CMD_PROFILE_BLOCK 1..5
  std::array<Block, kProfiles> buttons{};              // CMD_BUTTON_BLOCK 1..5
  Block global{};                                      // CMD_PROFILE_BLOCK 0
  std::map<int, Block> data;                           // CMD_DATA_BLOCK 5..255, only those received

  friend bool operator==(const OnboardMemory&, const OnboardMemory&) = default;
};

// A mouse fresh from the factory: the device description's templates, 500 Hz, DPI level 2 of
// profile 1, no data blocks.
OnboardMemory factory_memory(const DeviceDescription& description);

}  // namespace tarn::emu
