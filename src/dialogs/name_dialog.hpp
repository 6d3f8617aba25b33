#pragma once
// The frame the name dialogs share: a title, a prompt and one edit field.

#include <string>

#include "ui/window.hpp"

namespace tarn {

class NameDialog : public ui::Window {
 public:
  NameDialog(std::string title_key, std::string prompt_key, std::u16string initial_name)
      : title_key_(std::move(title_key)), prompt_key_(std::move(prompt_key)), name_(std::move(initial_name)),
        initial_(name_) {}
  std::string skin_file() const override { return "editname.ui"; }
  void on_init() override;
  void on_click(const ui::Notify& n) override;

  // The entered name after a result of 1.
  const std::u16string& name() const { return name_; }

 protected:
  // Decides what OK does with the entered text: return 1 to close with it, 0 to close as
  // cancelled, -1 to keep the dialog open.
  virtual int accept(const std::u16string& text) = 0;
  const std::u16string& initial_name() const { return initial_; }

 private:
  std::string title_key_;
  std::string prompt_key_;
  std::u16string name_;
  std::u16string initial_;
};

// Renames an on-board profile: any text is taken as it is, the empty one included.
class CEditProfile : public NameDialog {
 public:
  explicit CEditProfile(std::u16string name)
      : NameDialog("edit_profile_title_text", "edit_profile_text", std::move(name)) {}
  std::string window_class() const override { return "EditProfileName"; }

 protected:
  int accept(const std::u16string&) override { return 1; }
};

}  // namespace tarn
