// The keyboard reaches what the mouse reaches: Tab walks every window in the order a reader reads
// it, the focused control always looks focused, and menus open and close from the keyboard.

// The program's headers come before Qt's: Qt's keyword macros ("slots", "emit") would break them.
// clang-format off
#include "library_pages_support.hpp"
#include "ui/qt_internal.hpp"
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QtTest/QTest>
// clang-format on

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tarn {
namespace {

using test::pump;

QWidget* root_of(const ui::Window& w) { return w.impl().root; }

bool takes_tab(const QWidget* w, const QWidget* root) {
  return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisibleTo(root) &&
         !w->focusProxy();
}

// Reading order, as a sighted reader takes in a window: block by block as the layout nests them;
// within a block, a child wholly above another comes first, and of two side by side the left one.
void read(QWidget* container, QWidget* root, std::vector<QWidget*>& out) {
  std::vector<QWidget*> kids;
  for (QObject* o : container->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && w->isVisibleTo(root)) kids.push_back(w);
  auto before = [](const QWidget* a, const QWidget* b) {
    const QRect ra = a->geometry(), rb = b->geometry();
    if (ra.bottom() <= rb.top() + 4) return true;
    if (rb.bottom() <= ra.top() + 4) return false;
    return ra.left() < rb.left();
  };
  while (!kids.empty()) {
    auto first = kids.end();
    for (auto it = kids.begin(); it != kids.end(); ++it) {
      const bool preceded =
          std::any_of(kids.begin(), kids.end(), [&](QWidget* o) { return o != *it && before(o, *it); });
      if (preceded) continue;
      if (first == kids.end() || std::make_pair((*it)->y(), (*it)->x()) < std::make_pair((*first)->y(), (*first)->x()))
        first = it;
    }
    if (first == kids.end()) first = kids.begin();
    QWidget* w = *first;
    kids.erase(first);
    if (takes_tab(w, root))
      out.push_back(w);
    else
      read(w, root, out);
  }
}

std::vector<std::string> names(const std::vector<QWidget*>& widgets) {
  std::vector<std::string> out;
  for (const QWidget* w : widgets) out.push_back(w->objectName().toStdString());
  return out;
}

std::vector<std::string> reading_order(QWidget* root) {
  std::vector<QWidget*> out;
  read(root, root, out);
  return names(out);
}

// Presses Tab from the first control of the reading order until the focus comes back to it (or
// has gone round more often than there are controls): the cycle the keyboard walks.
std::vector<std::string> tab_cycle(QWidget* root, QWidget* first, std::size_t controls) {
  std::vector<QWidget*> seen;
  first->setFocus(Qt::TabFocusReason);
  QWidget* at = first;
  do {
    seen.push_back(at);
    QTest::keyClick(at, Qt::Key_Tab);
    at = root->focusWidget();
  } while (at && at != first && seen.size() <= controls);
  return names(seen);
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& n : v) s += n + " ";
  return s;
}

// What a screen reader calls a control, read from the interface the AT-SPI bridge reads. A combo
// box tells the item it shows as its name; it is called by the label it is labelled by.
QString spoken_name(QAccessibleInterface* a) {
  if (a->role() != QAccessible::ComboBox) return a->text(QAccessible::Name).trimmed();
  for (const auto& [label, relation] : a->relations(QAccessible::Label))
    if (!label->text(QAccessible::Name).trimmed().isEmpty()) return label->text(QAccessible::Name).trimmed();
  return {};
}

void collect_unnamed(QAccessibleInterface* a, std::vector<std::string>& out, int depth = 0) {
  static const std::vector<QAccessible::Role> controls = {
      QAccessible::Button,       QAccessible::CheckBox, QAccessible::RadioButton,
      QAccessible::EditableText, QAccessible::Slider,   QAccessible::SpinBox,
      QAccessible::ComboBox,     QAccessible::PageTab,  QAccessible::ColorChooser};
  if (!a || depth > 60) return;
  if (std::find(controls.begin(), controls.end(), a->role()) != controls.end() && spoken_name(a).isEmpty())
    out.push_back(a->object() ? a->object()->objectName().toStdString() : "?");
  for (int i = 0; i < a->childCount(); ++i) collect_unnamed(a->child(i), out, depth + 1);
}

// Every button, edit field, slider, combo box and option of the window, shown or not, has a name.
void expect_every_control_named(QWidget* root, const std::string& where) {
  std::vector<std::string> unnamed;
  collect_unnamed(QAccessible::queryAccessibleInterface(root), unnamed);
  EXPECT_TRUE(unnamed.empty()) << where << ": no name for " << joined(unnamed);
}

// Tab follows the reading order of what the window shows now.
void expect_tab_follows_reading(QWidget* root, const std::string& where) {
  SCOPED_TRACE(where);
  const std::vector<std::string> expected = reading_order(root);
  ASSERT_FALSE(expected.empty());
  QWidget* first = root->findChild<QWidget*>(QString::fromStdString(expected.front()));
  const std::vector<std::string> cycle = tab_cycle(root, first, expected.size());
  EXPECT_EQ(cycle, expected) << "reading order: " << joined(expected) << "\ntab order:     " << joined(cycle);
}

// Tells whether the control looks different with the focus than without it.
bool focus_shows(QWidget* w) {
  w->setFocus(Qt::TabFocusReason);
  const QImage focused = w->grab().toImage();
  w->clearFocus();
  const QImage plain = w->grab().toImage();
  w->setFocus(Qt::TabFocusReason);
  return focused != plain;
}

// Every control the Tab key reaches shows that it has the focus.
void expect_focus_visible(QWidget* root, const std::string& where) {
  SCOPED_TRACE(where);
  ASSERT_TRUE(root->isActiveWindow());
  std::vector<QWidget*> stops;
  read(root, root, stops);
  for (QWidget* w : stops) EXPECT_TRUE(focus_shows(w)) << w->objectName().toStdString() << " looks the same focused";
}

// An exclusive group of options is one stop of the Tab key: the chosen option.
void expect_one_stop_per_group(QWidget* root, const std::string& where) {
  SCOPED_TRACE(where);
  std::vector<QWidget*> stops;
  read(root, root, stops);
  std::map<QString, int> per_group;
  for (QWidget* w : stops) {
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b || !b->group()) continue;
    ++per_group[b->property("group").toString()];
    EXPECT_TRUE(b->isChecked() || !b->group()->checkedButton()) << w->objectName().toStdString();
  }
  for (const auto& [group, n] : per_group) EXPECT_EQ(n, 1) << group.toStdString();
}

