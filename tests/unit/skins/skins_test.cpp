// The skins of res/skins hold what the windows look up in them: every control by name and kind, the
// page areas in their tab layouts, a text for every language key, and every function in the menu.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSlider>
#include <QStackedWidget>
#include <QUiLoader>
#include <QXmlStreamReader>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "store/functions.hpp"
#include "store/language.hpp"
#include "store/settings_rules.hpp"

namespace {

// TARN_SOURCE_DIR is joined to "/res" as adjacent string literals, so the macro has to expand to a
// string literal.
const QString kRes = QStringLiteral(TARN_SOURCE_DIR "/res");

// Widgets need a QApplication, and there may be only one per process, so it is built on the first
// call and reused.
QApplication& app() {
  static int argc = 1;
  static char name[] = "tarn_skins_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = [] {
    // The platform is chosen when QApplication is constructed, so offscreen must be set first; the
    // tests then need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);  // lives until the process ends, as a QApplication should
  }();
  return *instance;
}

// Records which class names the skin asked for, so that the busy indicator's class can be checked.
class RecordingLoader : public QUiLoader {
 public:
  // Every name is recorded with its class. For the three Tarn classes a plain QWidget carrying the
  // same object name is built instead of asking QUiLoader, so lookups by name still work and the
  // class can be checked through classes.
  QWidget* createWidget(const QString& class_name, QWidget* parent, const QString& name) override {
    // The map is keyed by object name; a name used twice keeps the later class.
    classes[name] = class_name;
    if (class_name == QLatin1String("TarnRing") || class_name == QLatin1String("TarnColorPalette") ||
        class_name == QLatin1String("TarnPatternPlot")) {
      auto* w = new QWidget(parent);
      w->setObjectName(name);
      return w;
    }
    return QUiLoader::createWidget(class_name, parent, name);
  }
  std::map<QString, QString> classes;
};

// root owns the loaded tree. get searches root's descendants and gives nullptr when no widget has
// that name and type.
struct Skin {
  std::unique_ptr<QWidget> root;
  std::map<QString, QString> classes;

  template <typename T = QWidget>
  T* get(const QString& name) const {
    return root->findChild<T*>(name);
  }
};

// Failures here are EXPECTs, since a helper returning a value cannot ASSERT. A missing or broken
// file leaves root null, and each caller asserts on it.
Skin load(const QString& file) {
  app();
  RecordingLoader loader;
  QFile f(kRes + QStringLiteral("/skins/") + file);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
  Skin skin;
  // The tree is loaded without a parent, so the unique_ptr is its only owner.
  skin.root.reset(loader.load(&f));
  EXPECT_NE(skin.root, nullptr) << file.toStdString() << ": " << loader.errorString().toStdString();
  skin.classes = loader.classes;
  return skin;
}

// Scans lan.xml for Text elements at any depth and collects their key attributes. A key seen twice
// is appended to duplicates unless that pointer is null; a Text without a key counts as the empty
// key.
std::set<std::string> language_keys(std::vector<std::string>* duplicates) {
  std::set<std::string> keys;
  QFile f(kRes + QStringLiteral("/Language/lan.xml"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&f);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("Text")) {
      const std::string key = xml.attributes().value(QLatin1String("key")).toString().toStdString();
      if (!keys.insert(key).second && duplicates) duplicates->push_back(key);
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return keys;
}

struct MenuItem {
  std::string name;  // empty for a submenu
  std::string text;
};

// The first element must be Menu. Every later start element must be MenuElement and becomes an
// item, so nested submenus come out flattened in document order.
std::vector<MenuItem> menu_items(const QString& file) {
  std::vector<MenuItem> items;
  QFile f(kRes + QStringLiteral("/skins/") + file);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
  QXmlStreamReader xml(&f);
  EXPECT_TRUE(xml.readNextStartElement() && xml.name() == QLatin1String("Menu")) << file.toStdString();
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      EXPECT_EQ(xml.name(), QLatin1String("MenuElement")) << file.toStdString();
      items.push_back({xml.attributes().value(QLatin1String("name")).toString().toStdString(),
                       xml.attributes().value(QLatin1String("text")).toString().toStdString()});
    }
  }
  EXPECT_FALSE(xml.hasError()) << file.toStdString() << ": " << xml.errorString().toStdString();
  return items;
}

// The format must hold one %d: numbered("prate_%d_option", 3) gives "prate_3_option".
QString numbered(const char* format, int n) { return QString::asprintf(format, n); }

// ---- main window -----------------------------------------------------------------------------

TEST(MainSkin, IsTheFramelessWindowOfItsSize) {
  const Skin skin = load(QStringLiteral("main.ui"));
  ASSERT_NE(skin.root, nullptr);
  EXPECT_EQ(skin.root->objectName(), QLatin1String("main"));
  // The window is built at a fixed 800 × 572.
  EXPECT_EQ(skin.root->size(), QSize(800, 572));
  ASSERT_NE(skin.get(QStringLiteral("caption")), nullptr) << "the draggable title bar";
}

