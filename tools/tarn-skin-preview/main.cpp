// tarn-skin-preview: shows a skin of res/skins the way the configurator shows it (theme applied,
// language texts in place of their keys, frameless, option groups exclusive, pages switching) so
// that the design can be looked at and screenshotted without the program behind it.
//
//   tarn-skin-preview [options] SKIN.ui         a window skin
//   tarn-skin-preview [options] --menu MENU.xml  a menu skin, opened as a popup
//   tarn-skin-preview [--res DIR] --draw-artwork  redraw the images of res/
//
// SKIN and MENU are file names in res/skins (or paths). Options:
//   --res DIR            the resource folder (default: the source tree's res/)
//   --page NAME          main window: select the page button NAME (key_btn, performance_btn, ...)
//   --overlay            main window: show disable_window_ver
//   --busy               main window: show ring_ver
//   --dialog SKIN        main window: also show a dialog skin centred over it (implies --overlay)
//   --disabled NAME      disable the control NAME (repeatable), to look at the disabled state
//   --focus NAME         give the keyboard focus to the control NAME
//   --gallery            main window: fill the page areas with sample controls of every kind the
//                        theme styles (sliders, check boxes, lists...), to look at them in place
//   --popup NAME         open the list of the combo box NAME (the screenshot then shows the list)
//   --screenshot FILE    grab the window into a PNG and exit

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUiLoader>
#include <QXmlStreamReader>
#include <cstdio>
#include <memory>

#include "artwork.hpp"

namespace {

// Stand-in for the configurator's busy indicator: a turning arc in the widget's text colour.
class PreviewRing : public QWidget {
 public:
  // The timer is a child of the ring, so it is destroyed with it. Every 80 ms it turns the arc by
  // 30 degrees and asks for a repaint, so a full turn takes 12 ticks, or 960 ms.
  explicit PreviewRing(QWidget* parent) : QWidget(parent) {
    auto* timer = new QTimer(this);
    QObject::connect(timer, &QTimer::timeout, this, [this] {
      // The modulo keeps angle_ in 0..330. For example, 330 + 30 = 360 wraps to 0.
      angle_ = (angle_ + 30) % 360;
      update();
    });
    timer->start(80);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen width grows with the widget: a ring 40 pixels wide gets a 5-pixel pen, and any ring
    // narrower than 16 pixels keeps the 2-pixel minimum.
    const qreal pen_width = std::max<qreal>(2.0, width() / 8.0);
    // The stroke is centred on the rectangle's edge, so insetting by the pen width keeps it from
    // being clipped at the widget border.
    const QRectF r = QRectF(rect()).adjusted(pen_width, pen_width, -pen_width, -pen_width);
    // The track is the text colour at alpha 50 of 255: a faint full circle under the moving arc.
    QColor track = palette().color(QPalette::WindowText);
    track.setAlpha(50);
    p.setPen(QPen(track, pen_width));
    p.drawEllipse(r);
    QPen arc(palette().color(QPalette::WindowText), pen_width);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // QPainter measures angles in sixteenths of a degree, counter-clockwise positive. Negating
    // angle_ therefore turns the arc clockwise, and the arc always spans 100 degrees.
    p.drawArc(r, -angle_ * 16, 100 * 16);
  }

 private:
  int angle_ = 0;
};

// Stand-in for the colour palette control: hue across, saturation down, a brightness strip.
class PreviewPalette : public QWidget {
 public:
  explicit PreviewPalette(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The field leaves 26 pixels free on the right: an 8-pixel gap, then the 18-pixel strip that
    // starts at width() - 18.
    const QRect field(0, 0, width() - 26, height());
    QLinearGradient hue(field.topLeft(), field.topRight());
    // There are seven stops at 0, 1/6, ..., 1 with hues 0, 60, ..., 300 and then 360 % 360 = 0, so
    // red both starts and ends the band.
    for (int i = 0; i <= 6; ++i) hue.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, 255));
    p.fillRect(field, hue);
    // White goes from transparent at the top to opaque at the bottom over the hue band, so colours
    // wash out further down.
    QLinearGradient sat(field.topLeft(), field.bottomLeft());
    sat.setColorAt(0, QColor(255, 255, 255, 0));
    sat.setColorAt(1, QColor(255, 255, 255, 255));
    p.fillRect(field, sat);
    // The strip always runs from red to black; it does not follow any hue picked in the field.
    const QRect strip(width() - 18, 0, 18, height());
    QLinearGradient val(strip.topLeft(), strip.bottomLeft());
    val.setColorAt(0, Qt::red);
    val.setColorAt(1, Qt::black);
    p.fillRect(strip, val);
  }
};