void activate(QWidget* root) {
  root->raise();
  root->activateWindow();
  ASSERT_TRUE(test::pump_until([&] { return root->isActiveWindow(); })) << root->objectName().toStdString();
}

// The library pages' fixture, with the real button page: its menus are part of the walk.
class KeyboardTest : public test::LibraryPageTest {
 protected:
  KeyboardTest() { before_create = nullptr; }
  void start_window() {
    start();
    ASSERT_TRUE(window->is_visible());
    activate(main_root());
  }
  QWidget* main_root() { return root_of(*window); }
  QWidget* widget_of(const char* name) { return static_cast<QWidget*>(find(name).widget()); }
  void check_window(const std::string& where) {
    expect_tab_follows_reading(main_root(), where);
    expect_one_stop_per_group(main_root(), where);
    expect_focus_visible(main_root(), where);
    expect_every_control_named(main_root(), where);
  }
  // A dialog a control of the main window opens: shown and active, its keyboard checked from
  // where it starts, then cancelled.
  void check_dialog(const std::string& window_class, const std::function<void()>& open, const char* starts_at) {
    bool seen = false;
    ui::seam::answer_modal(window_class, [&](ui::Window& w) {
      seen = true;
      QWidget* root = root_of(w);
      w.show();
      activate(root);
      ASSERT_NE(root->focusWidget(), nullptr);
      EXPECT_EQ(root->focusWidget()->objectName().toStdString(), starts_at) << window_class << " starts elsewhere";
      expect_tab_follows_reading(root, window_class);
      expect_one_stop_per_group(root, window_class);
      expect_focus_visible(root, window_class);
      expect_every_control_named(root, window_class);
      w.find("cancel_btn").click();
    });
    open();
    pump();
    EXPECT_TRUE(seen) << window_class;
    activate(main_root());
  }
};