TEST(MainSkin, DefinesEveryControlTheMainWindowLooksUpWithItsKind) {
  const Skin skin = load(QStringLiteral("main.ui"));
  ASSERT_NE(skin.root, nullptr);

  QStringList buttons = {QStringLiteral("exit_btn"),           QStringLiteral("min_btn"),
                         QStringLiteral("skin_btn"),           QStringLiteral("setting_btn"),
                         QStringLiteral("logo_btn"),           QStringLiteral("btn_add_profile"),
                         QStringLiteral("btn_delete_profile"), QStringLiteral("btn_menu_profile"),
                         QStringLiteral("btn_apply"),          QStringLiteral("btn_reset_profile")};
  // The five profile slots each have a rename button, numbered 1 to 5.
  for (int n = 1; n <= 5; ++n) buttons << numbered("btn_edit_wenjian_name_%d", n);
  for (const QString& name : buttons) {
    auto* b = skin.get<QAbstractButton>(name);
    ASSERT_NE(b, nullptr) << name.toStdString();
    // These are plain push buttons; a checkable one would stay down after a click.
    EXPECT_FALSE(b->isCheckable()) << name.toStdString();
  }

  // Checkable options are matched to the value of their "group" property; each group must start
  // with exactly one checked.
  const std::map<QString, QString> options = {
      {QStringLiteral("key_btn"), QStringLiteral("pages")},
      {QStringLiteral("performance_btn"), QStringLiteral("pages")},
      {QStringLiteral("light_btn"), QStringLiteral("pages")},
      {QStringLiteral("macro_btn"), QStringLiteral("pages")},
      {QStringLiteral("gun_btn"), QStringLiteral("pages")},
      {QStringLiteral("option_wenjian_1"), QStringLiteral("wenjian")},
      {QStringLiteral("option_wenjian_2"), QStringLiteral("wenjian")},
      {QStringLiteral("option_wenjian_3"), QStringLiteral("wenjian")},
      {QStringLiteral("option_wenjian_4"), QStringLiteral("wenjian")},
      {QStringLiteral("option_wenjian_5"), QStringLiteral("wenjian")},
  };
  std::map<QString, int> checked_per_group;
  for (const auto& [name, group] : options) {
    auto* o = skin.get<QAbstractButton>(name);
    ASSERT_NE(o, nullptr) << name.toStdString();
    EXPECT_TRUE(o->isCheckable()) << name.toStdString();
    EXPECT_EQ(o->property("group").toString(), group) << name.toStdString();
    // Unchecked options add 0, so a group with none checked ends at 0 and fails below.
    checked_per_group[group] += o->isChecked() ? 1 : 0;
  }
  EXPECT_EQ(checked_per_group[QStringLiteral("pages")], 1);
  EXPECT_EQ(checked_per_group[QStringLiteral("wenjian")], 1);
  EXPECT_TRUE(skin.get<QAbstractButton>(QStringLiteral("key_btn"))->isChecked()) << "the first page shows at start";

  ASSERT_NE(skin.get<QComboBox>(QStringLiteral("profile_combo")), nullptr);
  auto* name_edit = skin.get<QLineEdit>(QStringLiteral("edit_profile_name"));
  ASSERT_NE(name_edit, nullptr);
  // 49 is one unit less than the 50-unit name field.
  EXPECT_EQ(name_edit->maxLength(), 49) << "names live in 50-unit fields";

  auto* ring = skin.get(QStringLiteral("ring_ver"));
  ASSERT_NE(ring, nullptr);
  // at() throws when the name was never recorded, and gtest reports that as a failure of this
  // test.
  EXPECT_EQ(skin.classes.at(QStringLiteral("ring_ver")), QLatin1String("TarnRing"));
  EXPECT_TRUE(ring->isHidden());

  auto* overlay = skin.get(QStringLiteral("disable_window_ver"));
  ASSERT_NE(overlay, nullptr);
  EXPECT_TRUE(overlay->isHidden());
  // The parent must be the root itself, not a widget inside it.
  EXPECT_EQ(overlay->parentWidget(), skin.root.get()) << "the overlay covers the whole window";
}

TEST(MainSkin, PageAreasSitInTheTabLayoutsInPageOrder) {
  const Skin skin = load(QStringLiteral("main.ui"));
  ASSERT_NE(skin.root, nullptr);
  // config_tab holds main_tab as its page 0 and then the macro and gun pages; main_tab holds the
  // button, performance and light pages, five pages in all.
  auto* config_tab = skin.get<QStackedWidget>(QStringLiteral("config_tab"));
  auto* main_tab = skin.get<QStackedWidget>(QStringLiteral("main_tab"));
  ASSERT_NE(config_tab, nullptr);
  ASSERT_NE(main_tab, nullptr);
  ASSERT_EQ(config_tab->count(), 3);
  ASSERT_EQ(main_tab->count(), 3);
  EXPECT_EQ(config_tab->widget(0), main_tab);
  EXPECT_EQ(config_tab->currentIndex(), 0);
  EXPECT_EQ(main_tab->currentIndex(), 0);

  // The lambda reads each page's "virtualwnd" property; widget(i) exists because both counts were
  // asserted to be 3.
  auto page = [](QStackedWidget* tab, int i) { return tab->widget(i)->property("virtualwnd").toString(); };
  EXPECT_EQ(page(main_tab, 0), QLatin1String("ButtonPage"));
  EXPECT_EQ(page(main_tab, 1), QLatin1String("PerformancePage"));
  EXPECT_EQ(page(main_tab, 2), QLatin1String("LightPage"));
  EXPECT_EQ(page(config_tab, 1), QLatin1String("MacroPage"));
  EXPECT_EQ(page(config_tab, 2), QLatin1String("GunPage"));

  // findChildren does not include the root, so only areas inside the window are counted; a sixth
  // area anywhere would fail.
  int areas = 0;
  for (QWidget* w : skin.root->findChildren<QWidget*>())
    if (w->property("virtualwnd").isValid()) ++areas;
  EXPECT_EQ(areas, 5) << "one area per page, no other";
}