class Loader : public QUiLoader {
 public:
  using QUiLoader::QUiLoader;
  // Maps the two custom class names a skin can contain to the local painting widgets and passes
  // every other class to the stock loader. The loader's name is set as the object name so that
  // later findChild lookups by name find these widgets too.
  QWidget* createWidget(const QString& class_name, QWidget* parent, const QString& name) override {
    if (class_name == QLatin1String("TarnRing")) {
      auto* ring = new PreviewRing(parent);
      ring->setObjectName(name);
      return ring;
    }
    if (class_name == QLatin1String("TarnColorPalette")) {
      auto* palette = new PreviewPalette(parent);
      palette->setObjectName(name);
      return palette;
    }
    return QUiLoader::createWidget(class_name, parent, name);
  }
};

// Collects the key attribute and element text of every Text element at any depth; for a repeated
// key the last text wins. If the file cannot be opened, it reports this and returns an empty
// table. If parsing fails, it reports this and keeps what was read up to the error. Either way the
// preview still runs, showing keys where texts are missing.
QHash<QString, QString> load_language(const QString& file) {
  QHash<QString, QString> texts;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "tarn-skin-preview: cannot read %s\n", qPrintable(file));
    return texts;
  }
  QXmlStreamReader xml(&f);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("Text")) {
      const QString key = xml.attributes().value(QLatin1String("key")).toString();
      texts.insert(key, xml.readElementText());
    }
  }
  if (xml.hasError())
    std::fprintf(stderr, "tarn-skin-preview: %s: %s\n", qPrintable(file), qPrintable(xml.errorString()));
  return texts;
}

// A key with no text is reported and returned as the text itself, so the control shows its key
// rather than nothing.
QString text_of(const QHash<QString, QString>& texts, const QString& key) {
  const auto it = texts.find(key);
  if (it == texts.end()) {
    std::fprintf(stderr, "tarn-skin-preview: no text for key \"%s\"\n", qPrintable(key));
    return key;
  }
  return *it;
}

// What the adapter does at load time: resource-text controls get the language file's text, and
// the tooltip keys become tooltips.
void apply_texts(QWidget* root, const QHash<QString, QString>& texts) {
  // findChildren returns descendants only, so the root is added in front to handle a root that
  // carries the properties itself.
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    // The text loaded from the .ui serves as the key. Only labels, buttons and line edits are
    // translated; other classes marked resourcetext keep their text.
    if (w->property("resourcetext").toBool()) {
      if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text_of(texts, label->text()));
      else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text_of(texts, button->text()));
      else if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(text_of(texts, edit->text()));
    }
    // tooltipkey is read from every widget of any class, whether or not it is marked resourcetext.
    const QString tip = w->property("tooltipkey").toString();
    if (!tip.isEmpty()) w->setToolTip(text_of(texts, tip));
  }
}

// Options of one "group" are exclusive, as the adapter makes them.
void group_options(QWidget* root) {
  // One QButtonGroup is made per distinct group value. It is created on first use through the
  // reference into the hash and parented to root, so it lives as long as the skin. QButtonGroup is
  // exclusive by default, so checking one option unchecks the others with the same value.
  QHash<QString, QButtonGroup*> groups;
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
    const QString group = b->property("group").toString();
    if (group.isEmpty()) continue;
    QButtonGroup*& g = groups[group];
    if (!g) g = new QButtonGroup(root);
    g->addButton(b);
  }
}

// Looks up a descendant of type T by object name and reports a miss on stderr; in that case it
// returns null, so every caller checks the result.
template <typename T>
T* find(QWidget* root, const char* name) {
  auto* w = root->findChild<T*>(QLatin1String(name));
  if (!w) std::fprintf(stderr, "tarn-skin-preview: no control \"%s\"\n", name);
  return w;
}

