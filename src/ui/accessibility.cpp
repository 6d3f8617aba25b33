// What assistive technology (a screen reader on the AT-SPI bus) is told about our windows: a name
// for every control a user can reach, a description where the picture alone says something, and
// roles for the windows and the widgets of our own. All of it comes from the skins' language
// keys by one rule, so that a page or dialog never names its controls by hand:
//
//   name   the text of `accessiblekey` ("%1" standing for the control's number, the last number in
//          its control name, as in the numbered families "mouse_dpi%d_slider", "ver_zidan_num_%d"),
//          else the text of the label that names it (the label's buddy in the skin), else the
//          text it shows (buttons), else its tooltip. A button that shows a text beside such a
//          name says both, "Left button: Right click", unless the name ends with that text
//          ("DPI level 3" for the option "3").
//   description  a colour the control is painted with, then its tooltip where the name does
//          not already say it.
//
// List rows built from a skin are named by the texts of their cells.

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>

#include "ui/qt_internal.hpp"
#include "ui/widgets.hpp"

namespace tarn::ui {

namespace {

constexpr const char* kNamedBy = "tarn_named_by";  // on a control: the label whose buddy it is
constexpr const char* kNameSet = "tarn_name_set";  // the adapter gave the control a name
constexpr const char* kRowItem = "tarn_row_item";  // on a list row's widget: its list item

// "%1" in an accessible text is the control's number.
QString numbered(QString text, const QWidget* w) {
  if (!text.contains(QLatin1String("%1"))) return text;
  static const QRegularExpression last_number(QStringLiteral("(\\d+)\\D*$"));
  const auto m = last_number.match(w->objectName());
  return text.replace(QLatin1String("%1"), m.hasMatch() ? m.captured(1) : QString());
}

// The text a button shows, whole even where it is cut short on the screen.
QString shown_text(const QWidget* w) {
  const auto* b = qobject_cast<const QAbstractButton*>(w);
  if (!b) return {};
  if (b->property("elide").toBool() && b->property("fulltext").isValid()) return b->property("fulltext").toString();
  return b->text();
}

QLabel* naming_label(const QWidget* w) { return qobject_cast<QLabel*>(w->property(kNamedBy).value<QObject*>()); }

// A label's text as words: without the colon that leads to its field.
QString label_words(const QLabel* l) {
  QString t = l->text().trimmed();
  if (t.endsWith(QLatin1Char(':'))) t.chop(1);
  return t;
}

QString name_of(const QWidget* w) {
  QString base;
  const QString key = w->property("accessiblekey").toString();
  if (!key.isEmpty())
    base = numbered(resolved_text(key), w);
  else if (const QLabel* l = naming_label(w))
    base = label_words(l);
  const QString own = shown_text(w);
  if (!own.isEmpty()) {
    if (base.isEmpty()) return own;
    // "DPI level 3" already says what the option "3" shows.
    if (base.endsWith(QLatin1Char(' ') + own)) return base;
    return base + QStringLiteral(": ") + own;
  }
  if (!base.isEmpty()) return base;
  // Labels name themselves by what they show.
  if (qobject_cast<const QLabel*>(w)) return {};
  return w->toolTip();
}

QString description_of(const QWidget* w, const QString& name) {
  QStringList parts;
  if (const QVariant c = w->property("bkcolor"); c.isValid()) {
    const QColor colour = QColor::fromRgba(c.toUInt());
    parts << resolved_text(QStringLiteral("acc_colour_text")).arg(colour.red()).arg(colour.green()).arg(colour.blue());
  }
  const QString tip = w->toolTip();
  if (!tip.isEmpty() && !name.contains(tip)) parts << tip;
  return parts.join(QStringLiteral(". "));
}

// A list row's item is named by what its cells show, in their order.
void name_row(QWidget* row) {
  auto* item = reinterpret_cast<QListWidgetItem*>(row->property(kRowItem).value<quintptr>());
  if (!item) return;
  QStringList cells;
  for (const QLabel* l : row->findChildren<QLabel*>())
    if (!l->isHidden() && !l->text().isEmpty()) cells << l->text();
  const QString text = cells.join(QStringLiteral(", "));
  if (item->data(Qt::AccessibleTextRole).toString() != text) item->setData(Qt::AccessibleTextRole, text);
}

void update_self(QWidget* w) {
  if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) return;
  const QString name = name_of(w);
  if (!name.isEmpty() || w->property(kNameSet).toBool()) {
    if (w->accessibleName() != name) w->setAccessibleName(name);
    w->setProperty(kNameSet, true);
  }
  const QString description = description_of(w, name);
  if (w->accessibleDescription() != description) w->setAccessibleDescription(description);
}

// ---- roles of our windows and widgets ----------------------------------------------------------

// The colour palette tells its colour as a value a screen reader can speak.
class PaletteAccessible : public QAccessibleWidget {
 public:
  explicit PaletteAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::ColorChooser) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) {
      const QColor c = static_cast<TarnColorPalette*>(widget())->color();
      return resolved_text(QStringLiteral("acc_colour_text")).arg(c.red()).arg(c.green()).arg(c.blue());
    }
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* accessible_for(const QString&, QObject* object) {
  auto* w = qobject_cast<QWidget*>(object);
  if (!w) return nullptr;
  if (Window* window = window_of(w); window && window->impl().root == w) {
    if (w->property("accessiblerole").toString() == QLatin1String("alert"))
      return new QAccessibleWidget(w, QAccessible::AlertMessage);
    return new QAccessibleWidget(w,
                                 window->impl().kind == WindowKind::dialog ? QAccessible::Dialog : QAccessible::Window);
  }
  if (qobject_cast<TarnColorPalette*>(w)) return new PaletteAccessible(w);
  if (qobject_cast<TarnRing*>(w)) return new QAccessibleWidget(w, QAccessible::Animation);
  if (qobject_cast<TarnPatternPlot*>(w)) return new QAccessibleWidget(w, QAccessible::Chart);
  // A plain container named in its skin holds a group of controls (the options of one choice).
  const QByteArray cls = w->metaObject()->className();
  if ((cls == "QWidget" || cls == "QFrame") && w->property("accessiblekey").isValid())
    return new QAccessibleWidget(w, QAccessible::Grouping);
  return nullptr;
}

}  // namespace