// ---- pages -----------------------------------------------------------------------------------

// The page area a control lies in.
QString area_of(const QWidget* w) {
  // The walk starts at w itself and stops at the nearest ancestor with a "virtualwnd" property; a
  // null widget or one outside any area gives an empty string.
  for (; w; w = w->parentWidget())
    if (w->property("virtualwnd").isValid()) return w->property("virtualwnd").toString();
  return {};
}

TEST(PageSkins, DefineEveryControlTheirPagesLookUpInTheirArea) {
  const Skin skin = load(QStringLiteral("main.ui"));
  ASSERT_NE(skin.root, nullptr);
  struct Want {
    QString name;
    // For "group" only presence, uniqueness and area are checked, not the widget's class.
    const char* kind;  // "slider", "check", "option:<group>", "button", "edit", "label", "combo", "group", "palette"
  };
  std::vector<Want> performance = {
      {QStringLiteral("max_dpi_combo"), "combo"},
      {QStringLiteral("mouse_move_speed_slider"), "slider"},
      {QStringLiteral("scroll_speed_slider"), "slider"},
      {QStringLiteral("double_click_speed_slider"), "slider"},
      {QStringLiteral("enhance_pointer_checkbox"), "check"},
      {QStringLiteral("one_page_checkbox"), "check"},
      {QStringLiteral("lift_of_distance_slider"), "slider"},
      {QStringLiteral("lift_of_distance_ver"), "group"},
      {QStringLiteral("distance_checkbox"), "check"},
      {QStringLiteral("distance_slider_ver"), "group"},
      {QStringLiteral("mouse_x_slider"), "slider"},
      {QStringLiteral("mouse_y_slider"), "slider"},
      {QStringLiteral("mouse_x_value"), "label"},
      {QStringLiteral("mouse_y_value"), "label"},
      {QStringLiteral("checkbox_xy_sync"), "check"},
      {QStringLiteral("key_response_slider"), "slider"},
      {QStringLiteral("label_key_respsonse"), "label"},
  };
  // Four report-rate options, then seven controls for each of the eight DPI levels, 56 in all.
  for (int n = 1; n <= 4; ++n) performance.push_back({numbered("prate_%d_option", n), "option:prate"});
  for (int n = 1; n <= 8; ++n) {
    performance.push_back({numbered("mouse_dpi_btn_%d", n), "option:dpi_level"});
    performance.push_back({numbered("mouse_dpi_value_%d", n), "edit"});
    performance.push_back({numbered("mouse_dpi%d_slider", n), "slider"});
    performance.push_back({numbered("dpi_setting_ver_%d", n), "group"});
    performance.push_back({numbered("label_dpi_left_%d", n), "label"});
    performance.push_back({numbered("label_dpi_right_%d", n), "label"});
    performance.push_back({numbered("mouse_dpi_color%d", n), "button"});
  }
  std::vector<Want> light = {
      {QStringLiteral("brightness_ver"), "group"},
      {QStringLiteral("breathing_ver"), "group"},
      {QStringLiteral("brightness_slider"), "slider"},
      {QStringLiteral("color_ver"), "group"},
      {QStringLiteral("select_color_Pallet"), "palette"},
      {QStringLiteral("current_color_control"), "group"},
      {QStringLiteral("r_edit"), "edit"},
      {QStringLiteral("g_edit"), "edit"},
      {QStringLiteral("b_edit"), "edit"},
      {QStringLiteral("btn_fix_color"), "button"},
  };
  for (int n = 1; n <= 12; ++n) light.push_back({numbered("light_mode_option_%d", n), "option:light_mode"});
  for (int n = 1; n <= 3; ++n) light.push_back({numbered("frequency_slider_%d", n), "slider"});
  for (int n = 1; n <= 8; ++n) light.push_back({numbered("btn_cycle_color_%d", n), "button"});
  for (int n = 1; n <= 3; ++n) light.push_back({numbered("option_color_mode_%d", n), "option:color_mode"});

  // Each area is checked separately, and its option groups are counted afresh.
  for (const auto& [area, wants] :
       {std::pair{QStringLiteral("PerformancePage"), performance}, std::pair{QStringLiteral("LightPage"), light}}) {
    std::map<QString, int> checked;
    for (const Want& want : wants) {
      const std::string where = area.toStdString() + " " + want.name.toStdString();
      // Searching the whole window and asserting a count of 1 makes the name unique, not just
      // present.
      const QList<QWidget*> found = skin.root->findChildren<QWidget*>(want.name);
      ASSERT_EQ(found.size(), 1) << where;
      QWidget* w = found.front();
      EXPECT_EQ(area_of(w), area) << where;
      const std::string kind = want.kind;
      if (kind == "slider") {
        EXPECT_NE(qobject_cast<QSlider*>(w), nullptr) << where;
      } else if (kind == "check") {
        EXPECT_NE(qobject_cast<QCheckBox*>(w), nullptr) << where;
      } else if (kind.rfind("option:", 0) == 0) {
        auto* b = qobject_cast<QAbstractButton*>(w);
        ASSERT_NE(b, nullptr) << where;
        EXPECT_TRUE(b->isCheckable()) << where;
        EXPECT_EQ(b->property("group").toString().toStdString(), kind.substr(7)) << where;
        checked[b->property("group").toString()] += b->isChecked() ? 1 : 0;
      } else if (kind == "button") {
        auto* b = qobject_cast<QAbstractButton*>(w);
        ASSERT_NE(b, nullptr) << where;
        EXPECT_FALSE(b->isCheckable()) << where;
      } else if (kind == "edit") {
        EXPECT_NE(qobject_cast<QLineEdit*>(w), nullptr) << where;
      } else if (kind == "label") {
        EXPECT_NE(qobject_cast<QLabel*>(w), nullptr) << where;
      } else if (kind == "combo") {
        auto* c = qobject_cast<QComboBox*>(w);
        ASSERT_NE(c, nullptr) << where;
        // The maximum-DPI combo has one item for each level count from 1 to 8.
        EXPECT_EQ(c->count(), 8) << "one item per level count";
      } else if (kind == "palette") {
        EXPECT_EQ(skin.classes.at(want.name), QLatin1String("TarnColorPalette")) << where;
      }
    }
    // Only groups that appeared are checked, and each must have exactly one option checked.
    for (const auto& [group, n] : checked) EXPECT_EQ(n, 1) << group.toStdString() << ": one option checked";
  }
}

TEST(PageSkins, LightModeOptionsAreCaptionedFromTheModeTable) {
  const Skin skin = load(QStringLiteral("main.ui"));
  ASSERT_NE(skin.root, nullptr);
  for (int n = 1; n <= 12; ++n) {
    auto* option = skin.get<QAbstractButton>(numbered("light_mode_option_%d", n));
    ASSERT_NE(option, nullptr) << n;
    // resourcetext marks the caption as a language key rather than shown text.
    EXPECT_TRUE(option->property("resourcetext").toBool()) << n;
    // Option n is captioned from row n − 1 of the mode table, so option 1 takes row 0.
    EXPECT_EQ(option->text().toStdString(), tarn::light_mode_row(n - 1)->text_key) << n;
  }
}

TEST(PageSkins, SlidersCarryTheRangesThePagesSet) {
  const Skin skin = load(QStringLiteral("main.ui"));
  ASSERT_NE(skin.root, nullptr);
  namespace limits = tarn::limits;
  // Each slider's minimum and maximum must equal the range the settings rules give for it.
  const std::pair<const char*, tarn::ValueRange> sliders[] = {
      {"mouse_move_speed_slider", limits::pointer_speed},
      {"scroll_speed_slider", limits::scroll_lines},
      {"double_click_speed_slider", limits::double_click_speed},
      {"mouse_x_slider", limits::sensitivity},
      {"mouse_y_slider", limits::sensitivity},
      {"key_response_slider", limits::key_response},
      {"brightness_slider", limits::brightness},
      {"frequency_slider_1", limits::light_frequency_1},
      {"frequency_slider_2", limits::light_frequency_2},
      {"frequency_slider_3", limits::light_frequency_3},
  };
  for (const auto& [name, range] : sliders) {
    auto* s = skin.get<QSlider>(QLatin1String(name));
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->minimum(), range.min) << name;
    EXPECT_EQ(s->maximum(), range.max) << name;
  }
}

