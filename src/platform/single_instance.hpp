#pragma once
// Only one configurator runs per user: a lock file plus a local socket named after the main
// window's class. A second start asks the first to show itself and then ends.

#include <functional>
#include <memory>
#include <string>

namespace tarn {

class SingleInstance {
 public:
  // `name` is the main window's class; TARN_MOUSE_INSTANCE, when set, is appended so that tests
  // can run instances side by side.
  explicit SingleInstance(const std::string& name);
  ~SingleInstance();

  // True for the first instance, which then listens for later starts. False when another
  // instance runs: it has been asked to show itself.
  bool acquire();
  // Called on the UI thread whenever a later start asks this instance to show itself.
  void on_show_request(std::function<void()> callback);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarn
