/*
 * Turns raw onboard memory into JSON. decode_memory walks each profile: its settings block goes
 * through decode_settings and decode_dpi, and each button entry through decode_entry. Entries that
 * select a macro or a gun are followed into the data blocks by decode_macro and decode_gun. A
 * malformed stream does not stop the whole decode; the stream decoders stop at the first problem,
 * keep what they read before it and record the problem as text. Delays that the encodings round
 * are reported as ranges.
 */
#include "emulator/decode.hpp"

#include <cstdio>
#include <set>

#include "store/functions.hpp"
#include "store/hex.hpp"
#include "store/keys.hpp"
#include "store/sensor.hpp"

namespace tarn::emu {

namespace {

using nlohmann::json;

// Settings block bytes.
constexpr std::size_t kLiftOffFlag = 65;
// Byte offsets in a profile's settings block; kDpiX and kDpiY each start a run of kLevels bytes,
// and kDpiColours starts three bytes per level.
constexpr std::size_t kLevelCount = 70;
constexpr std::size_t kLightMode = 71;
constexpr std::size_t kLightA = 72;
constexpr std::size_t kLightB = 73;
constexpr std::size_t kSensitivityX = 74;
constexpr std::size_t kSensitivityY = 75;
constexpr std::size_t kFlags = 82;
constexpr std::size_t kFlagsCopy = 83;
constexpr std::size_t kDpiX = 84;
constexpr std::size_t kDpiY = 92;
constexpr std::size_t kFlags2 = 100;
constexpr std::size_t kFlags2Copy = 101;
constexpr std::size_t kLiftOff = 102;
constexpr std::size_t kKeyResponse = 103;
constexpr std::size_t kDpiColours = 104;

// Global block bytes.
constexpr std::size_t kColourIndex = 16;
// Offsets in the global block: eight colour index bytes from 16, eight RGB triples from 24, and
// one triple per gun slot from 51 for three slots.
constexpr std::size_t kGlobalColours = 24;
constexpr std::size_t kGunTriples = 51;
constexpr std::size_t kGunSlotsInGlobal = 3;

// Stream bytes.
constexpr std::uint8_t kMove = 0xF9;
// When an item's second byte is kContinue, its first byte is the next block number; kMove marks a
// four-byte move, and kBulletMark appears in both bullet forms.
constexpr std::uint8_t kContinue = 0xFE;
constexpr std::uint8_t kBulletMark = 0xF0;

// Reads the byte as two's complement, so 0xFF gives -1 and 0x7F gives 127.
int sbyte(std::uint8_t b) { return static_cast<std::int8_t>(b); }

std::string block_text(int number) { return "block " + std::to_string(number); }

// One DPI byte can stand for two steps; other holds the second one when it does.
struct StepRead {
  std::optional<int> step;
  std::optional<int> other;
};

// Maps a stored DPI byte back to a step for each known sensor; an unknown sensor gets no step. For
// 3389 the flag adds 256, so byte 0x10 with its flag set gives 272.
StepRead read_step(int sensor, std::uint8_t x, bool flag, bool flag2) {
  switch (sensor) {
    case 3389: return {x + (flag ? 256 : 0), {}};
    // For 3370 the flag adds 100 rather than 256: 0x10 gives 17, or 117 with the flag set.
    case 3370: return {flag ? x + 101 : x + 1, {}};
    case 3360: return {x + 1, {}};
    // For 3395 a bit from byte 82 adds 256 and a bit from byte 100 adds 512, so 0x10 with both set
    // gives 17 + 768 = 785.
    case 3395: return {x + 1 + (flag ? 256 : 0) + (flag2 ? 512 : 0), {}};
    case 3325:
      // Bit 6 marks the doubled form, so 0x45 gives (5 + 1) * 2 = 12, with 13 as the other step.
      if (x & 0x40) {
        const int v = ((x & 0x3F) + 1) * 2;
        return {v, v + 1};
      }
      return {x + 1, {}};
    case 3327:
      // Here the doubled form has no +1, so 0x45 gives 10 and 11.
      if (x & 0x40) {
        const int v = (x & 0x3F) * 2;
        return {v, v + 1};
      }
      if (x == 2) return {2, 1};  // steps 1 and 2 both travel as 2
      return {x, {}};
    case 3310:
      // For 3310, bit 7 marks the doubled form, so 0x83 gives 6 and 7.
      if (x & 0x80) {
        const int v = (x & 0x7F) * 2;
        return {v, v + 1};
      }
      return {x, {}};
    default: return {};
  }
}

// Sensors whose flag bits in bytes 82/83 add to the step.
bool has_flags(int sensor) { return sensor == 3389 || sensor == 3370 || sensor == 3395; }
// Sensors whose Y byte repeats the X byte and so gets checked against it.
bool repeats_in_y(int sensor) { return sensor == 3389 || sensor == 3370 || sensor == 3360 || sensor == 3395; }

// Two lowercase hex digits, used in error texts.
std::string hex_byte(std::uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02x", b);
  return buf;
}

// The first byte the configurator computes for a long-form press at delay d.
// The first byte of a long-form item without its bit 7, which tells a release from a press.
std::uint8_t long_press_byte(unsigned d) { return static_cast<std::uint8_t>((d - d / 20 + 5) / 10) & 0x7F; }

// Each action carries its lower-end delay and the full range. long_delay appears only for
// long-form items, so a reader can tell the two forms apart.
json action_json(const MacroAction& a) {
  json j;
  switch (a.kind) {
    case MacroAction::Kind::move:
      j["kind"] = "move";
      j["x"] = a.move_x;
      j["y"] = a.move_y;
      break;
    case MacroAction::Kind::press:
    case MacroAction::Kind::release:
      j["kind"] = a.kind == MacroAction::Kind::press ? "press" : "release";
      j["code"] = a.code;
      j["key"] = key_name(a.code);
      break;
  }
  j["delay_ms"] = a.delay_ms;
  j["delay_range_ms"] = {a.delay_min_ms, a.delay_max_ms};
  if (a.long_form) j["long_delay"] = true;
  return j;
}

// The error key is present only when the stream was malformed.
json macro_json(const DecodedMacro& m) {
  json j;
  j["first_block"] = m.first_block;
  j["blocks"] = m.blocks;
  j["loop"] = m.loop;
  json actions = json::array();
  for (const auto& a : m.actions) actions.push_back(action_json(a));
  j["actions"] = actions;
  if (!m.error.empty()) j["error"] = m.error;
  return j;
}

// The colour comes from the gun's triple in the global block. A slot past the third has no triple
// and gets null.
json gun_json(const DecodedGun& g, const Block& global) {
  json j;
  j["slot"] = g.slot;
  if (g.slot >= 0 && static_cast<std::size_t>(g.slot) < kGunSlotsInGlobal) {
    const std::size_t at = kGunTriples + 3 * static_cast<std::size_t>(g.slot);
    j["colour"] = colour_hex(global[at], global[at + 1], global[at + 2]);
  } else {
    j["colour"] = nullptr;  // the global block has room for three triples only
  }
  json bullets = json::array();
  for (const auto& b : g.bullets)
    bullets.push_back({{"x", b.move_x}, {"y", b.move_y}, {"delay_ms", b.delay_ms}, {"delay_max_ms", b.delay_max_ms}});
  j["bullets"] = bullets;
  if (!g.error.empty()) j["error"] = g.error;
  return j;
}

// Lists the names of the set bits in bit order, so 0x05 gives ["ctrl", "alt"]; bits above 3 are
// ignored.
json modifiers_json(std::uint8_t mods) {
  static constexpr const char* kNames[] = {"ctrl", "shift", "alt", "win"};
  json out = json::array();
  for (int bit = 0; bit < 4; ++bit)
    if (mods & (1u << bit)) out.push_back(kNames[bit]);
  return out;
}

}  // namespace

// Lowercase #rrggbb, so 255, 0, 16 gives #ff0010.
std::string colour_hex(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r, g, b);
  return buf;
}

// Any other code gives nullopt, which decode_memory writes as a null rate.
std::optional<int> rate_hz(int rate_code) {
  switch (rate_code) {
    case 8: return 125;
    case 4: return 250;
    case 2: return 500;
    case 1: return 1000;
    default: return std::nullopt;
  }
}

// ---- settings block -----------------------------------------------------------------------------

DecodedDpi decode_dpi(int sensor, const Block& s) {
  // Anomalies are recorded and decoding carries on, so every level is still read, using byte 82's
  // bits even when byte 83 disagrees.
  DecodedDpi out;
  if (has_flags(sensor) && s[kFlags] != s[kFlagsCopy]) out.anomalies.push_back("DPI flag bytes 82 and 83 differ");
  if (sensor == 3395 && s[kFlags2] != s[kFlags2Copy])
    out.anomalies.push_back("DPI flag bytes 100 and 101 differ");
  for (std::size_t i = 0; i < kLevels; ++i) {
    // Bit i of the flag byte belongs to level i + 1.
    const bool flag = has_flags(sensor) && ((s[kFlags] >> i) & 1u);
    const bool flag2 = sensor == 3395 && ((s[kFlags2] >> i) & 1u);
    if (flag && flag2) out.anomalies.push_back("level " + std::to_string(i + 1) + " has both DPI flag bits set");
    const StepRead x = read_step(sensor, s[kDpiX + i], flag, flag2);
    DecodedLevel& level = out.levels[i];
    level.step = x.step;
    level.other_step = x.other;
    if (repeats_in_y(sensor)) {
      // Y is read with the same flags as X, so a mismatch means the bytes themselves differ.
      level.y_step = read_step(sensor, s[kDpiY + i], flag, flag2).step;
      if (level.y_step != level.step)
        out.anomalies.push_back("level " + std::to_string(i + 1) + ": Y byte differs from X byte");
    }
  }
  return out;
}