TEST(MainSkin, ButtonPageHasItsSixteenButtonsModesAndPictures) {
  const Skin skin = load(QStringLiteral("main.ui"));
  ASSERT_NE(skin.root, nullptr);
  // Unlike area_of, this walk goes on past other areas and is true if any ancestor is ButtonPage.
  auto in_page = [](const QWidget* w) {
    for (; w; w = w->parentWidget())
      if (w->property("virtualwnd").toString() == QLatin1String("ButtonPage")) return true;
    return false;
  };
  for (int n = 1; n <= 16; ++n) {
    auto* b = skin.get<QAbstractButton>(numbered("button%d_btn", n));
    ASSERT_NE(b, nullptr) << n;
    EXPECT_FALSE(b->isCheckable()) << n;
    EXPECT_TRUE(in_page(b)) << n;
  }
  int checked = 0;
  for (int n = 1; n <= 2; ++n) {
    auto* o = skin.get<QAbstractButton>(numbered("button_mode_option_%d", n));
    ASSERT_NE(o, nullptr) << n;
    EXPECT_TRUE(o->isCheckable());
    EXPECT_EQ(o->property("group").toString(), QLatin1String("buttonmode"));
    EXPECT_TRUE(in_page(o));
    checked += o->isChecked() ? 1 : 0;
  }
  // The two mode options form one group with exactly one checked.
  EXPECT_EQ(checked, 1);
  for (const char* name :
       {"office_mode_left", "office_mode_right", "game_mode_left", "game_mode_right", "ver_mouse_pic"}) {
    auto* l = skin.get<QLabel>(QLatin1String(name));
    ASSERT_NE(l, nullptr) << name;
    EXPECT_TRUE(in_page(l)) << name;
  }
}

// The macro and gun pages find every control by name when they start; each must be there, of
// the kind the page drives, inside the page's own area.
TEST(MainSkin, MacroAndGunPagesDefineTheirControls) {
  const Skin skin = load(QStringLiteral("main.ui"));
  ASSERT_NE(skin.root, nullptr);
  // A missing control has an empty area, so inside is false for it.
  auto inside = [&](const QString& name, const char* area) { return area_of(skin.get(name)) == QLatin1String(area); };
  struct Family {
    const char* area;
    QStringList buttons, combos, lists, edits;
  };
  Family macro{"MacroPage",
               {"btn_add_macro_floder", "btn_delete_macro_floder", "btn_menu_macro_floder", "btn_add_macro",
                "btn_delete_macro", "btn_menu_macro", "btn_macro_move_up", "btn_macro_move_down",
                "btn_macro_action_delete", "btn_macro_clear_all", "btn_insert_move"},
               {"macro_combo", "macro_mouse_action_combo"},
               {"macro_list", "macro_action_list"},
               {"edit_macro_name", "edit_loop_time", "edit_default_delay", "edit_macro_action", "edit_macro_delay",
                "edit_macro_action_x", "edit_macro_action_y", "edit_insert_x", "edit_insert_y"}};
  Family gun{"GunPage",
             {"btn_add_gun_floder", "btn_delete_gun_floder", "btn_menu_gun_floder", "btn_add_gun", "btn_delete_gun",
              "btn_menu_gun"},
             {"gun_combo", "zidan_combo"},
             {"gun_list"},
             {"edit_gun_name"}};
  // Each of the thirty bullet rows adds six arrow buttons and three edits, 180 buttons and 90
  // edits in all.
  for (int n = 1; n <= 30; ++n) {
    for (const char* f : {"zidan_x_up_btn_%d", "zidan_x_down_btn_%d", "zidan_y_up_btn_%d", "zidan_y_down_btn_%d",
                          "zidan_delay_up_btn_%d", "zidan_delay_down_btn_%d"})
      gun.buttons << numbered(f, n);
    for (const char* f : {"edit_zidan_x_%d", "edit_zidan_y_%d", "edit_zidan_delay_%d"}) gun.edits << numbered(f, n);
    // Each bullet row's container is checked only for its area.
    EXPECT_TRUE(inside(numbered("ver_zidan_num_%d", n), "GunPage")) << n;
  }
  for (const Family* f : {&macro, &gun}) {
    for (const QString& name : f->buttons) {
      auto* b = skin.get<QAbstractButton>(name);
      ASSERT_NE(b, nullptr) << name.toStdString();
      EXPECT_FALSE(b->isCheckable()) << name.toStdString();
      EXPECT_TRUE(inside(name, f->area)) << name.toStdString();
    }
    // Combos and lists are checked for presence and type only, not for their area.
    for (const QString& name : f->combos) EXPECT_NE(skin.get<QComboBox>(name), nullptr) << name.toStdString();
    for (const QString& name : f->lists) EXPECT_NE(skin.get<QListWidget>(name), nullptr) << name.toStdString();
    for (const QString& name : f->edits) {
      EXPECT_NE(skin.get<QLineEdit>(name), nullptr) << name.toStdString();
      EXPECT_TRUE(inside(name, f->area)) << name.toStdString();
    }
  }
  for (const char* name : {"edit_macro_name", "edit_gun_name"})
    EXPECT_EQ(skin.get<QLineEdit>(QLatin1String(name))->maxLength(), 49) << name;
  // Of these names only "gun_locked_label" starts with 'g', so it alone must sit in GunPage.
  for (const char* name : {"macro_key_hor", "macro_delay_hor", "macro_mouse_move_hor", "macro_duration_label",
                           "macro_locked_label", "record_reach_label", "gun_locked_label"})
    EXPECT_TRUE(inside(QLatin1String(name), name[0] == 'g' ? "GunPage" : "MacroPage")) << name;
  // The record button is checked and unchecked outside any group (a check box to the program);
  // the delay options are one group, the second chosen.
  auto* record = skin.get<QAbstractButton>(QStringLiteral("btn_record"));
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->isCheckable());
  // With no "group" property the variant is invalid, so the record button belongs to no option
  // group.
  EXPECT_FALSE(record->property("group").isValid());
  for (int n = 1; n <= 3; ++n) {
    auto* o = skin.get<QAbstractButton>(numbered("macro_delay_option_%d", n));
    ASSERT_NE(o, nullptr) << n;
    EXPECT_EQ(o->property("group").toString(), QLatin1String("macro_delay"));
    // Only the second delay option starts checked.
    EXPECT_EQ(o->isChecked(), n == 2);
  }
  auto* count = skin.get<QComboBox>(QStringLiteral("zidan_combo"));
  // The bullet-count combo has thirty items, and the last shows "30".
  ASSERT_EQ(count->count(), 30);
  EXPECT_EQ(count->itemText(29), QLatin1String("30"));
  EXPECT_EQ(skin.classes.at(QStringLiteral("gun_plot")), QLatin1String("TarnPatternPlot"));

  // Rows of the macro action list come from their own file, 30 pixels high, with three labels.
  const Skin row = load(QStringLiteral("macrolistitem.ui"));
  ASSERT_NE(row.root, nullptr);
  EXPECT_EQ(row.root->height(), 30);
  for (const char* name : {"key", "action", "delay"}) EXPECT_NE(row.get<QLabel>(QLatin1String(name)), nullptr) << name;
}

