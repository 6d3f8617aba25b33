#include "dialogs/msg_wnd.hpp"

#include "dialogs/modal.hpp"

namespace tarn {

void CMsgWnd::on_init() {
  set_key_text(*this, "label_title", title_key_);
  set_key_text(*this, "label_string", message_key_);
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