// Raw settings bytes are passed through next to the decoded levels. A level's dpi is null when it
// has no step or when dpi_figure has no figure for that step.
json decode_settings(int sensor, const Block& s) {
  json j;
  j["dpi_level_count"] = s[kLevelCount];
  j["light_mode"] = s[kLightMode];
  j["light_bytes"] = {s[kLightA], s[kLightB]};
  j["sensitivity"] = {{"x", s[kSensitivityX]}, {"y", s[kSensitivityY]}};
  j["key_response_ms"] = s[kKeyResponse];
  j["lift_off"] = {{"enabled", (s[kLiftOffFlag] & 1u) != 0}, {"byte", s[kLiftOff]}};
  const DecodedDpi dpi = decode_dpi(sensor, s);
  json levels = json::array();
  for (std::size_t i = 0; i < kLevels; ++i) {
    const DecodedLevel& l = dpi.levels[i];
    json level;
    level["level"] = i + 1;
    level["step"] = l.step ? json(*l.step) : json(nullptr);
    const auto figure = l.step ? dpi_figure(sensor, *l.step) : std::nullopt;
    level["dpi"] = figure ? json(*figure) : json(nullptr);
    if (l.other_step) level["other_step"] = *l.other_step;
    if (l.y_step) level["y_step"] = *l.y_step;
    // Each level's colour is three bytes from 104, so level 3 (i = 2) reads bytes 110..112.
    const std::size_t c = kDpiColours + 3 * i;
    level["colour"] = colour_hex(s[c], s[c + 1], s[c + 2]);
    levels.push_back(level);
  }
  j["dpi_levels"] = levels;
  j["anomalies"] = dpi.anomalies;
  return j;
}

// ---- button entries -----------------------------------------------------------------------------

Entry button_entry(const Block& block, std::size_t button) {
  // Button k (from 0) takes bytes 4k..4k+3, so k = 2 reads bytes 8..11.
  return {block[4 * button], block[4 * button + 1], block[4 * button + 2], block[4 * button + 3]};
}

