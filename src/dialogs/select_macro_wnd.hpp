#pragma once
// Picks a macro (by folder, then macro) and a repeat option for a button.

#include "dialogs/selection_dialog.hpp"
#include "macros/macro_library.hpp"

namespace tarn {

class CSelectMacroWnd : public SelectionDialog<MacroLibrary> {
 public:
  // `macro_index` and `repeat_mode` of the button.
  CSelectMacroWnd(const MacroLibrary& library, std::int32_t macro_index, std::int32_t repeat_mode)
      : SelectionDialog(library, "macro_list", "macro_combo", macro_index, repeat_mode) {}
  std::string window_class() const override { return "SelectMacroWnd"; }
  std::string skin_file() const override { return "selectmacro.ui"; }
};

}  // namespace tarn
