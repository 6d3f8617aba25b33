#pragma once
// The keymap a Wayland compositor types with, as it hands it to every client: a connection of
// our own to the compositor with a keyboard of its first seat, which never takes the focus and so
// gets the keymap (and each later change of it) and nothing else.

#include <memory>
#include <optional>
#include <string>

namespace tarn {

class WaylandKeymap {
 public:
  // Connects to $WAYLAND_DISPLAY and waits for the keymap; nothing, and the reason, when there is
  // no compositor, no keyboard or no XKB keymap.
  static std::unique_ptr<WaylandKeymap> connect(std::string* why = nullptr);
  ~WaylandKeymap();

  const std::string& keymap() const;
  // For a poll loop: the connection's file descriptor, to be flushed before polling...
  int fd() const;
  void flush();
  // ...and read when readable. The new keymap when one came; false once the compositor is gone.
  bool dispatch(std::optional<std::string>* changed);

  struct Impl;

 private:
  explicit WaylandKeymap(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarn
