#pragma once
// Only one configurator runs per user: a lock file plus a local socket named after the main
// window's class, both in the user's runtime folder (nobody else can put a socket there, and
// nothing of an old session's survives a log-out). A second start asks the first to show itself
// and then ends.

#include <functional>
#include <memory>
#include <string>

namespace tarn {

class SingleInstance {
 public:
  enum class Start {
    first,        // this is the only instance; it now listens for later starts
    woke_other,   // another instance runs and has been asked to show itself
    other_silent  // another instance holds the lock but did not answer (see message())
  };

  // `name` is the main window's class; TARN_MOUSE_INSTANCE, when set, is appended so that tests
  // can run instances side by side. `folder` replaces the runtime folder (tests).
  explicit SingleInstance(const std::string& name, const std::string& folder = {});
  ~SingleInstance();

  Start acquire();
  // Why the last acquire could not reach the other instance, or could not listen (empty: fine).
  const std::string& message() const;
  std::string lock_file() const;
  std::string socket_file() const;
  // Called on the UI thread whenever a later start asks this instance to show itself.
  void on_show_request(std::function<void()> callback);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarn
