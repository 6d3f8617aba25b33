#pragma once
// The message box every warning and confirmation of the program goes through.

#include <string>

#include "ui/window.hpp"

namespace tarn {

class CMsgWnd : public ui::Window {
 public:
  CMsgWnd(std::string title_key, std::string message_key)
      : title_key_(std::move(title_key)), message_key_(std::move(message_key)) {}
  std::string window_class() const override { return "MsgWnd"; }
  std::string skin_file() const override { return "msg.ui"; }
  void on_init() override;
  void on_click(const ui::Notify& n) override;

  // Shows the box modally over `owner` (none: a free-standing box) and returns 1 for OK.
  static int show(ui::Window* owner, const std::string& message_key, bool overlay = true,
                  const std::string& title_key = "warning_title_text");

 private:
  std::string title_key_;
  std::string message_key_;
};

}  // namespace tarn
