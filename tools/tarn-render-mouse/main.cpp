// Renders the button page's mouse picture from its drawing: mouse.png, and mouse_N.png with the
// part "button_N" lit for N = 1..16.
// Usage: tarn-render-mouse DRAWING.svg OUTPUT_FOLDER [SCALE]

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const QColor kAccent(0x1f, 0xc8, 0xb4);
const QColor kAccentLight(0x8f, 0xe9, 0xdd);

// A soft copy of an image's alpha: a few box blurs, each `radius` wide, across and down.
QImage blurred(const QImage& source, int radius) {
  QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = image.width(), h = image.height();
  std::vector<int> line;
  for (int pass = 0; pass < 3; ++pass) {
    for (int horizontal = 0; horizontal < 2; ++horizontal) {
      const int length = horizontal ? w : h, lines = horizontal ? h : w;
      line.assign(static_cast<std::size_t>(length), 0);
      for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> QRgb& {
          return reinterpret_cast<QRgb*>(image.scanLine(horizontal ? l : i))[horizontal ? i : l];
        };
        for (int i = 0; i < length; ++i) line[static_cast<std::size_t>(i)] = qAlpha(at(i));
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += line[static_cast<std::size_t>(std::clamp(i, 0, length - 1))];
        for (int i = 0; i < length; ++i) {
          const int a = sum / (2 * radius + 1);
          at(i) = qRgba(0, 0, 0, a);
          sum += line[static_cast<std::size_t>(std::clamp(i + radius + 1, 0, length - 1))] -
                 line[static_cast<std::size_t>(std::clamp(i - radius, 0, length - 1))];
        }
      }
    }
  }
  return image;
}

// An image of one colour in the shape of `mask`'s alpha, at `opacity`.
QImage tinted(const QImage& mask, const QColor& colour, double opacity) {
  QImage out(mask.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.drawImage(0, 0, mask);
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  QColor c = colour;
  c.setAlphaF(static_cast<float>(opacity));
  p.fillRect(out.rect(), c);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DRAWING.svg OUTPUT_FOLDER [SCALE]\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString drawing = QString::fromLocal8Bit(argv[1]);
  const QDir out(QString::fromLocal8Bit(argv[2]));
  const double scale = argc > 3 ? std::atof(argv[3]) : 1.0;
  QSvgRenderer svg(drawing);
  if (!svg.isValid()) {
    std::fprintf(stderr, "tarn-render-mouse: %s is not a drawing\n", argv[1]);
    return 1;
  }
  QDir().mkpath(out.absolutePath());
  const QSize size = (svg.viewBoxF().size() * scale).toSize();
  const QTransform to_image =
      QTransform::fromScale(size.width() / svg.viewBoxF().width(), size.height() / svg.viewBoxF().height());
  QImage plain(size, QImage::Format_ARGB32_Premultiplied);
  plain.fill(Qt::transparent);
  {
    QPainter p(&plain);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
  }
  if (!plain.save(out.filePath(QStringLiteral("mouse.png")))) {
    std::fprintf(stderr, "tarn-render-mouse: cannot write %s\n", qPrintable(out.filePath(QStringLiteral("mouse.png"))));
    return 1;
  }
  for (int n = 1; n <= 16; ++n) {
    const QString id = QStringLiteral("button_%1").arg(n);
    if (!svg.elementExists(id)) {
      std::fprintf(stderr, "tarn-render-mouse: the drawing has no part %s\n", qPrintable(id));
      return 1;
    }
    // The part alone, where it lies in the picture.
    QImage part(size, QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::transparent);
    {
      QPainter p(&part);
      p.setRenderHint(QPainter::Antialiasing);
      const QRectF bounds = to_image.mapRect(svg.transformForElement(id).mapRect(svg.boundsOnElement(id)));
      svg.render(&p, id, bounds);
    }
    QImage lit = plain;
    QPainter p(&lit);
    p.drawImage(0, 0, tinted(blurred(part, static_cast<int>(4 * scale)), kAccent, 0.9));
    p.drawImage(0, 0, tinted(part, kAccent, 0.55));
    p.drawImage(0, 0, tinted(blurred(part, 1), kAccentLight, 0.25));
    p.end();
    const QString file = out.filePath(QStringLiteral("mouse_%1.png").arg(n));
    if (!lit.save(file)) {
      std::fprintf(stderr, "tarn-render-mouse: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
