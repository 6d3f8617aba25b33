#include "dialogs/msg_wnd.hpp"

#include "dialogs/modal.hpp"

namespace tarn {

void CMsgWnd::on_init() {
  set_key_text(*this, "label_title", title_key_);
  set_key_text(*this, "label_string", message_key_);
  // A message that asks nothing has nothing to cancel.
  static constexpr const char* kInformation[] = {
      "one_left_click_text",  "no_name_text",     "same_macro_text",           "same_macro_dir_text",
      "apply_no_device_text", "store_error_text", "import_profile_error_text", "export_profile_error_text",
      "write_error_text",     "save_error_text",  "store_kept_both_text",      "update_not_found_text"};
  for (const char* key : kInformation)
    if (message_key_ == key) find("cancel_btn").set_visible(false);
  // A confirmation is answered from the keyboard too: Enter confirms, Escape cancels.
  if (auto ok = find("ok_btn")) ok.set_focus();
}

void CMsgWnd::on_click(const ui::Notify& n) {
  if (n.sender == "ok_btn") close(1);
  else if (n.sender == "cancel_btn" || n.sender == "exit_btn") close(0);
}

int CMsgWnd::show(ui::Window* owner, const std::string& message_key, bool overlay, const std::string& title_key) {
  CMsgWnd box(title_key, message_key);
  return run_modal(box, owner, "MsgWnd", overlay);
}

}  // namespace tarn
