#pragma once
// The macro record (macro.bin, .mbin, .mbins) and the 16-byte macro action.

#include <cstddef>
#include <cstdint>

#include "store/records.hpp"

namespace tarn {

namespace mac {
inline constexpr std::size_t kSize = 3416;
inline constexpr std::size_t kMaxActions = 200;
inline constexpr std::size_t kActionSize = 16;
inline constexpr Text folder_name{0};
inline constexpr Text macro_name{100};
inline constexpr Scalar<std::uint16_t> loop_count{200};
inline constexpr Scalar<std::uint16_t> action_count{204};
inline constexpr Scalar<std::uint32_t> locked{208};
inline constexpr Scalar<std::uint32_t> record_type{212};
inline constexpr Blob actions{216, kMaxActions* kActionSize};
static_assert(actions.end() == kSize);
static_assert(folder_name.offset == lib::folder_name.offset && macro_name.offset == lib::item_name.offset);
static_assert(actions.width == btn::macro_actions.width);
}  // namespace mac

// One action, at offset 16 * i of `actions` (or of a button's `macro_actions`).
namespace act {
inline constexpr Scalar<std::uint8_t> code{1};
inline constexpr Scalar<std::uint8_t> kind{2};
inline constexpr Scalar<std::uint16_t> delay{4};
inline constexpr Scalar<std::int32_t> move_x{8};
inline constexpr Scalar<std::int32_t> move_y{12};
inline constexpr std::uint8_t kMove = 0;
inline constexpr std::uint8_t kPress = 1;
inline constexpr std::uint8_t kRelease = 2;
inline constexpr std::uint8_t kMoveCode = 0xF6;
// Mouse buttons in `code`: left, right, middle, backward, forward.
inline constexpr std::uint8_t kLeftButton = 0xF0;
inline constexpr std::uint8_t kForwardButton = 0xF4;
}  // namespace act

using MacroRecord = FixedRecord<mac::kSize>;

inline View macro_action(MacroRecord& r, std::size_t i) {
  return r.view().sub(mac::actions.offset + i * mac::kActionSize, mac::kActionSize);
}
inline ConstView macro_action(const MacroRecord& r, std::size_t i) {
  return r.view().sub(mac::actions.offset + i * mac::kActionSize, mac::kActionSize);
}

// Action i of a button's copy of its macro.
inline ConstView button_macro_action(ConstView button, std::size_t i) {
  return button.sub(btn::macro_actions.offset + i * mac::kActionSize, mac::kActionSize);
}
inline View button_macro_action(View button, std::size_t i) {
  return button.sub(btn::macro_actions.offset + i * mac::kActionSize, mac::kActionSize);
}

}  // namespace tarn