// Page switching as the main window does it.
void wire_pages(QWidget* root) {
  // Without both stacks the root is not treated as the main window, and no buttons are wired.
  auto* config_tab = root->findChild<QStackedWidget*>(QStringLiteral("config_tab"));
  auto* main_tab = root->findChild<QStackedWidget*>(QStringLiteral("main_tab"));
  if (!config_tab || !main_tab) return;  // a dialog
  // Each row holds a page button, its config_tab index and its main_tab index. For example,
  // performance_btn shows config page 0 and main page 1, while macro_btn shows config page 1 and
  // leaves main_tab where it was.
  const struct {
    const char* button;
    int config;
    int main;  // -1: unchanged
  } table[] = {
      {"key_btn", 0, 0}, {"performance_btn", 0, 1}, {"light_btn", 0, 2}, {"macro_btn", 1, -1}, {"gun_btn", 2, -1}};
  for (const auto& row : table) {
    auto* button = find<QAbstractButton>(root, row.button);
    if (!button) continue;
    // toggled fires on both check and uncheck, and only the check switches pages. The lambda
    // captures its row and both stack pointers by value, and root as context ends the connection
    // when the skin is destroyed.
    QObject::connect(button, &QAbstractButton::toggled, root, [=](bool on) {
      if (!on) return;
      config_tab->setCurrentIndex(row.config);
      if (row.main >= 0) main_tab->setCurrentIndex(row.main);
    });
  }
}

// Texts the program sets at run time, so that the preview shows a filled window.
void fill_sample_content(QWidget* root, const QHash<QString, QString>& texts) {
  // Adds three entries: the profile text followed by 1, 2 and 3.
  if (auto* combo = root->findChild<QComboBox*>(QStringLiteral("profile_combo"))) {
    for (int i = 1; i <= 3; ++i) combo->addItem(text_of(texts, QStringLiteral("profile_text")) + QString::number(i));
  }
  if (auto* edit = root->findChild<QLineEdit*>(QStringLiteral("edit_profile_name")))
    edit->setText(text_of(texts, QStringLiteral("profile_text")) + QStringLiteral("1"));
  // Fills option_wenjian_1 to option_wenjian_5 with the wenjian text plus their number; any
  // missing option is skipped without a message, because plain findChild is used here.
  for (int n = 1; n <= 5; ++n) {
    if (auto* option = root->findChild<QAbstractButton*>(QStringLiteral("option_wenjian_%1").arg(n)))
      option->setText(text_of(texts, QStringLiteral("wenjian_text")) + QString::number(n));
  }
  // This name is a fixed literal, not a text from the language file.
  if (auto* edit = root->findChild<QLineEdit*>(QStringLiteral("edit_name"))) edit->setText(QStringLiteral("Onboard 2"));
}

// Sample controls in every page area: what the pages will be built from, in the theme.
void fill_gallery(QWidget* root) {
  // page_number counts only the page areas found so far, starting at 1. It sets the spin box to 8,
  // 16, 24 and so on; the 1..64 range clamps the ninth page and later ones to 64.
  int page_number = 0;
  for (QWidget* page : root->findChildren<QWidget*>()) {
    // A page area is any descendant whose virtualwnd property is non-empty, and that value,
    // upper-cased, becomes the area's heading.
    if (page->property("virtualwnd").toString().isEmpty()) continue;
    ++page_number;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(22, 20, 22, 20);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(12);
    auto* heading = new QLabel(page->property("virtualwnd").toString().toUpper(), page);
    // A dynamic property that a style sheet can match, so headings can be styled apart from
    // ordinary labels.
    heading->setProperty("role", "section");
    grid->addWidget(heading, 0, 0, 1, 3);
    // Rows 1 to 4 each hold a radio button, a slider and a value label. Level 2 is checked, the
    // sliders sit at 22, 44, 66 and 88, the labels read 2200 to 8800, and the fourth slider is
    // disabled to show that state.
    for (int level = 1; level <= 4; ++level) {
      auto* option = new QRadioButton(QStringLiteral("DPI %1").arg(level), page);
      option->setChecked(level == 2);
      auto* slider = new QSlider(Qt::Horizontal, page);
      slider->setRange(1, 100);
      slider->setValue(level * 22);
      slider->setEnabled(level != 4);
      grid->addWidget(option, level, 0);
      grid->addWidget(slider, level, 1);
      grid->addWidget(new QLabel(QString::number(level * 2200), page), level, 2);
    }
    auto* check = new QCheckBox(QStringLiteral("Enhance pointer precision"), page);
    check->setChecked(true);
    grid->addWidget(check, 5, 0, 1, 2);
    auto* off = new QCheckBox(QStringLiteral("Sync X and Y"), page);
    grid->addWidget(off, 6, 0, 1, 2);
    auto* combo = new QComboBox(page);
    combo->addItems({QStringLiteral("8 levels"), QStringLiteral("6 levels"), QStringLiteral("4 levels")});
    // A QStyledItemDelegate lets the style sheet's item rules reach the list entries; main applies
    // the same swap to the skin's own combo boxes.
    combo->setItemDelegate(new QStyledItemDelegate(combo));
    combo->setMinimumHeight(32);
    grid->addWidget(combo, 7, 0);
    auto* spin = new QSpinBox(page);
    spin->setRange(1, 64);
    spin->setValue(8 * page_number);
    spin->setMinimumHeight(32);
    grid->addWidget(spin, 7, 1);
    auto* list = new QListWidget(page);
    // 30 entries let the list overflow and show its scroll bar. Row 2, "Macro 3", is selected to
    // show the selection colours.
    for (int i = 1; i <= 30; ++i) list->addItem(QStringLiteral("Macro %1").arg(i));
    list->setCurrentRow(2);
    grid->addWidget(list, 8, 0, 1, 3);
    auto* button = new QPushButton(QStringLiteral("Record"), page);
    grid->addWidget(button, 9, 0);
    auto* disabled = new QPushButton(QStringLiteral("Stop"), page);
    disabled->setEnabled(false);
    grid->addWidget(disabled, 9, 1);
  }
}

