#include "platform/single_instance.hpp"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>

namespace tarn {

struct SingleInstance::Impl {
  QString lock_path;
  QString socket_path;
  std::unique_ptr<QLockFile> lock;
  std::unique_ptr<QLocalServer> server;
  std::function<void()> on_show;
  std::string message;
};

SingleInstance::SingleInstance(const std::string& name, const std::string& folder) : impl_(std::make_unique<Impl>()) {
  QString key = QString::fromStdString(name).toLower().replace(' ', '-');
  if (const char* suffix = std::getenv("TARN_MOUSE_INSTANCE"); suffix && *suffix) key += "-" + QString(suffix);
  // The runtime folder is the user's own (mode 0700); Qt makes one below the temporary folder
  // when the session has none.
  QString dir = QString::fromStdString(folder);
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  impl_->lock_path = dir + "/" + key + ".lock";
  impl_->socket_path = dir + "/" + key + ".socket";
  impl_->lock = std::make_unique<QLockFile>(impl_->lock_path);
  impl_->lock->setStaleLockTime(0);  // a crashed instance's lock is found stale by its dead process
}

SingleInstance::~SingleInstance() = default;

std::string SingleInstance::lock_file() const { return impl_->lock_path.toStdString(); }
std::string SingleInstance::socket_file() const { return impl_->socket_path.toStdString(); }
const std::string& SingleInstance::message() const { return impl_->message; }

SingleInstance::Start SingleInstance::acquire() {
  impl_->message.clear();
  const bool locked = impl_->lock->tryLock(100);
  if (!locked && impl_->lock->error() != QLockFile::LockFailedError) {
    // The lock file cannot be made at all: better a second instance than none.
    std::fprintf(stderr, "tarn-mouse: cannot create the instance lock %s; starting anyway\n",
                 impl_->lock_path.toLocal8Bit().constData());
  } else if (!locked) {
    // Another instance holds the lock: ask it to show itself.
    QLocalSocket socket;
    socket.connectToServer(impl_->socket_path);
    if (socket.waitForConnected(2000) && socket.write("show\n") > 0 && socket.waitForBytesWritten(2000) &&
        socket.waitForReadyRead(5000) && socket.readAll().startsWith("ok")) {
      socket.disconnectFromServer();
      return Start::woke_other;
    }
    qint64 pid = 0;
    QString host, app;
    impl_->lock->getLockInfo(&pid, &host, &app);
    impl_->message = "another tarn-mouse (process " + std::to_string(pid) + ") holds " +
                     impl_->lock_path.toStdString() + " but does not answer on " + impl_->socket_path.toStdString() +
                     ": " + socket.errorString().toStdString();
    return Start::other_silent;
  }
  // Whatever is left at the socket's path is an old session's: this instance holds the lock.
  QLocalServer::removeServer(impl_->socket_path);
  impl_->server = std::make_unique<QLocalServer>();
  impl_->server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!impl_->server->listen(impl_->socket_path)) {
    impl_->message = "later starts cannot reach this one: " + impl_->socket_path.toStdString() + ": " +
                     impl_->server->errorString().toStdString();
    std::fprintf(stderr, "tarn-mouse: %s\n", impl_->message.c_str());
  }
  QObject::connect(impl_->server.get(), &QLocalServer::newConnection, impl_->server.get(), [this] {
    while (QLocalSocket* c = impl_->server->nextPendingConnection()) {
      QObject::connect(c, &QLocalSocket::readyRead, c, [this, c] {
        if (c->readAll().startsWith("show") && impl_->on_show) impl_->on_show();
        c->write("ok\n");
        c->flush();
      });
      QObject::connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
    }
  });
  return Start::first;
}

void SingleInstance::on_show_request(std::function<void()> callback) { impl_->on_show = std::move(callback); }

}  // namespace tarn
