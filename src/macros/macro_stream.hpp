#pragma once
// The macro stream: a button's copy of its macro as the numbered 128-byte data blocks the mouse
// plays from. Pure functions; the write worker sends what they return.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "macros/macro_record.hpp"
#include "store/data_block.hpp"

namespace tarn {

// The block counter starts here, so the first macro goes to block 11; no macro starts above 50.
inline constexpr int kMacroBlockCounterStart = 10;
inline constexpr int kLastMacroStartBlock = 50;
// Item bytes a block holds after its two header bytes before it must continue in the next one.
inline constexpr std::size_t kMacroBlockItemBytes = 123;

// The device bytes of one action: 2 (press, release) or 4 (move) bytes for delays up to 1270 ms,
// 6 or 8 with a long delay item above. An action of another kind has none.
struct MacroItem {
  std::array<std::uint8_t, 8> bytes{};
  std::size_t size = 0;
};
MacroItem encode_macro_action(ConstView action);

// The blocks of the macro that `button` carries, numbered from `first_block`. The first block
// starts 00 with the low byte of `item_loop`, every later one 00 01; a block that cannot take
// the next item ends with the continuation marker (next block number, FE). `item_count` is
// taken as at most 200 so that no count makes the encoder read past the copy.
std::vector<DataBlock> macro_blocks(ConstView button, int first_block);

// Where the macro upload put each macro button it visited.
struct MacroPlacement {
  std::size_t profile = 0;
  std::size_t button = 0;
  std::int32_t device_block = 0;
  friend bool operator==(const MacroPlacement&, const MacroPlacement&) = default;
};

struct MacroUpload {
  std::vector<MacroPlacement> placements;  // in visiting order; the last may lie above 50 (not sent)
  std::vector<DataBlock> blocks;           // in send order
};

// The macro streams of a configuration: every button with the macro function, profiles 0..4 and
// buttons 0..15 in order, gets the next block number in `device_block`. The upload stops at the
// first macro that would start above block 50; continuation blocks of a macro that started in
// time are not held to that limit.
MacroUpload upload_macros(ConfigRecord& configuration);

}  // namespace tarn