TEST_F(KeyboardTest, TabFollowsTheReadingOrderOnEveryPageAndShowsWhereItIs) {
  start_window();
  EXPECT_EQ(main_root()->focusWidget(), widget_of("key_btn")) << "the keyboard starts at the page shown";
  check_window("buttons");

  find("performance_btn").click();
  pump();
  check_window("performance, DPI");
  find("perf_sensor_view_btn").click();
  find("distance_checkbox").click();
  pump();
  check_window("performance, sensor");

  find("light_btn").click();
  find("light_mode_option_2").click();  // steady: brightness and the colour palette
  pump();
  check_window("light, steady");
  find("light_mode_option_10").click();  // ripple: the speed too
  pump();
  check_window("light, ripple");

  find("macro_btn").click();
  name_next(u"Folder");
  find("btn_add_macro_floder").click();
  name_next(u"Macro");
  find("btn_add_macro").click();
  find("btn_insert_move").click();  // a step, selected: its fields show
  pump();
  check_window("macros");

  find("gun_btn").click();
  ui::seam::answer_modal("EditMacroName", [](ui::Window& w) {
    w.find("edit_name").set_text(u"Folder");
    w.find("ok_btn").click();
  });
  find("btn_add_gun_floder").click();
  ui::seam::answer_modal("EditMacroName", [](ui::Window& w) {
    w.find("edit_name").set_text(u"Pattern");
    w.find("ok_btn").click();
  });
  find("btn_add_gun").click();
  find("zidan_combo").select(2);
  pump();
  check_window("guns");
}

TEST_F(KeyboardTest, EveryDialogStartsWhereItShouldAndTabFollowsItsReadingOrder) {
  set_ini({{"DPIColorType", "2"}});
  start_window();
  check_dialog(
      "MsgWnd", [&] { find("btn_reset_profile").click(); }, "ok_btn");
  check_dialog(
      "EditProfileName", [&] { find("btn_edit_wenjian_name_2").click(); }, "edit_name");
  auto function = [&](const char* item) {
    find("button2_btn").click();
    pump();
    ASSERT_TRUE(window->choose_menu_item(item)) << item;
  };
  check_dialog(
      "ShortcutWnd", [&] { function("shortcut"); }, "check_flag_1");
  check_dialog(
      "SelectMacroWnd", [&] { function("select_macro"); }, "macro_combo");
  check_dialog(
      "SelectGunWnd", [&] { function("select_gun"); }, "gun_combo");
  find("performance_btn").click();
  pump();
  window->core().store.current().view().set(cfg::dpi_color_index, 3, 4);
  check_dialog(
      "SelectDPIColorWnd", [&] { find("mouse_dpi_color4").click(); }, "ok_btn");
  find("light_btn").click();
  pump();
  check_dialog(
      "SelectColorWnd", [&] { find("btn_fix_color").click(); }, "ok_btn");
  find("macro_btn").click();
  pump();
  check_dialog(
      "EditMacroName", [&] { find("btn_add_macro_floder").click(); }, "edit_name");
}

TEST_F(KeyboardTest, MenusOpenWithEnterOrSpaceAndCloseWithEscape) {
  start_window();
  struct Case {
    const char* page;
    const char* button;
  };
  for (const Case& c : {Case{"key_btn", "btn_menu_profile"}, Case{"key_btn", "button5_btn"}}) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
      SCOPED_TRACE(std::string(c.button) + (key == Qt::Key_Space ? " Space" : " Enter"));
      QWidget* b = widget_of(c.button);
      b->setFocus(Qt::TabFocusReason);
      QTest::keyClick(b, key);
      pump();
      ASSERT_TRUE(test::pump_until([&] { return window->menu_open(); }));
      QWidget* menu = QApplication::activePopupWidget();
      ASSERT_NE(menu, nullptr);
      QTest::keyClick(menu, Qt::Key_Escape);
      ASSERT_TRUE(test::pump_until([&] { return !window->menu_open(); }));
      EXPECT_TRUE(b->hasFocus()) << "the focus goes back to the button";
    }
  }
}

TEST_F(KeyboardTest, ArrowsMoveBetweenTheOptionsOfAGroup) {
  start_window();
  QWidget* tab = widget_of("key_btn");
  tab->setFocus(Qt::TabFocusReason);
  QTest::keyClick(tab, Qt::Key_Right);
  pump();
  EXPECT_TRUE(find("performance_btn").selected());
  EXPECT_TRUE(widget_of("performance_btn")->hasFocus());
  EXPECT_EQ(find("main_tab").current_item(), 1) << "the page follows the chosen tab";
  // The chosen option is the group's stop of the Tab key from now on.
  EXPECT_TRUE(widget_of("performance_btn")->focusPolicy() & Qt::TabFocus);
  EXPECT_FALSE(widget_of("key_btn")->focusPolicy() & Qt::TabFocus);
}

}  // namespace
}  // namespace tarn