// Two values of byte 0 are decoded directly. Every other entry is matched byte for byte against
// the function table: the first matching menu row becomes the function and later matches become
// alternatives.
DecodedEntry decode_entry(const Entry& e) {
  DecodedEntry out;
  if (e[0] == 0x09) {
    out.function = "select_macro";
    out.repeat_mode = e[1];
    out.macro_block = e[2];
    return out;
  }
  if (e[0] == 0x0B) {
    // Byte 1 tells a gun (slot + 6) from the sniper button (0).
    if (e[1] >= 6) {
      out.function = "select_gun";
      out.gun_slot = e[1] - 6;
    } else if (e[1] == 0) {
      out.function = "juji";
    }
    return out;
  }
  for (const FunctionRow& row : function_table()) {
    if (!row.menu_item || !row.has_device_row) continue;
    // Shortcut, macro, sniper and gun rows are skipped, because those are decoded from byte 0
    // rather than by exact bytes.
    if (row.code == fn::kShortcut || row.code == fn::kMacro || row.code == fn::kSniper || row.code == fn::kGun)
      continue;
    if (row.device != e) continue;
    if (out.function.empty())
      out.function = row.menu_item;
    else
      out.alternatives.push_back(row.menu_item);
  }
  // An unmatched entry whose byte 0 is 0x00 is a shortcut; an all-zero entry also lands here when
  // no row matches it.
  if (out.function.empty() && e[0] == 0x00) out.function = "shortcut";
  return out;
}

// ---- macro streams ------------------------------------------------------------------------------

DecodedMacro decode_macro(const std::map<int, Block>& data, int first_block) {
  // Walks the chain of blocks. The first block must start with 00 and its byte 1 is kept as loop;
  // each later block must start with 00 01. Items are read from byte 2 up to a 00 00 terminator, a
  // continuation or the end of the block.
  DecodedMacro m;
  m.first_block = first_block;
  std::set<int> visited;
  int number = first_block;
  for (bool first = true;; first = false) {
    // A block reached twice means the chain is circular, and stopping here keeps the walk finite;
    // blocks cannot be empty at this point because the first insert always succeeds.
    if (!visited.insert(number).second) {
      m.error = "the continuation marker of " + block_text(m.blocks.back()) + " loops back to " + block_text(number);
      return m;
    }
    const auto it = data.find(number);
    if (it == data.end()) {
      m.error = block_text(number) + " was never written";
      return m;
    }
    m.blocks.push_back(number);
    const Block& b = it->second;
    if (b[0] != 0x00 || (!first && b[1] != 0x01)) {
      m.error = block_text(number) + " does not start like a macro block (" + hex_byte(b[0]) + " " + hex_byte(b[1]) + ")";
      return m;
    }
    if (first) m.loop = b[1];
    std::optional<int> next;
    std::size_t i = 2;
    // fits(n): an item of n bytes starting at i ends inside the block.
    auto fits = [&](std::size_t n) { return i + n <= kBlockSize; };
    // A long delay is four bytes, 00 01 hi lo, directly after the item.
    auto long_delay_at = [&](std::size_t at) { return at + 4 <= kBlockSize && b[at] == 0x00 && b[at + 1] == 0x01; };
    // Two bytes are needed to classify an item, so a single last byte ends the scan.
    while (i + 1 < kBlockSize) {
      const std::uint8_t b0 = b[i];
      const std::uint8_t b1 = b[i + 1];
      if (b0 == 0 && b1 == 0) break;
      if (b1 == kContinue) {
        next = b0;
        break;
      }
      MacroAction a;
      std::size_t size = 0;
      // A move is told by its marker byte; its first byte (10 ms units) never has bit 7 set.
      if (b1 == kMove && !(b0 & 0x80)) {
        // A move cut off by the block end stops the scan; the check after the loop reports it as
        // an error.
        if (!fits(4)) break;
        a.kind = MacroAction::Kind::move;
        a.move_x = sbyte(b[i + 2]);
        a.move_y = sbyte(b[i + 3]);
        size = 4;
      } else {
        // Bit 7 of the first byte tells a release from a press, and the second byte is the key
        // code, so 0x85 0x04 is a release of code 4.
        a.kind = (b0 & 0x80) ? MacroAction::Kind::release : MacroAction::Kind::press;
        a.code = b1;
        size = 2;
      }
      if (long_delay_at(i + size)) {
        // A big-endian count of 20 ms units: 00 12 is 18 units, which gives 360..379 ms.
        const unsigned units = (unsigned{b[i + size + 2]} << 8) | b[i + size + 3];
        a.long_form = true;
        a.delay_min_ms = static_cast<int>(20 * units);
        a.delay_max_ms = a.delay_min_ms + 19;
        if (a.kind != MacroAction::Kind::move) {
          // The first byte narrows the delay when it matches what the configurator computes.
          int lo = -1, hi = -1;
          // Tries each of the twenty milliseconds the units allow and keeps the span whose
          // computed first byte equals the stored one. For example, 200 ms gives (200 - 10 + 5) /
          // 10 = 19. If nothing matches, the full 20 ms range stays.
          for (unsigned d = 20 * units; d <= 20 * units + 19; ++d) {
            const std::uint8_t p = long_press_byte(d);
            const std::uint8_t expect = a.kind == MacroAction::Kind::release ? (p | 0x80u) : p;
            if (expect == b0) {
              if (lo < 0) lo = static_cast<int>(d);
              hi = static_cast<int>(d);
            }
          }
          if (lo >= 0) {
            a.delay_min_ms = lo;
            a.delay_max_ms = hi;
          }
        }
        size += 4;
      } else if (a.kind == MacroAction::Kind::move) {
        // The move delay is the first byte in 10 ms units, so 5 gives 50..59 ms.
        a.delay_min_ms = 10 * b0;
        a.delay_max_ms = a.delay_min_ms + 9;
      } else {
        // The short press and release delay loses bit 0 of its units, so first bytes 0x04 and 0x05
        // both give 40..59 ms.
        const int units = b0 & 0x7F;
        a.delay_min_ms = 10 * (units & 0x7E);
        a.delay_max_ms = 10 * (units | 1) + 9;
      }
      a.delay_ms = a.delay_min_ms;
      if (!fits(size)) break;
      m.actions.push_back(a);
      i += size;
    }
    // Stopping with two or more bytes left and no terminator or continuation means an item was cut
    // off. Running out with fewer than two bytes left is taken as the block's natural end.
    if (i + 1 < kBlockSize && !next && !(b[i] == 0 && b[i + 1] == 0)) {
      m.error = "an item runs past the end of " + block_text(number);
      return m;
    }
    // Without a continuation the macro ends with this block.
    if (!next) return m;
    number = *next;
  }
}

