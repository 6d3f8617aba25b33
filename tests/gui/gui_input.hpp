#pragma once
// A user's hand on the controls, for the GUI tests: typing into an edit field, dragging and
// releasing a slider, dragging and releasing on the colour palette. Each goes through the same
// Qt signals a real user's input raises, so the adapter reports what it reports for them.

// The program's headers come before Qt's: Qt's keyword macros ("slots", "emit") would break them.
// clang-format off
#include "gui_support.hpp"
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QString>
// clang-format on

#include "ui/control.hpp"

namespace tarn::test {

// Replaces the text as typing would ("textchanged" follows).
inline void type_text(ui::Control c, const QString& text) {
  auto* e = qobject_cast<QLineEdit*>(static_cast<QWidget*>(c.widget()));
  if (!e) return;
  e->setFocus();
  e->selectAll();
  e->insert(text);
}

// Leaves an edit field, as a click elsewhere or Enter does ("killfocus").
inline void leave_field(ui::Control c) {
  auto* e = static_cast<QWidget*>(c.widget());
  if (!e) return;
  QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
  QCoreApplication::sendEvent(e, &out);
}

// Takes the slider's handle and moves it to `value` without letting go ("movevaluechanged").
inline void drag_slider(ui::Control c, int value) {
  auto* s = qobject_cast<QSlider*>(static_cast<QWidget*>(c.widget()));
  if (!s) return;
  s->setSliderDown(true);
  s->setSliderPosition(value);
}

// Lets go of a dragged slider ("valuechanged").
inline void release_slider(ui::Control c) {
  if (auto* s = qobject_cast<QSlider*>(static_cast<QWidget*>(c.widget()))) s->setSliderDown(false);
}

// The mouse on a widget: press at one point, move to another, release there (or not).
inline void mouse_on(ui::Control c, QEvent::Type type, QPoint at) {
  auto* w = static_cast<QWidget*>(c.widget());
  if (!w) return;
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}
inline void drag_on(ui::Control c, QPoint from, QPoint to) {
  mouse_on(c, QEvent::MouseButtonPress, from);
  mouse_on(c, QEvent::MouseMove, to);
}
inline void release_on(ui::Control c, QPoint at) { mouse_on(c, QEvent::MouseButtonRelease, at); }

}  // namespace tarn::test