// ---- dialogs ---------------------------------------------------------------------------------

TEST(DialogSkins, DefineTheControlsOfTheMessageBoxAndTheNameDialog) {
  // Only the name dialog has an edit field; the message box must not have one.
  const struct {
    const char* file;
    const char* root;
    bool has_edit;
  } dialogs[] = {{"msg.ui", "msg", false}, {"editname.ui", "editname", true}};
  for (const auto& d : dialogs) {
    // Failures inside the loop carry the file name.
    SCOPED_TRACE(d.file);
    const Skin skin = load(QString::fromLatin1(d.file));
    ASSERT_NE(skin.root, nullptr);
    EXPECT_EQ(skin.root->objectName(), QLatin1String(d.root));
    for (const char* name : {"ok_btn", "cancel_btn", "exit_btn"})
      EXPECT_NE(skin.get<QAbstractButton>(QLatin1String(name)), nullptr) << name;
    for (const char* name : {"label_title", "label_string"}) {
      auto* label = skin.get<QLabel>(QLatin1String(name));
      ASSERT_NE(label, nullptr) << name;
      EXPECT_TRUE(label->property("resourcetext").toBool()) << name << " shows a language key";
    }
    // The message text wraps instead of widening the box.
    EXPECT_TRUE(skin.get<QLabel>(QStringLiteral("label_string"))->wordWrap());
    auto* edit = skin.get<QLineEdit>(QStringLiteral("edit_name"));
    // The field must be present exactly when has_edit says so.
    EXPECT_EQ(edit != nullptr, d.has_edit);
    if (edit) {
      EXPECT_EQ(edit->maxLength(), 49);
    }
  }
}

TEST(DialogSkins, ColourPickersHaveTheirControlsAndTheDpiOptionsWearThePalette) {
  // Both colour pickers are loaded once here and checked for their shared buttons further down.
  const Skin free = load(QStringLiteral("selectcolor.ui"));
  ASSERT_NE(free.root, nullptr);
  EXPECT_EQ(free.root->objectName(), QLatin1String("selectcolor"));
  // The palette stands in for a custom class, so only its recorded class name is checked.
  EXPECT_EQ(free.classes.at(QStringLiteral("color_Pallet")), QLatin1String("TarnColorPalette"));
  EXPECT_NE(free.get(QStringLiteral("current_color_control")), nullptr);
  for (const char* name : {"r_edit", "g_edit", "b_edit"})
    EXPECT_NE(free.get<QLineEdit>(QLatin1String(name)), nullptr) << name;

  const Skin dpi = load(QStringLiteral("selectdpicolor.ui"));
  ASSERT_NE(dpi.root, nullptr);
  EXPECT_EQ(dpi.root->objectName(), QLatin1String("selectdpicolor"));
  for (const Skin* skin : {&free, &dpi})
    for (const char* name : {"ok_btn", "cancel_btn", "exit_btn"})
      EXPECT_NE(skin->get<QAbstractButton>(QLatin1String(name)), nullptr) << name;

  // The options show the palette's colours, in its order, under the theme.
  QFile qss(kRes + QStringLiteral("/skins/tarn.qss"));
  ASSERT_TRUE(qss.open(QIODevice::ReadOnly));
  // The theme names its images with a "res:" prefix, which resolves through this search path; the
  // path is process-wide.
  QDir::setSearchPaths(QStringLiteral("res"), {kRes});
  dpi.root->setStyleSheet(QString::fromUtf8(qss.readAll()));
  dpi.root->ensurePolished();
  // Polishing applies the sheet and activating the layout fixes the geometry before grab renders
  // the dialog.
  dpi.root->layout()->activate();
  const QImage shot = dpi.root->grab().toImage();
  for (int n = 1; n <= 8; ++n) {
    auto* option = dpi.get<QAbstractButton>(numbered("btn_dpi_color_%d", n));
    ASSERT_NE(option, nullptr) << n;
    EXPECT_TRUE(option->isCheckable()) << n;
    EXPECT_EQ(option->property("group").toString(), QLatin1String("dpi_color")) << n;
    // The option's centre is mapped into root coordinates because the image is of the whole
    // dialog.
    const QPoint centre = option->mapTo(dpi.root.get(), option->rect().center());
    // The full ARGB value is compared, so alpha must match as well as the colour; option n must
    // show palette entry n − 1.
    EXPECT_EQ(shot.pixelColor(centre).rgba(), tarn::kDpiPalette[static_cast<std::size_t>(n - 1)]) << "option " << n;
  }
}

