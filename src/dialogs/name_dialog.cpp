/*
 * Fills the shared name dialog on open and, on OK, passes the field's text through fit_name and
 * lets the subclass's accept decide the outcome.
 */
#include "dialogs/name_dialog.hpp"

#include "dialogs/modal.hpp"
#include "store/text.hpp"

namespace tarn {

void NameDialog::on_init() {
  set_key_text(*this, "label_title", title_key_);
  set_key_text(*this, "label_string", prompt_key_);
  if (auto e = find("edit_name")) {
    // The record holds 49 characters and its terminator.
    e.set_max_chars(static_cast<int>(kNameMaxChars));
    e.set_text(name_);
    e.set_focus();
  }
}

void NameDialog::on_click(const ui::Notify& n) {
  if (n.sender == "cancel_btn" || n.sender == "exit_btn") {
    close(0);
    return;
  }
  if (n.sender != "ok_btn") return;
  const std::u16string text(fit_name(find("edit_name").text()));
  const int verdict = accept(text);
  // A refusal (-1) keeps the dialog open with name_ untouched, and 0 closes as cancelled without
  // storing the text.
  if (verdict < 0) return;
  if (verdict == 1) name_ = text;
  close(verdict);
}

}  // namespace tarn
