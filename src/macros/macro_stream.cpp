/*
 * Encodes macro actions as device bytes and packs a button's actions into numbered blocks.
 * upload_macros walks every profile's buttons and gives each macro its first block number. It
 * writes that number into the button's device_block and collects all blocks in send order.
 */
#include "macros/macro_stream.hpp"

#include <algorithm>
#include <initializer_list>

#include "store/functions.hpp"

namespace tarn {

namespace {

constexpr unsigned kShortDelayLimit = 1270;  // 127 units of 10 ms fit the short form
constexpr std::uint8_t kMoveMarker = 0xF9;
constexpr std::uint8_t kContinueMarker = 0xFE;

std::uint8_t low(std::uint32_t v) { return static_cast<std::uint8_t>(v & 0xFFu); }

void put(MacroItem& item, std::initializer_list<unsigned> bytes) {
  for (unsigned b : bytes) item.bytes[item.size++] = low(b);
}

}  // namespace

MacroItem encode_macro_action(ConstView action) {
  const unsigned d = action.get(act::delay);
  const std::uint8_t kind = action.get(act::kind);
  const std::uint8_t code = action.get(act::code);
  // Moves keep only their low byte, so a move of -5 goes out as FB.
  const std::uint8_t x = low(static_cast<std::uint32_t>(action.get(act::move_x)));
  const std::uint8_t y = low(static_cast<std::uint32_t>(action.get(act::move_y)));
  MacroItem item;
  if (d <= kShortDelayLimit) {
    // Delays count 10 ms units: a 100 ms press gives 0B and then the code, the same release gives
    // 8B, and a move gives 0A F9 x y.
    if (kind == act::kMove) put(item, {d / 10, kMoveMarker, x, y});
    if (kind == act::kPress) put(item, {(d / 10) | 0x01u, code});
    if (kind == act::kRelease) put(item, {(d / 10) | 0x81u, code});
    return item;
  }
  // Long delays follow the action as a separate item counting units of 20 ms. Bit 7 of the first
  // byte is what tells a release from a press, and the formula reaches it from 1342 ms on: a
  // press keeps it clear, or the mouse would play a long press as a release.
  const unsigned units = d / 20;
  // For 2000 ms, units is 100 and first is (2000-100+5)/10 = 190 (BE), so a press sends 3E and a
  // release BE, each followed by 00 01 00 64.
  const unsigned first = low((d - units + 5) / 10);
  if (kind == act::kMove) put(item, {0x00, kMoveMarker, x, y});
  if (kind == act::kPress) put(item, {first & 0x7Fu, code});
  if (kind == act::kRelease) put(item, {first | 0x80u, code});
  if (item.size > 0) put(item, {0x00, 0x01, units >> 8, units});
  return item;
}

std::vector<DataBlock> macro_blocks(ConstView button, int first_block) {
  const std::size_t count = std::min<std::size_t>(button.get(btn::item_count), mac::kMaxActions);
  std::vector<DataBlock> out;
  std::size_t next = 0;
  for (int number = first_block;; ++number) {
    DataBlock block;
    block.number = number;
    block.bytes[0] = 0x00;
    block.bytes[1] = out.empty() ? low(button.get(btn::item_loop)) : 0x01;
    std::size_t used = 0;
    bool continues = false;
    for (; next < count; ++next) {
      const MacroItem item = encode_macro_action(button_macro_action(button, next));
      // An item that does not fit leaves next unchanged, so the same action is encoded again at
      // the start of the next block; any item fits a fresh block, so the loop ends.
      if (used + item.size > kMacroBlockItemBytes) {
        block.bytes[2 + used] = low(static_cast<std::uint32_t>(number + 1));
        block.bytes[3 + used] = kContinueMarker;
        continues = true;
        break;
      }
      std::copy_n(item.bytes.begin(), item.size, block.bytes.begin() + static_cast<std::ptrdiff_t>(2 + used));
      used += item.size;
    }
    out.push_back(block);
    if (!continues) return out;
  }
}

MacroUpload upload_macros(ConfigRecord& configuration) {
  MacroUpload upload;
  int counter = kMacroBlockCounterStart;
  for (std::size_t p = 0; p < cfg::kProfiles; ++p) {
    const ProfileView profile = configuration.profile(p);
    for (std::size_t b = 0; b < prof::kButtons; ++b) {
      View button = profile.button(b);
      if (button.get(btn::function_code) != fn::kMacro) continue;
      ++counter;
      button.set(btn::device_block, counter);
      upload.placements.push_back({p, b, counter});
      // A macro past block 50 keeps its device_block and placement but gets no blocks.
      if (counter > kLastMacroStartBlock) return upload;
      std::vector<DataBlock> blocks = macro_blocks(button, counter);
      // The next macro follows this one's last block: a macro in blocks 11 and 12 puts the next
      // one at 13.
      counter = blocks.back().number;
      upload.blocks.insert(upload.blocks.end(), blocks.begin(), blocks.end());
    }
  }
  return upload;
}

}  // namespace tarn