// ---- texts -----------------------------------------------------------------------------------

TEST(DialogSkins, DefineTheControlsOfTheShortcutAndSelectionDialogs) {
  struct Dialog {
    const char* file;
    const char* root;
    const char* list;
    const char* combo;
  };
  // The shortcut dialog has no list or combo, so its checks end after the title.
  const Dialog dialogs[] = {{"shortcut.ui", "shortcut", nullptr, nullptr},
                            {"selectmacro.ui", "selectmacro", "macro_list", "macro_combo"},
                            {"selectgun.ui", "selectgun", "gun_list", "gun_combo"}};
  for (const Dialog& d : dialogs) {
    SCOPED_TRACE(d.file);
    const Skin skin = load(QString::fromLatin1(d.file));
    ASSERT_NE(skin.root, nullptr);
    EXPECT_EQ(skin.root->objectName(), QLatin1String(d.root));
    for (const char* name : {"ok_btn", "cancel_btn", "exit_btn"})
      EXPECT_NE(skin.get<QAbstractButton>(QLatin1String(name)), nullptr) << name;
    ASSERT_NE(skin.get<QLabel>(QStringLiteral("label_title")), nullptr);
    if (!d.list) continue;
    EXPECT_NE(skin.get<QListWidget>(QLatin1String(d.list)), nullptr);
    EXPECT_NE(skin.get<QComboBox>(QLatin1String(d.combo)), nullptr);
    // Both selection dialogs have three repeat options in one "repeat" group.
    for (int n = 1; n <= 3; ++n) {
      auto* o = skin.get<QAbstractButton>(numbered("repeat_%d", n));
      ASSERT_NE(o, nullptr) << n;
      EXPECT_EQ(o->property("group").toString(), QLatin1String("repeat"));
    }
  }
  const Skin shortcut = load(QStringLiteral("shortcut.ui"));
  // Four flag check boxes, numbered 1 to 4.
  for (int n = 1; n <= 4; ++n) EXPECT_NE(shortcut.get<QCheckBox>(numbered("check_flag_%d", n)), nullptr) << n;
  auto* key = shortcut.get<QLineEdit>(QStringLiteral("edit_key"));
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(key->property("capturekeys").toBool()) << "typing must not edit the key field";
  // The temporary Skin lives until the end of the statement, so the pointer is used while it still
  // exists.
  EXPECT_NE(load(QStringLiteral("selectgun.ui")).get<QAbstractButton>(QStringLiteral("btn_gun_color")), nullptr);
}

TEST(SkinTexts, LanguageKeysAreUnique) {
  std::vector<std::string> duplicates;
  language_keys(&duplicates);
  // The streamed message is only evaluated when the expectation fails, so front() is never called
  // on an empty vector.
  EXPECT_TRUE(duplicates.empty()) << duplicates.front();
}

TEST(SkinTexts, EveryKeyOfTheSkinsHasAText) {
  tarn::Language language;
  std::string error;
  // This check goes through the program's Language class, while the duplicate test scans the XML
  // directly.
  ASSERT_TRUE(language.load((QString(kRes) + QStringLiteral("/Language/lan.xml")).toStdString(), &error)) << error;
  for (const char* file : {"main.ui", "msg.ui", "editname.ui", "selectcolor.ui", "selectdpicolor.ui", "shortcut.ui",
                           "selectmacro.ui", "selectgun.ui"}) {
    const Skin skin = load(QString::fromLatin1(file));
    ASSERT_NE(skin.root, nullptr);
    QList<QWidget*> widgets = skin.root->findChildren<QWidget*>();
    // findChildren leaves out the root, so it is added to cover a key on the window itself.
    widgets.prepend(skin.root.get());
    int keyed = 0;
    for (QWidget* w : widgets) {
      const std::string where = std::string(file) + " " + w->objectName().toStdString();
      // A label or button with resourcetext holds a key in its text; on any other widget key stays
      // empty and the has check below fails as well.
      if (w->property("resourcetext").toBool()) {
        QString key;
        if (auto* label = qobject_cast<QLabel*>(w))
          key = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
          key = button->text();
        else
          ADD_FAILURE() << where << ": resourcetext on a control without a text";
        EXPECT_TRUE(language.has(key.toStdString())) << where << ": " << key.toStdString();
        ++keyed;
      }
      // placeholderkey is the only property this loop checks.
      for (const char* property : {"placeholderkey"}) {
        const QString k = w->property(property).toString();
        if (!k.isEmpty()) {
          EXPECT_TRUE(language.has(k.toStdString())) << where << ": " << k.toStdString();
        }
      }
      const QString tip = w->property("tooltipkey").toString();
      if (!tip.isEmpty()) {
        EXPECT_TRUE(language.has(tip.toStdString())) << where << ": " << tip.toStdString();
      }
    }
    // Each skin must carry at least one keyed control, so a file that lost its keys fails.
    EXPECT_GT(keyed, 0) << file;
  }
}