void install_accessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(&accessible_for);
}

void link_accessible_labels(QWidget* root) {
  const auto labels = root->findChildren<QLabel*>();
  for (QLabel* l : labels) {
    QWidget* b = l->buddy();
    if (!b) continue;
    // A dialog's skin is loaded under its owner's window, and the loader ties a label to the first
    // control of its buddy's name it finds there: the owner's, when both skins use the name
    // ("macro_combo"). A label names a control of its own window only; the owner's control would
    // otherwise keep a label that dies with the dialog.
    if (!root->isAncestorOf(b)) {
      b = root->findChild<QWidget*>(b->objectName());
      l->setBuddy(b);
      if (!b) continue;
    }
    b->setProperty(kNamedBy, QVariant::fromValue<QObject*>(l));
  }
}

void mark_list_row(QWidget* row, QListWidgetItem* item) {
  row->setProperty(kRowItem, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
}

void update_accessible(QWidget* w) {
  if (!w) return;
  update_self(w);
  if (auto* label = qobject_cast<QLabel*>(w)) {
    if (QWidget* b = label->buddy(); b && naming_label(b) == label) update_self(b);
    for (QWidget* p = label->parentWidget(); p; p = p->parentWidget()) {
      if (p->property(kRowItem).isValid()) {
        name_row(p);
        break;
      }
      if (p->isWindow()) break;
    }
  }
}

}  // namespace tarn::ui
