// Loads res/skins/main.ui with QUiLoader, applies the theme, shows it and says so after the
// first turn of the event loop: the floor for the configurator's own start-up.
//   bench_minimal_show RES_DIR

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QUiLoader>
#include <QWidget>
#include <cstdio>

namespace {
class Loader : public QUiLoader {
 public:
  QWidget* createWidget(const QString& class_name, QWidget* parent, const QString& name) override {
    if (class_name == "TarnRing") {
      auto* w = new QWidget(parent);
      w->setObjectName(name);
      return w;
    }
    return QUiLoader::createWidget(class_name, parent, name);
  }
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString res = argc > 1 ? argv[1] : "res";
  QDir::setSearchPaths("res", {res});
  QFile qss(res + "/skins/tarn.qss");
  if (qss.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(qss.readAll()));
  QFile ui(res + "/skins/main.ui");
  if (!ui.open(QIODevice::ReadOnly)) return 1;
  Loader loader;
  QWidget* w = loader.load(&ui);
  if (!w) return 1;
  w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  w->show();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  std::printf("shown %d\n", w->isVisible() ? 1 : 0);
  std::fflush(stdout);
  return 0;
}
