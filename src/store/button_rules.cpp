/*
 * Checks and applies giving a button a function code. check_assignment judges a change against the
 * current configuration before set_button_function writes it, and set_button_function changes only
 * the function code of the active profile's button, or of that button in every profile for a
 * profile switch.
 */
#include "button_rules.hpp"

#include "functions.hpp"

namespace tarn {

bool is_profile_switch(std::uint8_t code) {
  return code == fn::kProfileCycle || code == fn::kProfileUp || code == fn::kProfileDown;
}

bool keeps_left_click(ConstProfileView profile, std::size_t button, std::uint8_t code) {
  for (std::size_t b = 0; b < kLeftClickButtons; ++b) {
    // The candidate code takes the place of the changed button, so the profile is judged as it
    // would be afterwards; a button of 14 or 15 never equals b and leaves the profile as it is.
    const std::uint8_t c = b == button ? code : profile.button(b).get(btn::function_code);
    if (c == fn::kLeftClick || c == fn::kGunTrigger) return true;
  }
  return false;
}

std::size_t gun_button_count(const ConfigRecord& config) {
  std::size_t n = 0;
  for (std::size_t p = 0; p < cfg::kProfiles; ++p)
    for (std::size_t b = 0; b < prof::kButtons; ++b)
      if (config.profile(p).button(b).get(btn::function_code) == fn::kGun) ++n;
  return n;
}

AssignCheck check_assignment(const ConfigRecord& config, std::size_t button, std::uint8_t code) {
  if (button >= prof::kButtons) return AssignCheck::ok;
  const std::size_t active = config.active_index();
  for (std::size_t p = 0; p < cfg::kProfiles; ++p) {
    // An ordinary code changes only the active profile, so only that profile is checked; a profile
    // switch lands in every profile, so each is checked.
    if (p != active && !is_profile_switch(code)) continue;
    if (!keeps_left_click(config.profile(p), button, code)) return AssignCheck::no_left_click;
  }
  const ConstView current = config.profile(active).button(button);
  // Giving the gun again to a button that already has it adds no gun button, so with three guns
  // counted that change still passes.
  if (code == fn::kGun && current.get(btn::function_code) != fn::kGun && gun_button_count(config) >= kMaxGunButtons)
    return AssignCheck::gun_limit;
  return AssignCheck::ok;
}

void set_button_function(ConfigRecord& config, std::size_t button, std::uint8_t code) {
  if (button >= prof::kButtons) return;
  if (is_profile_switch(code)) {
    for (std::size_t p = 0; p < cfg::kProfiles; ++p) config.profile(p).button(button).set(btn::function_code, code);
  } else {
    config.active_profile().button(button).set(btn::function_code, code);
  }
}

}  // namespace tarn
