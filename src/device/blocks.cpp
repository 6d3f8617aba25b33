/*
 * Fills the blocks a full write sends, each starting from the device description's template so
 * that only the bytes the configuration controls are overwritten. build_settings_block handles one
 * profile and calls encode_dpi and light_mode_bytes. build_button_blocks fills every profile's
 * button block and hands out gun slots in the order it visits buttons. build_global_block then
 * copies those slots' colour triples, so it needs the slots from build_button_blocks for the same
 * configuration.
 */
#include "device/blocks.hpp"

#include "store/functions.hpp"

namespace tarn {

namespace {

// Keeps only the low eight bits, so larger or negative values wrap: lo(300) is 44 and lo(-1) is
// 255.
std::uint8_t lo(std::int64_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

}  // namespace

void encode_dpi(int sensor, ConstProfileView profile, Block& b) {
  // One byte per level: X levels start at 84 and Y levels at 92. Each flag byte at 82 and 100
  // comes as a pair of equal bytes, with bit i for level i.
  constexpr std::size_t kX = 84, kY = 92, kFlags = 82, kFlags2 = 100;
  const bool sets_flags = sensor == 3389 || sensor == 3370 || sensor == 3395;
  // Flags are cleared first because the loop only ever sets bits; other sensors keep the
  // template's flag bytes.
  if (sets_flags) b[kFlags] = b[kFlags + 1] = 0;
  if (sensor == 3395) b[kFlags2] = b[kFlags2 + 1] = 0;
  for (std::size_t i = 0; i < prof::kLevels; ++i) {
    const std::int32_t v = profile.get(prof::dpi_value, i);
    const auto bit = static_cast<std::uint8_t>(1u << i);
    std::optional<std::uint8_t> x;
    bool y_same = true;
    switch (sensor) {
      case 3389:
        x = lo(v);
        // Above 255 the low byte stays and the level's flag bit is set: 300 gives 44 plus the bit.
        if (v > 255) b[kFlags] |= bit, b[kFlags + 1] |= bit;
        break;
      case 3370:
        // Up to 200 the value is stored minus one; above that it is stored minus 101 with the flag
        // bit. So 150 gives 149, and 250 gives 149 plus the flag.
        x = lo(v <= 200 ? v - 1 : v - 101);
        if (v > 200) b[kFlags] |= bit, b[kFlags + 1] |= bit;
        break;
      case 3360: x = lo(v - 1); break;
      case 3395:
        x = lo(v - 1);
        // Up to 256 only the byte is written, 257..512 adds the first flag pair, and above 512 the
        // second: 600 gives lo(599) = 87 and a kFlags2 bit.
        if (v > 256 && v <= 512) b[kFlags] |= bit, b[kFlags + 1] |= bit;
        if (v > 512) b[kFlags2] |= bit, b[kFlags2 + 1] |= bit;
        break;
      case 3325:
        // Above 50 the value is halved minus one and marked with 0x40: 120 gives 59 | 0x40 = 0x7B.
        // The Y bytes keep the template's values.
        x = v <= 50 ? lo(v - 1) : static_cast<std::uint8_t>(lo(v / 2 - 1) | 0x40);
        y_same = false;
        break;
      case 3327:
        // 1 becomes 2, up to 62 is kept, and above that it is halved with 0x40: 100 gives 0x32 |
        // 0x40 = 0x72.
        x = v == 1 ? 2 : (v <= 62 ? lo(v) : static_cast<std::uint8_t>(lo(v / 2) | 0x40));
        y_same = false;
        break;
      case 3310:
        // Above 100 the value is halved and marked with 0x80: 400 gives 0xC8.
        x = v <= 100 ? lo(v) : static_cast<std::uint8_t>(lo(v / 2) | 0x80);
        y_same = false;
        break;
      // An unlisted sensor leaves x empty, so none of its DPI bytes are written.
      default: break;
    }
    if (!x) continue;
    b[kX + i] = *x;
    if (y_same) b[kY + i] = *x;
  }
}

std::optional<std::array<std::uint8_t, 2>> light_mode_bytes(ConstProfileView p) {
  const std::uint8_t b = lo(p.get(prof::light_brightness));
  const std::uint8_t s2 = lo(p.get(prof::light_frequency_2));
  const std::uint8_t s3 = lo(p.get(prof::light_frequency_3));
  switch (p.get(prof::light_mode)) {
    case 0: case 6: return std::array<std::uint8_t, 2>{0, 0};
    case 1: case 2: case 7: return std::array<std::uint8_t, 2>{b, 0};
    // The frequency counts down from 11: frequency_2 = 3 gives 8.
    case 3: return std::array<std::uint8_t, 2>{0, lo(11 - s2)};
    case 4: return std::array<std::uint8_t, 2>{b, lo(11 - s2)};
    case 5: return std::array<std::uint8_t, 2>{b, s2};
    // Modes 8..10 count frequency_3 down from 20, 15 and 30. A frequency above that limit wraps
    // through lo, so 21 under mode 8 gives 255.
    case 8: return std::array<std::uint8_t, 2>{b, lo(20 - s3)};
    case 9: return std::array<std::uint8_t, 2>{b, lo(15 - s3)};
    case 10: return std::array<std::uint8_t, 2>{b, lo(30 - s3)};
    // An unlisted mode gives nullopt, and build_settings_block then keeps the template's bytes 72
    // and 73.
    default: return std::nullopt;
  }
}

Block build_settings_block(const DeviceDescription& d, ConstProfileView p) {
  Block b = d.profile_template;
  // Only bit 0 of byte 65 carries lift-off; the other seven bits stay as the template has them.
  b[65] = static_cast<std::uint8_t>((b[65] & 0xFE) | (p.get(prof::lift_off_enabled) != 0 ? 1 : 0));
  b[70] = p.get(prof::dpi_level_count);
  b[71] = lo(p.get(prof::light_mode));
  if (const auto lm = light_mode_bytes(p)) {
    b[72] = (*lm)[0];
    b[73] = (*lm)[1];
  }
  b[74] = lo(p.get(prof::sensitivity_x));
  b[75] = lo(p.get(prof::sensitivity_y));
  // Writes bytes 82..101 after the sensitivity bytes.
  encode_dpi(d.sensor, p, b);
  const std::int32_t distance = p.get(prof::lift_off_distance);
  // Byte 102 is taken from the table only when lift-off equals 1 and the distance is 0..7;
  // otherwise it keeps the template's value.
  if (p.get(prof::lift_off_enabled) == 1 && distance >= 0 && distance <= 7)
    b[102] = d.distance_table[static_cast<std::size_t>(distance)];
  b[103] = p.get(prof::key_response);
  // Each level's colour takes three bytes from 104 on, low byte first: 0x112233 gives 0x33, 0x22,
  // 0x11.
  for (std::size_t i = 0; i < prof::kLevels; ++i) {
    const std::uint32_t c = p.get(prof::dpi_color, i);
    b[104 + 3 * i] = lo(c);
    b[105 + 3 * i] = lo(c >> 8);
    b[106 + 3 * i] = lo(c >> 16);
  }
  return b;
}

ButtonBlocks build_button_blocks(const DeviceDescription& d, const ConfigRecord& c) {
  ButtonBlocks out;
  const DeviceArguments args{d.dpi_x, d.dpi_y};
  for (std::size_t p = 0; p < cfg::kProfiles; ++p) {
    Block& block = out.blocks[p];
    // Button blocks start zeroed rather than from a template; each button fills only its own four
    // bytes.
    block.fill(0);
    const auto profile = c.profile(p);
    for (std::size_t k = 0; k < prof::kButtons; ++k) {
      const auto button = profile.button(k);
      const auto& tmpl = d.button_template_of(p, k);
      // Template byte 4 equal to 1 means the entry is built from the button's settings. Otherwise
      // the template's first four bytes are sent.
      const bool derived = tmpl[4] == 1;
      std::optional<int> slot;
      if (button.get(btn::function_code) == fn::kGun) {
        // Slots follow visit order, so moving a gun button earlier shifts the slot of every later
        // gun.
        if (out.slots.size() < kGunSlots) {
          slot = static_cast<int>(out.slots.size());
          GunSlot s;
          s.profile = p;
          s.button = k;
          const std::uint32_t option = button.get(btn::gun_option);
          s.triple = {lo(option), lo(option >> 8), lo(option >> 16)};
          // The slot index is read before push_back, so it matches the slot's position.
          s.stream = gun_blocks(button, out.slots.size());
          out.slots.push_back(s);
        } else {
          out.guns_without_slot.emplace_back(p, k);
        }
      }
      DeviceBytes entry{tmpl[0], tmpl[1], tmpl[2], tmpl[3]};
      // A gun without a slot keeps the template bytes even on a derived entry, so device_entry
      // never gets a gun without a slot.
      const bool gun_without_slot = button.get(btn::function_code) == fn::kGun && !slot;
      if (derived && !gun_without_slot) entry = device_entry(button, args, slot);
      for (std::size_t i = 0; i < 4; ++i) block[4 * k + i] = entry[i];
    }
  }
  return out;
}

Block build_global_block(const DeviceDescription& d, const ConfigRecord& c, const std::vector<GunSlot>& slots) {
  Block b = d.global_template;
  const auto v = c.view();
  // Bytes 16..23 take the configuration's eight DPI colour indices.
  for (std::size_t i = 0; i < 8; ++i) b[16 + i] = v.get(cfg::dpi_color_index, i);
  static constexpr std::uint8_t kRainbow[24] = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0,
                                                0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0x80, 0, 0xFF, 0xFF, 0xFF};
  // Light mode 8 on the active profile overrides the colour mode, and bytes 24..47 are copied from
  // the fixed table.
  if (c.active_profile().get(prof::light_mode) == 8) {
    for (std::size_t i = 0; i < 24; ++i) b[24 + i] = kRainbow[i];
  } else if (v.get(cfg::color_mode) != 0) {
    for (std::size_t i = 0; i < 8; ++i) {
      const std::uint32_t col = v.get(cfg::cycle_color, i);
      b[24 + 3 * i] = lo(col);
      b[25 + 3 * i] = lo(col >> 8);
      b[26 + 3 * i] = lo(col >> 16);
    }
  } else {
    for (std::size_t i = 0; i < 8; ++i) {
      b[24 + 3 * i] = v.get(cfg::fixed_color_red);
      b[25 + 3 * i] = v.get(cfg::fixed_color_green);
      b[26 + 3 * i] = v.get(cfg::fixed_color_blue);
    }
  }
  b[48] = 0xFF;
  b[49] = 0;
  b[50] = 0;
  for (std::size_t s = 0; s < kGunSlots; ++s) {
    // Slot s's triple goes at 51 + 3s. Slots that were not filled are written as zeros.
    for (std::size_t i = 0; i < 3; ++i) b[51 + 3 * s + i] = s < slots.size() ? slots[s].triple[i] : 0;
  }
  return b;
}

}  // namespace tarn
