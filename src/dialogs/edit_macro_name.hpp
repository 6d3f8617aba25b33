#pragma once
// Names a macro folder or a macro: add or rename, checked against the macro library.

#include "dialogs/library_name_dialog.hpp"
#include "macros/macro_library.hpp"

namespace tarn {

inline constexpr NameDialogKeys kMacroNameKeys{
    {"add_macro_dir_text", "add_macro_text", "rename_macro_dir_text", "rename_macro_text"},
    {"input_macro_dir_text", "input_macro_text", "input_macro_dir_text", "input_macro_text"}};

class CEditMacroName : public LibraryNameDialog<MacroLibrary> {
 public:
  CEditMacroName(NameMode mode, const MacroLibrary& library, std::u16string folder = {}, std::u16string name = {})
      : LibraryNameDialog(kMacroNameKeys, mode, library, std::move(folder), std::move(name)) {}
};

}  // namespace tarn
