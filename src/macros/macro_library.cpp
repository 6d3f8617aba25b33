/*
 * Supplies the macro-specific parts of the shared folder library: a new macro's loop count, the
 * cap on a stored action count, and the fields a button's copy takes. assign_macro sets the repeat
 * mode, and the rest goes to the generic assign_item and refresh_copies.
 */
#include "macros/macro_library.hpp"

namespace tarn {

void MacroLibraryTraits::init_item(View macro) { macro.set(mac::loop_count, 1); }

std::string MacroLibraryTraits::clamp_counts(View macro) {
  const auto count = macro.get(mac::action_count);
  // Only counts above 200 are changed. A count of 0 is a valid empty macro, unlike the gun's
  // minimum of 1.
  if (count <= mac::kMaxActions) return {};
  macro.set(mac::action_count, mac::kMaxActions);
  return "action count " + std::to_string(count) + " is more than " + std::to_string(mac::kMaxActions) + "; " +
         std::to_string(mac::kMaxActions) + " is used";
}

void MacroLibraryTraits::copy_to_button(ConstView macro, View button) {
  button.set(btn::item_count, macro.get(mac::action_count));
  const ConstBytes from = macro.bytes(mac::actions);
  const Bytes to = button.bytes(btn::macro_actions);
  // The loop runs over the button's macro_actions width, which macro_record.hpp asserts equals the
  // record's 200-slot actions blob.
  for (std::size_t i = 0; i < to.size(); ++i) to[i] = from[i];
  button.set(btn::item_loop, macro.get(mac::loop_count));
  library_detail::copy_name(macro, mac::macro_name, button, btn::item_name);
}

std::uint8_t assign_macro(View button, std::size_t b, const MacroLibrary& library, std::int32_t index,
                          std::int32_t repeat_mode) {
  button.set(btn::repeat_mode, repeat_mode);
  return assign_item(button, b, library, index);
}

bool refresh_macro_copies(std::vector<ConfigRecord>& configurations, const MacroLibrary& library, long long index,
                          std::size_t current, CopyRefresh what) {
  return refresh_copies(configurations, library, index, current, what);
}

}  // namespace tarn
