#pragma once
// The 128-byte blocks a full write sends: a profile's settings block, its button block, the
// global block, and the gun slots that button blocks fill.

#include <array>
#include <optional>
#include <cstdint>
#include <vector>

#include "device/reports.hpp"
#include "guns/gun_stream.hpp"
#include "store/device_description.hpp"
#include "store/records.hpp"

namespace tarn {

// One gun-assigned button's slot: its colour triple and its two stream blocks.
struct GunSlot {
  std::size_t profile = 0;
  std::size_t button = 0;
  std::array<std::uint8_t, 3> triple{};
  std::array<DataBlock, 2> stream{};
  friend bool operator==(const GunSlot&, const GunSlot&) = default;
};

// The sensor's encoding of the DPI steps into bytes 82..101 of a settings block.
void encode_dpi(int sensor, ConstProfileView profile, Block& block);

// Bytes 72 and 73 for the light mode; nullopt when the template's bytes stay.
std::optional<std::array<std::uint8_t, 2>> light_mode_bytes(ConstProfileView profile);

Block build_settings_block(const DeviceDescription& description, ConstProfileView profile);

// The button blocks of all five profiles and the gun slots they fill, visiting profiles 0..4 and
// buttons 0..15 in order. A gun button takes the next free slot even when its template entry is
// fixed; a gun button beyond the last slot gets no slot and sends its template's four bytes.
struct ButtonBlocks {
  std::array<Block, cfg::kProfiles> blocks{};
  std::vector<GunSlot> slots;
  std::vector<std::pair<std::size_t, std::size_t>> guns_without_slot;  // (profile, button)
};
ButtonBlocks build_button_blocks(const DeviceDescription& description, const ConfigRecord& configuration);

Block build_global_block(const DeviceDescription& description, const ConfigRecord& configuration,
                         const std::vector<GunSlot>& slots);

}  // namespace tarn
