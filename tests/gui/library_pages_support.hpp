#pragma once
// What the macro and gun page tests share besides the page tests' fixture: a hook the test
// drives, a button page that counts its redraws, and the user's hand on what these pages add
// (typing key by key, the focus, the pointer on a button, menus and the name dialog).

// The program's headers come before Qt's: Qt's keyword macros ("slots", "emit") would break them.
// clang-format off
#include "fake_input_hook.hpp"
#include "guns/gun_library.hpp"
#include "macros/macro_library.hpp"
#include "pages_support.hpp"
#include <QCoreApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QtTest/QTest>
// clang-format on

#include <memory>
#include <string>
#include <vector>

namespace tarn::test {

// The button page's place, counting the redraws message 1127 asks for.
class CountingButtonPage : public Page {
 public:
  explicit CountingButtonPage(int& redraws) : redraws_(redraws) {}
  std::string virtual_window() const override { return "ButtonPage"; }
  void refresh() override { ++redraws_; }

 private:
  int& redraws_;
};

class LibraryPageTest : public PageTest {
 protected:
  LibraryPageTest() {
    make_input_hook = [this] { return std::make_unique<FakeInputHook>(hook); };
    before_create = [this](CMainWnd& w) { w.replace_page(std::make_unique<CountingButtonPage>(redraws)); };
  }
  ~LibraryPageTest() override { ui::seam::take_file_dialog_log(); }

  std::filesystem::path data() const { return home.path() / "Data"; }
  MacroLibrary& macros() { return window->core().macros; }
  GunLibrary& guns() { return window->core().guns; }

  // ---- user input, as Qt events ---------------------------------------------------------------
  static QWidget* widget(ui::Control c) { return static_cast<QWidget*>(c.widget()); }
  void focus_in(const char* name) {
    QFocusEvent e(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(widget(find(name)), &e);
  }
  void focus_out(const char* name) { leave_field(find(name)); }
  // Types into an empty field key by key (each key raises "textchanged").
  void type(const char* name, const char* text) {
    auto* edit = qobject_cast<QLineEdit*>(widget(find(name)));
    ASSERT_NE(edit, nullptr) << name;
    edit->clear();
    QTest::keyClicks(edit, QString::fromUtf8(text));
  }
  // Types a value and leaves the field.
  void enter(const char* name, const char* text) {
    type(name, text);
    focus_out(name);
  }
  void pointer(const char* name, bool enter_it) {
    if (enter_it) {
      QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
      QCoreApplication::sendEvent(widget(find(name)), &e);
    } else {
      QEvent e(QEvent::Leave);
      QCoreApplication::sendEvent(widget(find(name)), &e);
    }
  }
  void menu(const std::string& name) {
    window->post_menu_command({name, "", u""});
    pump();
  }
  // The next name dialog gets `text` and OK.
  static void name_next(std::u16string text) {
    ui::seam::answer_modal("EditMacroName", [text = std::move(text)](ui::Window& w) {
      w.find("edit_name").set_text(text);
      w.find("ok_btn").click();
    });
  }
  static void confirm_next(const char* button = "ok_btn") {
    ui::seam::answer_modal("MsgWnd", [button](ui::Window& w) { w.find(button).click(); });
  }
  std::vector<std::u16string> items(const char* list) {
    std::vector<std::u16string> out;
    auto c = find(list);
    for (int i = 0; i < c.item_count(); ++i) out.push_back(c.item_text(i));
    return out;
  }

  // A button of the first profile of the current configuration.
  ConstView button(std::size_t b) { return store().current().profile(0).button(b); }

  FakeInputHook::State hook;
  int redraws = 0;
};

}  // namespace tarn::test
