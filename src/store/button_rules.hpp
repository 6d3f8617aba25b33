#pragma once
// The rules of giving a button a function that need no window, shared by the button page and
// the command line:
//   - a profile keeps a left click (or the gun trigger that stands in for it) on one of buttons
//     0..13; buttons 14 and 15 never count;
//   - a configuration carries at most three gun buttons over its five profiles;
//   - the on-board profile switches (cycle, up, down) go to the same button of all five
//     profiles, since a profile the button cannot leave would trap the mouse in it.
// A macro or gun itself reaches a button through assign_macro and assign_gun.

#include <cstddef>
#include <cstdint>

#include "records.hpp"

namespace tarn {

inline constexpr std::size_t kMaxGunButtons = 3;
// Buttons 0..13 are the ones that can stand for the left click.
inline constexpr std::size_t kLeftClickButtons = 14;

// Whether `code` is written to all five profiles.
bool is_profile_switch(std::uint8_t code);

// Whether the profile still has a left click or a gun trigger among buttons 0..13 once button
// `button` carries `code`.
bool keeps_left_click(ConstProfileView profile, std::size_t button, std::uint8_t code);

// The buttons of all five profiles whose function is the gun.
std::size_t gun_button_count(const ConfigRecord& config);

enum class AssignCheck {
  ok,
  no_left_click,  // refused with "one_left_click_text"
  gun_limit,      // refused without a word
};

// What giving button `button` of the active profile the function `code` meets before anything
// changes. A profile switch is checked in every profile it changes.
AssignCheck check_assignment(const ConfigRecord& config, std::size_t button, std::uint8_t code);

// Gives button `button` of the active profile the function `code` (and of every profile for a
// profile switch). Only `function_code` changes.
void set_button_function(ConfigRecord& config, std::size_t button, std::uint8_t code);

}  // namespace tarn
