/*
 * Implements the toolkit on Qt: a function-local State holds the resource folder, the loaded
 * language and the QApplication, which the Toolkit constructor creates and the destructor frees.
 * The static accessors read that same State. set_resource_path points the "res" search path at the
 * folder and applies the theme's style sheet when an application exists. Tray activations become
 * posted tray messages carrying mouse-up codes in lParam. File dialogs and external links first
 * check the seam queues: a queued answer or capture mode is logged and returned without showing
 * anything.
 */
#include "ui/toolkit.hpp"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSystemTrayIcon>
#include <QUrl>
#include <memory>

#include "ui/qt_internal.hpp"

namespace tarn::ui {

namespace {

struct State {
  std::filesystem::path res;
  Language language;
  std::unique_ptr<QApplication> app;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

Toolkit::Toolkit(int& argc, char** argv) {
  state().app = std::make_unique<QApplication>(argc, argv);
  // Closing the last window does not end run_message_loop; only quit() does.
  QApplication::setQuitOnLastWindowClosed(false);
  install_accessibility();
}

Toolkit::~Toolkit() { state().app.reset(); }

void Toolkit::set_resource_path(const std::filesystem::path& res) {
  state().res = res;
  // Skins and the theme name their images as res:skins/...
  QDir::setSearchPaths("res", {QString::fromStdString(res.string())});
  QFile qss(QString::fromStdString((res / "skins" / "tarn.qss").string()));
  // The style sheet is applied only when tarn.qss opens and an application exists; called before
  // the constructor, the path is still stored but the theme is not applied.
  if (qss.open(QIODevice::ReadOnly) && state().app) state().app->setStyleSheet(QString::fromUtf8(qss.readAll()));
}

const std::filesystem::path& Toolkit::resource_path() { return state().res; }

bool Toolkit::load_language(const std::string& file) {
  std::string error;
  // The language file is read relative to the resource folder, so set_resource_path must come
  // first; on failure the reason goes to stderr.
  if (state().language.load(state().res / file, &error)) return true;
  std::fprintf(stderr, "tarn-mouse: %s\n", error.c_str());
  return false;
}

const Language& Toolkit::language() { return state().language; }
std::u16string Toolkit::text(std::string_view key) { return state().language.text(key); }

int Toolkit::run_message_loop() { return QApplication::exec(); }
void Toolkit::quit() { QApplication::quit(); }
void Toolkit::process_events() {
  // Posted events, such as messages from post_message, are delivered before the pending
  // window-system events are handled, all within this call and without waiting.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// ---- tray icon ---------------------------------------------------------------------------------

struct TrayIcon::Impl {
  std::unique_ptr<QSystemTrayIcon> icon;
};

TrayIcon::TrayIcon() : impl_(std::make_unique<Impl>()) {}
TrayIcon::~TrayIcon() = default;

bool TrayIcon::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool TrayIcon::create(Window& owner, const std::string& icon_file, std::u16string_view tooltip) {
  impl_->icon = std::make_unique<QSystemTrayIcon>(QIcon(QString::fromStdString(icon_file)));
  impl_->icon->setToolTip(qstr(tooltip));
  // The owner is captured by reference, so it must outlive the icon. A click or double click posts
  // a left-button-up and a context request posts a right-button-up. Any other reason, such as a
  // middle click, posts nothing.
  QObject::connect(impl_->icon.get(), &QSystemTrayIcon::activated, impl_->icon.get(),
                   [&owner](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                       owner.post_message(msg::kTrayIcon, 0, msg::kLeftButtonUp);
                     else if (reason == QSystemTrayIcon::Context)
                       owner.post_message(msg::kTrayIcon, 0, msg::kRightButtonUp);
                   });
  return true;
}

void TrayIcon::show() {
  if (impl_->icon) impl_->icon->show();
}
void TrayIcon::hide() {
  if (impl_->icon) impl_->icon->hide();
}
bool TrayIcon::visible() const { return impl_->icon && impl_->icon->isVisible(); }

// ---- file dialogs and external links -----------------------------------------------------------

namespace {
std::vector<std::optional<std::filesystem::path>>& file_answers() {
  static std::vector<std::optional<std::filesystem::path>> a;
  return a;
}
std::vector<FileDialogRequest>& file_log() {
  static std::vector<FileDialogRequest> l;
  return l;
}
bool& capture_links() {
  static bool c = false;
  return c;
}
std::vector<std::string>& link_log() {
  static std::vector<std::string> l;
  return l;
}
}  // namespace

namespace seam {
// Answers queue up; each later run_file_dialog takes the oldest one.
void answer_file_dialog(std::optional<std::filesystem::path> path) { file_answers().push_back(std::move(path)); }
std::vector<FileDialogRequest> take_file_dialog_log() {
  // A moved-from vector is valid but unspecified, so it is cleared so the next log starts empty.
  auto out = std::move(file_log());
  file_log().clear();
  return out;
}
void capture_external(bool capture) { capture_links() = capture; }
std::vector<std::string> take_external_log() {
  auto out = std::move(link_log());
  link_log().clear();
  return out;
}
}  // namespace seam

namespace {
// The folder of the file chosen last, in any file dialog of this run.
std::filesystem::path& last_folder() {
  static std::filesystem::path f;
  return f;
}
}  // namespace

std::optional<std::filesystem::path> run_file_dialog(Window* owner, const FileDialogRequest& given) {
  // A dialog opens where the user was last, while that folder is still there.
  FileDialogRequest request = given;
  std::error_code ec;
  // For example, after /a/b.pbin was chosen, the next dialog opens in /a, whatever folder the
  // caller asked for; if /a is gone, the caller's folder stands. The error_code keeps is_directory
  // from throwing.
  if (!last_folder().empty() && std::filesystem::is_directory(last_folder(), ec)) request.folder = last_folder();
  auto remember = [](const std::optional<std::filesystem::path>& chosen) {
    // A cancel or a bare file name with no folder leaves the last folder unchanged.
    if (chosen && chosen->has_parent_path()) last_folder() = chosen->parent_path();
    return chosen;
  };
  // A test answer is logged with the request, already carrying the last-folder override, and is
  // returned without building a dialog.
  if (!file_answers().empty()) {
    file_log().push_back(request);
    auto answer = file_answers().front();
    file_answers().erase(file_answers().begin());
    return remember(answer);
  }
  QStringList filters;
  for (const auto& f : request.filters) {
    QString patterns = QString::fromStdString(f.patterns);
    // "*.pbin;*.PBIN" named "Profile Data" becomes the Qt filter "Profile Data (*.pbin *.PBIN)";
    // filters are then joined with ";;".
    patterns.replace(';', ' ');
    filters << QString("%1 (%2)").arg(QString::fromStdString(f.name), patterns);
  }
  QWidget* parent = owner ? owner->impl().root.data() : nullptr;
  const QString folder = QString::fromStdString(request.folder.string());
  QString chosen;
  QFileDialog dialog(parent, QString(), folder, filters.join(";;"));
  // The theme styles it by this name (the desktop's own dialog, where there is one, has its own look).
  dialog.setObjectName("file_dialog");
  if (request.save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QString::fromStdString(request.default_suffix));
    // Save dialogs ask before overwriting an existing file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  } else {
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  // Rejection or an empty selection leaves chosen empty, which is reported as a cancel.
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) chosen = dialog.selectedFiles().first();
  if (chosen.isEmpty()) return std::nullopt;
  return remember(std::filesystem::path(chosen.toStdString()));
}

ScreenPoint cursor_position() {
  const QPoint p = QCursor::pos();
  return {p.x(), p.y()};
}

int screen_height() {
  const QScreen* s = QGuiApplication::primaryScreen();
  // 0 when there is no primary screen.
  return s ? s->geometry().height() : 0;
}

bool open_external(const std::string& url_or_path) {
  // While captured, the request is only logged and reported as opened.
  if (capture_links()) {
    link_log().push_back(url_or_path);
    return true;
  }
  const QString s = QString::fromStdString(url_or_path);
  // Text without "://" is taken as a local path, e.g. "res/help.html" becomes a file URL.
  const QUrl url = s.contains("://") ? QUrl(s) : QUrl::fromLocalFile(s);
  return QDesktopServices::openUrl(url);
}

}  // namespace tarn::ui