// ---- gun streams --------------------------------------------------------------------------------

DecodedGun decode_gun(const std::map<int, Block>& data, int slot) {
  // Slot s starts in block 2s + 5 (slot 1 in block 7) and may continue only into block 2s + 6. A
  // continuation found in that second block fails the check below, so a gun spans at most two
  // blocks, each of which must start with 00 01.
  DecodedGun g;
  g.slot = slot;
  const int first = 2 * slot + 5;
  const int second = 2 * slot + 6;
  int number = first;
  for (;;) {
    const auto it = data.find(number);
    if (it == data.end()) {
      g.error = block_text(number) + " was never written";
      return g;
    }
    const Block& b = it->second;
    if (b[0] != 0x00 || b[1] != 0x01) {
      g.error = block_text(number) + " does not start with 00 01";
      return g;
    }
    bool continues = false;
    std::size_t i = 2;
    while (i + 1 < kBlockSize) {
      const std::uint8_t t = b[i];
      if (t == 0 && b[i + 1] == 0) break;
      if (b[i + 1] == kContinue) {
        if (number != first || t != static_cast<std::uint8_t>(second)) {
          g.error = block_text(number) + " continues in block " + std::to_string(t) + ", not in block " +
                    std::to_string(second);
          return g;
        }
        continues = true;
        break;
      }
      Bullet bullet;
      // The delay is in 10 ms units with bit 0 dropped, so t = 5 gives 40..59 ms.
      bullet.delay_ms = 10 * (t & 0xFE);
      bullet.delay_max_ms = 10 * (t | 1) + 9;
      // There are two bullet forms: four bytes, t F0 81 F0, with no movement, and eight bytes, t
      // F0 01 F9 x y 81 F0, which carry a move.
      if (i + 4 <= kBlockSize && b[i + 1] == kBulletMark && b[i + 2] == 0x81 && b[i + 3] == kBulletMark) {
        i += 4;
      } else if (i + 8 <= kBlockSize && b[i + 1] == kBulletMark && b[i + 2] == 0x01 && b[i + 3] == kMove &&
                 b[i + 6] == 0x81 && b[i + 7] == kBulletMark) {
        bullet.move_x = sbyte(b[i + 4]);
        bullet.move_y = -sbyte(b[i + 5]);  // the mouse counts Y the other way round
        i += 8;
      } else {
        // An unrecognised item stops the stream; the bullets read before it are kept.
        g.error = "unknown bullet item in " + block_text(number) + " at byte " + std::to_string(i);
        return g;
      }
      g.bullets.push_back(bullet);
    }
    if (!continues) return g;
    number = second;
  }
}

// ---- everything ---------------------------------------------------------------------------------

nlohmann::json decode_memory(const DeviceDescription& description, const OnboardMemory& memory) {
  // Macro and gun streams are decoded again for each button that points at them, so two buttons
  // sharing a macro each embed a full copy.
  json j;
  j["sensor"] = description.sensor;
  j["active_profile"] = memory.active_profile;
  json profiles = json::array();
  for (std::size_t p = 0; p < kProfiles; ++p) {
    json pj;
    pj["profile"] = p + 1;
    pj["report_rate_code"] = memory.rate_code[p];
    const auto hz = rate_hz(memory.rate_code[p]);
    pj["report_rate_hz"] = hz ? json(*hz) : json(nullptr);
    pj["dpi_level"] = memory.dpi_level[p];
    pj["settings"] = decode_settings(description.sensor, memory.settings[p]);
    json buttons = json::array();
    for (std::size_t k = 0; k < kButtons; ++k) {
      const Entry e = button_entry(memory.buttons[p], k);
      const DecodedEntry d = decode_entry(e);
      json bj;
      bj["button"] = k + 1;
      bj["bytes"] = to_hex(e);
      bj["function"] = d.function.empty() ? json(nullptr) : json(d.function);
      if (!d.alternatives.empty()) bj["alternatives"] = d.alternatives;
      // For a nonzero entry starting with 0x00, byte 1 gives the modifiers and byte 2 the key. A
      // 0x03 entry shows bytes 2 and 3 as a little-endian usage, so E9 00 gives 233.
      if (e[0] == 0x00 && e != Entry{}) {
        bj["modifiers"] = modifiers_json(e[1]);
        bj["key_code"] = e[2];
        bj["key"] = key_name(e[2]);
      } else if (e[0] == 0x03) {
        bj["usage"] = e[2] | (e[3] << 8);
      } else if (d.function == "juji") {
        bj["dpi_x"] = e[2];
        bj["dpi_y"] = e[3];
      }
      if (d.macro_block) {
        // decode_entry sets repeat_mode together with macro_block, so the dereference here has a
        // value.
        bj["repeat_mode"] = *d.repeat_mode;
        bj["macro"] = macro_json(decode_macro(memory.data, *d.macro_block));
      }
      if (d.gun_slot) bj["gun"] = gun_json(decode_gun(memory.data, *d.gun_slot), memory.global);
      buttons.push_back(bj);
    }
    pj["buttons"] = buttons;
    profiles.push_back(pj);
  }
  j["profiles"] = profiles;

  const Block& g = memory.global;
  json gj;
  // The eight colour index bytes, written as plain numbers.
  gj["dpi_color_index"] = std::vector<int>(g.begin() + kColourIndex, g.begin() + kColourIndex + 8);
  json colours = json::array();
  for (std::size_t i = 0; i < 8; ++i) {
    const std::size_t at = kGlobalColours + 3 * i;
    colours.push_back(colour_hex(g[at], g[at + 1], g[at + 2]));
  }
  gj["colours"] = colours;
  json guns = json::array();
  for (std::size_t s = 0; s < kGunSlotsInGlobal; ++s) {
    const std::size_t at = kGunTriples + 3 * s;
    guns.push_back(colour_hex(g[at], g[at + 1], g[at + 2]));
  }
  gj["gun_colours"] = guns;
  j["global"] = gj;

  json blocks = json::array();
  // Every written data block, in ascending order, including blocks that no button reaches.
  for (const auto& [number, block] : memory.data) blocks.push_back(number);
  j["data_blocks"] = blocks;
  return j;
}

}  // namespace tarn::emu