// The caption drags the frameless window; min_btn and exit_btn do what their names say.
class CaptionDrag : public QObject {
 public:
  // The filter is parented to the window, so it is deleted with it; main installs it on the
  // caption widget.
  explicit CaptionDrag(QWidget* window) : QObject(window), window_(window) {}

 protected:
  // A left press records the cursor's global position minus the window's position. While the left
  // button is held, each move places the window at the cursor minus that offset. For example, a
  // press at (500,300) with the window at (400,280) gives an offset of (100,20), and moving the
  // cursor to (600,350) moves the window to (500,330). Returning false lets the caption still
  // receive every event.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() == Qt::LeftButton) offset_ = e->globalPosition().toPoint() - window_->pos();
    } else if (event->type() == QEvent::MouseMove) {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->buttons() & Qt::LeftButton) window_->move(e->globalPosition().toPoint() - offset_);
    }
    return false;
  }

 private:
  QWidget* window_;
  QPoint offset_;
};

// Returns null after reporting a file that cannot be opened or a .ui the loader rejects. With a
// parent, the widget is both owned by the unique_ptr and a Qt child of that parent.
std::unique_ptr<QWidget> load_skin(const QString& file, QWidget* parent) {
  Loader loader;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "tarn-skin-preview: cannot read %s\n", qPrintable(file));
    return nullptr;
  }
  std::unique_ptr<QWidget> w(loader.load(&f, parent));
  if (!w) std::fprintf(stderr, "tarn-skin-preview: %s: %s\n", qPrintable(file), qPrintable(loader.errorString()));
  return w;
}

// A name that exists as given, checked against the current directory, is used as is; otherwise it
// is resolved below res/skins, so "main.ui" becomes res/skins/main.ui.
QString skin_path(const QString& res, const QString& name) {
  if (QFileInfo::exists(name)) return name;
  return QDir(res).filePath(QStringLiteral("skins/") + name);
}

// A menu skin: <Menu><MenuElement name="..." text="key"/>...</Menu>, nested elements are submenus.
bool build_menu(QXmlStreamReader& xml, QMenu* menu, const QHash<QString, QString>& texts) {
  while (xml.readNextStartElement()) {
    if (xml.name() != QLatin1String("MenuElement")) {
      xml.skipCurrentElement();
      continue;
    }
    const QString name = xml.attributes().value(QLatin1String("name")).toString();
    const QString text = text_of(texts, xml.attributes().value(QLatin1String("text")).toString());
    if (name.isEmpty()) {
      QMenu* sub = menu->addMenu(text);
      build_menu(xml, sub, texts);
    } else {
      QAction* action = menu->addAction(text);
      action->setData(name);
      xml.skipCurrentElement();
    }
  }
  return !xml.hasError();
}

// The delay gives the window time to show and lay out before the grab. The window is the timer's
// context, so if it is destroyed first, no shot is taken. The exit code is 1 if the PNG cannot be
// written and 0 otherwise.
void screenshot_later(QWidget* window, const QString& file, int delay_ms = 400) {
  QTimer::singleShot(delay_ms, window, [window, file] {
    const QPixmap shot = window->grab();
    if (!shot.save(file, "PNG")) {
      std::fprintf(stderr, "tarn-skin-preview: cannot write %s\n", qPrintable(file));
      QApplication::exit(1);
      return;
    }
    std::printf("%s: %dx%d\n", qPrintable(file), shot.width(), shot.height());
    QApplication::exit(0);
  });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tarn-skin-preview"));

  QCommandLineParser args;
  args.setApplicationDescription(QStringLiteral("Shows a skin of the Tarn Mouse Configurator."));
  args.addHelpOption();
  args.addOption(
      {QStringLiteral("res"), QStringLiteral("Resource folder."), QStringLiteral("DIR"), QStringLiteral(TARN_RES_DIR)});
  args.addOption({QStringLiteral("page"), QStringLiteral("Page button to select."), QStringLiteral("NAME")});
  args.addOption({QStringLiteral("overlay"), QStringLiteral("Show the dialog overlay.")});
  args.addOption({QStringLiteral("busy"), QStringLiteral("Show the busy indicator.")});
  args.addOption(
      {QStringLiteral("dialog"), QStringLiteral("Dialog skin to show over the window."), QStringLiteral("SKIN")});
  args.addOption({QStringLiteral("disabled"), QStringLiteral("Control to disable."), QStringLiteral("NAME")});
  args.addOption({QStringLiteral("focus"), QStringLiteral("Control to focus."), QStringLiteral("NAME")});
  args.addOption({QStringLiteral("gallery"), QStringLiteral("Fill the page areas with sample controls.")});
  args.addOption({QStringLiteral("popup"), QStringLiteral("Combo box whose list to open."), QStringLiteral("NAME")});
  args.addOption({QStringLiteral("menu"), QStringLiteral("Menu skin to open."), QStringLiteral("MENU")});
  args.addOption({QStringLiteral("screenshot"), QStringLiteral("Grab into a PNG and exit."), QStringLiteral("FILE")});
  args.addOption({QStringLiteral("draw-artwork"), QStringLiteral("Redraw the images of the resource folder.")});
  args.addPositionalArgument(QStringLiteral("skin"), QStringLiteral("Window skin (.ui)."));
  // Handles --help itself and exits on unknown options before any other work.
  args.process(app);

  // Made absolute so that every later path and the res: search path hold the full folder.
  const QString res = QDir(args.value(QStringLiteral("res"))).absolutePath();
  // Returns before the style sheet and language file are read, so drawing works even when they do
  // not exist yet.
  if (args.isSet(QStringLiteral("draw-artwork"))) {
    QString error;
    if (!tarn::preview::draw_artwork(res, &error)) {
      std::fprintf(stderr, "tarn-skin-preview: %s\n", qPrintable(error));
      return 1;
    }
    return 0;
  }

  // The skins name their images as res:skins/images/...; the configurator sets the same path.
  QDir::setSearchPaths(QStringLiteral("res"), {res});
  // A missing style sheet ends the run with 1, whereas a missing language file only produces
  // warnings.
  QFile qss(QDir(res).filePath(QStringLiteral("skins/tarn.qss")));
  if (!qss.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "tarn-skin-preview: cannot read %s\n", qPrintable(qss.fileName()));
    return 1;
  }
  app.setStyleSheet(QString::fromUtf8(qss.readAll()));
  const QHash<QString, QString> texts = load_language(QDir(res).filePath(QStringLiteral("Language/lan.xml")));
  const QString screenshot = args.value(QStringLiteral("screenshot"));

  if (args.isSet(QStringLiteral("menu"))) {
    QFile f(skin_path(res, args.value(QStringLiteral("menu"))));
    if (!f.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "tarn-skin-preview: cannot read %s\n", qPrintable(f.fileName()));
      return 1;
    }
    QXmlStreamReader xml(&f);
    auto menu = std::make_unique<QMenu>();
    // Short-circuit order matters: the root must be a Menu element before build_menu reads its
    // children.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("Menu") || !build_menu(xml, menu.get(), texts)) {
      std::fprintf(stderr, "tarn-skin-preview: %s is not a menu skin\n", qPrintable(f.fileName()));
      return 1;
    }
    QObject::connect(menu.get(), &QMenu::triggered,
                     [](QAction* a) { std::printf("menu command: %s\n", qPrintable(a->data().toString())); });
    // popup does not block; app.exec keeps the menu open. The first action is made active so that
    // its highlight shows in a screenshot.
    menu->popup(QPoint(40, 40));
    if (!menu->actions().isEmpty()) menu->setActiveAction(menu->actions().constFirst());
    if (!screenshot.isEmpty()) screenshot_later(menu.get(), screenshot);
    return app.exec();
  }

  // With no skin or more than one, showHelp prints the help and exits with code 2.
  if (args.positionalArguments().size() != 1) args.showHelp(2);
  auto window = load_skin(skin_path(res, args.positionalArguments().constFirst()), nullptr);
  if (!window) return 1;
  window->setWindowFlag(Qt::FramelessWindowHint);
  window->setWindowIcon(QIcon(QStringLiteral("res:logo.png")));
  for (QComboBox* combo : window->findChildren<QComboBox*>()) combo->setItemDelegate(new QStyledItemDelegate(combo));

  // Texts are applied before fill_sample_content, which then overwrites the profile and name
  // fields with run-time values. The gallery is filled after group_options, so its radio buttons
  // join no button group.
  apply_texts(window.get(), texts);
  group_options(window.get());
  wire_pages(window.get());
  fill_sample_content(window.get(), texts);
  if (args.isSet(QStringLiteral("gallery"))) fill_gallery(window.get());
  if (auto* caption = window->findChild<QWidget*>(QStringLiteral("caption")))
    caption->installEventFilter(new CaptionDrag(window.get()));
  if (auto* min = window->findChild<QAbstractButton*>(QStringLiteral("min_btn")))
    QObject::connect(min, &QAbstractButton::clicked, window.get(), &QWidget::showMinimized);
  if (auto* exit = window->findChild<QAbstractButton*>(QStringLiteral("exit_btn")))
    QObject::connect(exit, &QAbstractButton::clicked, window.get(), &QWidget::close);

  // Checking the button triggers wire_pages' toggled handler, which switches the stacks. The name
  // is converted to Latin-1 because find takes a char pointer.
  if (args.isSet(QStringLiteral("page"))) {
    const QByteArray page = args.value(QStringLiteral("page")).toLatin1();
    if (auto* button = find<QAbstractButton>(window.get(), page.constData())) button->setChecked(true);
  }
  // Repeatable; unlike --page, an unknown name is ignored without a message.
  for (const QString& name : args.values(QStringLiteral("disabled"))) {
    if (auto* w = window->findChild<QWidget*>(name)) w->setEnabled(false);
  }
  if (args.isSet(QStringLiteral("busy"))) {
    if (auto* ring = find<QWidget>(window.get(), "ring_ver")) ring->show();
  }

  std::unique_ptr<QWidget> dialog;
  // --dialog implies the overlay, which is raised above its siblings.
  if (args.isSet(QStringLiteral("overlay")) || args.isSet(QStringLiteral("dialog"))) {
    if (auto* overlay = find<QWidget>(window.get(), "disable_window_ver")) {
      overlay->show();
      overlay->raise();
    }
  }
  window->show();
  if (args.isSet(QStringLiteral("dialog"))) {
    // Shown as a child so that one grab holds both; the configurator opens it as its own window.
    dialog = load_skin(skin_path(res, args.value(QStringLiteral("dialog"))), window.get());
    if (!dialog) return 1;
    apply_texts(dialog.get(), texts);
    fill_sample_content(dialog.get(), texts);
    // The dialog is a child, so it is centred in window coordinates: an 800x600 window and a
    // 400x300 dialog give (200,150).
    dialog->move((window->width() - dialog->width()) / 2, (window->height() - dialog->height()) / 2);
    dialog->show();
    dialog->raise();
  }
  if (args.isSet(QStringLiteral("focus"))) {
    const QString name = args.value(QStringLiteral("focus"));
    // The dialog is searched first, so a name found in both resolves to the dialog's control.
    QWidget* target = dialog ? dialog->findChild<QWidget*>(name) : nullptr;
    if (!target) target = window->findChild<QWidget*>(name);
    if (target) {
      // Activating the window first lets the focused control show its focus state.
      window->activateWindow();
      target->setFocus(Qt::TabFocusReason);
    }
  }
  // The popup list is a top-level window of its own, so grabbing it captures only the list; if the
  // combo box is not found, the main window is grabbed.
  QWidget* shot_of = window.get();
  if (args.isSet(QStringLiteral("popup"))) {
    if (auto* combo = window->findChild<QComboBox*>(args.value(QStringLiteral("popup")))) {
      combo->showPopup();
      shot_of = combo->view()->window();
    }
  }
  if (!screenshot.isEmpty()) screenshot_later(shot_of, screenshot);
  const int rc = app.exec();
  // Destroying the dialog first removes it from the window's children, so the window's destruction
  // does not delete it a second time.
  dialog.reset();
  return rc;
}
