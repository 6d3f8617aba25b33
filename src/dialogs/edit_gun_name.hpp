#pragma once
// Names a gun folder or a gun: add or rename, checked against the gun library. The same dialog
// as the macro name dialog, with the gun texts.

#include "dialogs/library_name_dialog.hpp"
#include "guns/gun_library.hpp"

namespace tarn {

inline constexpr NameDialogKeys kGunNameKeys{
    {"add_gun_dir_text", "add_gun_text", "rename_gun_dir_text", "rename_gun_text"},
    {"input_gun_dir_text", "input_gun_text", "input_gun_dir_text", "input_gun_text"}};

class CEditGunName : public LibraryNameDialog<GunLibrary> {
 public:
  CEditGunName(NameMode mode, const GunLibrary& library, std::u16string folder = {}, std::u16string name = {})
      : LibraryNameDialog(kGunNameKeys, mode, library, std::move(folder), std::move(name)) {}
};

}  // namespace tarn
