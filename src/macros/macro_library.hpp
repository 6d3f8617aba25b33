#pragma once
// The macro library (macro.bin) with its files (.mbin, .mbins), and the copies of macros that
// button records carry. A macro or a folder is deleted with remove_item / remove_folder
// (store/folder_library.hpp), which make the buttons of every configuration follow.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "macros/macro_record.hpp"
#include "store/folder_library.hpp"
#include "store/functions.hpp"

namespace tarn {

struct MacroLibraryTraits {
  using Record = MacroRecord;
  static constexpr Text item_name = mac::macro_name;
  static constexpr Scalar<std::uint32_t> locked = mac::locked;
  static constexpr Scalar<std::uint32_t> record_type = mac::record_type;
  static constexpr Scalar<std::int32_t> button_index = btn::macro_index;
  static constexpr std::uint8_t function = fn::kMacro;
  static constexpr const char* noun = "macro";
  static constexpr std::size_t max_records = kMaxMacroRecords;
  // A new macro plays once and has no actions.
  static void init_item(View macro);
  // The part of a button's copy that follows edits: count, actions, loop count and name.
  static void copy_to_button(ConstView macro, View button);
  // An action count past 200 becomes 200.
  static std::string clamp_counts(View macro);
};

using MacroLibrary = FolderLibrary<MacroLibraryTraits>;

inline constexpr const char* kMacroFileExtension = ".mbin";
inline constexpr const char* kMacroFolderFileExtension = ".mbins";

// Gives button `b` macro `index` with the repeat option of the selection dialog. Returns the
// button's function code: the macro function, or the button's default when `index` names no macro.
std::uint8_t assign_macro(View button, std::size_t b, const MacroLibrary& library, std::int32_t index,
                          std::int32_t repeat_mode);

// After macro `index` was saved (edited) or removed (deleted): see refresh_copies. True when
// configuration `current` changed, so the button labels need a redraw.
bool refresh_macro_copies(std::vector<ConfigRecord>& configurations, const MacroLibrary& library, long long index,
                          std::size_t current, CopyRefresh what);

}  // namespace tarn