TEST(SkinTexts, EveryMenuItemHasATextKey) {
  const std::set<std::string> keys = language_keys(nullptr);
  for (const char* file : {"traymenu.xml", "profilemenu.xml", "buttonmenu.xml", "macrodirmenu.xml", "macromenu.xml",
                           "gundirmenu.xml", "gunmenu.xml"}) {
    for (const MenuItem& item : menu_items(QString::fromLatin1(file))) {
      // Every item, submenus included, must name a text key that lan.xml defines.
      EXPECT_FALSE(item.text.empty()) << file << " " << item.name;
      EXPECT_TRUE(keys.count(item.text)) << file << " " << item.name << ": " << item.text;
    }
  }
}

// ---- menus -----------------------------------------------------------------------------------

std::multiset<std::string> commands(const QString& file) {
  // A multiset keeps duplicates, so a command listed twice fails an equality check; submenus,
  // which have no name, are dropped.
  std::multiset<std::string> names;
  for (const MenuItem& item : menu_items(file))
    if (!item.name.empty()) names.insert(item.name);
  return names;
}

TEST(MenuSkins, TrayAndProfileMenusCarryTheirCommands) {
  // Equality means the menu has these commands and no others.
  EXPECT_EQ(commands(QStringLiteral("traymenu.xml")), (std::multiset<std::string>{"configuration", "exit"}));
  EXPECT_EQ(commands(QStringLiteral("profilemenu.xml")),
            (std::multiset<std::string>{"import_profile", "export_profile"}));
}

TEST(MenuSkins, MacroAndGunMenusCarryTheirPagesCommands) {
  for (const char* kind : {"macro", "gun"}) {
    const std::string k(kind);
    // For "macro" this reads macrodirmenu.xml and expects rename_macro_dir, import_macro_dir,
    // export_macro_dir and export_pw_macro_dir.
    EXPECT_EQ(commands(QString::fromStdString(k + "dirmenu.xml")),
              (std::multiset<std::string>{"rename_" + k + "_dir", "import_" + k + "_dir", "export_" + k + "_dir",
                                          "export_pw_" + k + "_dir"}));
    EXPECT_EQ(commands(QString::fromStdString(k + "menu.xml")),
              (std::multiset<std::string>{"rename_" + k, "import_" + k, "export_" + k, "export_pw_" + k}));
  }
}

TEST(MenuSkins, FunctionMenuNamesEveryFunctionOnce) {
  std::multiset<std::string> expected;
  // Only rows with a menu item are expected, each once; the button menu must list exactly these.
  for (const tarn::FunctionRow& row : tarn::function_table())
    if (row.menu_item) expected.insert(row.menu_item);
  // An empty table would make the comparison pass with nothing checked.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(commands(QStringLiteral("buttonmenu.xml")), expected);
}

// ---- theme and images ------------------------------------------------------------------------

TEST(Theme, EveryImageItNamesExists) {
  app();
  QDir::setSearchPaths(QStringLiteral("res"), {kRes});
  QFile qss(kRes + QStringLiteral("/skins/tarn.qss"));
  ASSERT_TRUE(qss.open(QIODevice::ReadOnly));
  const QString sheet = QString::fromUtf8(qss.readAll());
  // The capture is everything between "url(" and the first ")", trimmed; a quoted name keeps its
  // quotes and fails the prefix check.
  static const QRegularExpression url(QStringLiteral(R"(url\(([^)]*)\))"));
  int images = 0;
  for (auto it = url.globalMatch(sheet); it.hasNext();) {
    const QString name = it.next().captured(1).trimmed();
    EXPECT_TRUE(name.startsWith(QLatin1String("res:"))) << name.toStdString() << " must use the res: search path";
    // QImage resolves the "res:" name through the search path set above; a missing or unreadable
    // file gives a null image.
    EXPECT_FALSE(QImage(name).isNull()) << name.toStdString();
    ++images;
  }
  // A sheet with no url() at all would otherwise pass with nothing checked.
  EXPECT_GT(images, 0);
}

TEST(Theme, LogoIsASquareImageForWindowAndTray) {
  app();
  const QImage logo(kRes + QStringLiteral("/logo.png"));
  ASSERT_FALSE(logo.isNull());
  // The logo must be 256 × 256 and carry an alpha channel.
  EXPECT_EQ(logo.size(), QSize(256, 256));
  EXPECT_TRUE(logo.hasAlphaChannel());
}

}  // namespace
