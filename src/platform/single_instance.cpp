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
  QString key;
  std::unique_ptr<QLockFile> lock;
  std::unique_ptr<QLocalServer> server;
  std::function<void()> on_show;
};

SingleInstance::SingleInstance(const std::string& name) : impl_(std::make_unique<Impl>()) {
  QString key = QString::fromStdString(name).toLower().replace(' ', '-');
  if (const char* suffix = std::getenv("TARN_MOUSE_INSTANCE"); suffix && *suffix) key += "-" + QString(suffix);
  impl_->key = key;
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  impl_->lock = std::make_unique<QLockFile>(dir + "/" + key + ".lock");
  impl_->lock->setStaleLockTime(0);  // a crashed instance's lock is found stale by its dead process
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire() {
  const bool locked = impl_->lock->tryLock(100);
  if (!locked && impl_->lock->error() != QLockFile::LockFailedError) {
    // The lock file cannot be made at all: better a second instance than none.
    std::fprintf(stderr, "tarn-mouse: cannot create the instance lock %s; starting anyway\n",
                 impl_->lock->fileName().toLocal8Bit().constData());
  } else if (!locked) {
    // Another instance holds the lock: ask it to show itself.
    QLocalSocket socket;
    socket.connectToServer(impl_->key);
    if (socket.waitForConnected(2000)) {
      socket.write("show\n");
      socket.waitForBytesWritten(2000);
      socket.waitForReadyRead(2000);
      socket.disconnectFromServer();
    }
    return false;
  }
  QLocalServer::removeServer(impl_->key);
  impl_->server = std::make_unique<QLocalServer>();
  impl_->server->setSocketOptions(QLocalServer::UserAccessOption);
  impl_->server->listen(impl_->key);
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
  return true;
}

void SingleInstance::on_show_request(std::function<void()> callback) { impl_->on_show = std::move(callback); }

}  // namespace tarn
