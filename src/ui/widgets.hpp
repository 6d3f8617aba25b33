#pragma once
// The toolkit's own widgets that skins can name as custom classes.

#include <QColor>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

namespace tarn::ui {

// The busy indicator: a rotating arc, animated while visible.
class TarnRing : public QWidget {
  Q_OBJECT
 public:
  explicit TarnRing(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {28, 28}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  QTimer timer_;
  int angle_ = 0;
};

// A colour palette: hue across, saturation down, with a brightness strip on the right. Dragging
// reports each colour; releasing reports the chosen one.
class TarnColorPalette : public QWidget {
  Q_OBJECT
 public:
  explicit TarnColorPalette(QWidget* parent = nullptr);
  QColor color() const { return color_; }
  void setColor(const QColor& c);
  QSize sizeHint() const override { return {240, 160}; }

 signals:
  void colorChanged(QRgb argb);
  void colorChosen(QRgb argb);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  QRect field() const;
  QRect strip() const;
  void pick(const QPoint& p);
  QColor color_ = QColor(255, 0, 0);
  enum class Drag { none, field, strip } drag_ = Drag::none;
};

// Paints list rows with the theme and, over a row, the image it names at the place it gives
// within the row (a lock on a locked macro).
class RowImageDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace tarn::ui
