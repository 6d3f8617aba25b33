/*
 * Exercises a single-instance guard that keeps a lock file and a local socket in a given runtime
 * folder. The first acquire takes the lock and listens. A later acquire, run on another thread,
 * reaches it through the socket and reports woke_other, while the first runs its show-request
 * callback as its event loop is pumped. When the lock is held but nothing listens, acquire reports
 * other_silent and its message names the socket.
 */
#include "platform/single_instance.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLockFile>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "support/temp_dir.hpp"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using Start = SingleInstance::Start;

// QCoreApplication keeps argc and argv, so they are static. The static app is built on the first
// call and shared by every later test.
void ensure_application() {
  static int argc = 1;
  static char name[] = "tarn_platform_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// The first instance answers the socket only while its events are processed, so waiting needs this
// loop of 20 ms pumps. It gives up after 15 seconds and returns false.
bool pump_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A later start, as another process makes it (on its own thread, so that this one can answer).
std::future<Start> second_start(const fs::path& folder) {
  // launch::async forces a thread of its own, which leaves this thread free to pump events.
  return std::async(std::launch::async, [folder] {
    SingleInstance later("Tarn Mouse Driver", folder.string());
    return later.acquire();
  });
}

TEST(SingleInstance, ASecondStartWakesTheFirstThroughTheRuntimeFolder) {
  ensure_application();
  test::TempDir runtime;
  SingleInstance first("Tarn Mouse Driver", runtime.path().string());
  // What an old session left at the socket's name does not stand in the way.
  std::ofstream(first.socket_file()) << "stale";
  ASSERT_EQ(first.acquire(), Start::first) << first.message();
  EXPECT_EQ(fs::path(first.lock_file()).parent_path(), runtime.path());
  EXPECT_EQ(fs::path(first.socket_file()).parent_path(), runtime.path());
  // acquire has replaced the stale file with a listening socket.
  EXPECT_TRUE(fs::is_socket(first.socket_file()));

  int shown = 0;
  first.on_show_request([&] { ++shown; });
  auto later = second_start(runtime.path());
  // wait_for with zero only polls the future, so the pump keeps running between checks.
  ASSERT_TRUE(pump_until([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(later.get(), Start::woke_other);
  EXPECT_EQ(shown, 1);
}

TEST(SingleInstance, AnInstanceThatDoesNotAnswerIsNamed) {
  ensure_application();
  test::TempDir runtime;
  SingleInstance probe("Tarn Mouse Driver", runtime.path().string());
  // The lock is held, but nobody listens at the socket.
  QLockFile holder(QString::fromStdString(probe.lock_file()));
  // tryLock(0) returns at once; the lock is held by this test, not by a SingleInstance.
  ASSERT_TRUE(holder.tryLock(0));
  EXPECT_EQ(probe.acquire(), Start::other_silent);
  EXPECT_NE(probe.message().find("does not answer"), std::string::npos) << probe.message();
  EXPECT_NE(probe.message().find(probe.socket_file()), std::string::npos) << probe.message();
}

}  // namespace
}  // namespace tarn
