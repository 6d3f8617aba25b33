#pragma once
// The virtual keys of an XKB keymap, through libxkbcommon: what the evdev hook reports for each
// key, and its way back to the key's position. A Wayland compositor hands its keymap to every
// client as XKB text; without one, the keymap is compiled from rule names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_translation.hpp"

namespace tarn {

// Rule names of a keymap; empty members take libxkbcommon's defaults (the XKB_DEFAULT_RULES,
// _MODEL, _LAYOUT, _VARIANT and _OPTIONS variables, else evdev, pc105, us).
struct XkbNames {
  std::string rules, model, layout, variant, options;
};

// The keycode -> virtual-key table (keycodes in X numbering, evdev code + 8) of one layout
// (group) of a keymap; nothing when the keymap does not compile.
std::optional<KeycodeTableLookup::Table> virtual_keys_of_keymap(std::string_view keymap_text, std::uint32_t group = 0);
std::optional<KeycodeTableLookup::Table> virtual_keys_of_layout(const XkbNames& names, std::uint32_t group = 0);

}  // namespace tarn
