/*
 * Reads the XKB keymap a Wayland compositor gives its clients. connect opens a separate compositor
 * connection, binds the first wl_seat the registry announces, takes that seat's keyboard and
 * copies each keymap the keyboard sends into a string. Impl's static callbacks receive the events
 * and share its state with the WaylandKeymap methods. The fresh flag marks a keymap that has not
 * been reported yet: connect clears it after the first one, and dispatch then hands over each
 * later change once.
 */
#include "platform/wayland_keymap.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace tarn {

struct WaylandKeymap::Impl {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  std::uint32_t seat_version = 0;
  wl_keyboard* keyboard = nullptr;
  std::string keymap;
  // Set by keymap_event when a keymap has been copied; cleared by whoever reports that keymap.
  bool fresh = false;

  // Tears down in reverse order of creation; a seat bound at a version that has
  // wl_keyboard.release sends that request, while an older one only destroys the client-side
  // proxy.
  ~Impl() {
    if (keyboard) {
      if (seat_version >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
        wl_keyboard_release(keyboard);
      else
        wl_keyboard_destroy(keyboard);
    }
    if (seat) wl_seat_destroy(seat);
    if (registry) wl_registry_destroy(registry);
    if (display) wl_display_disconnect(display);
  }

  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    auto* self = static_cast<Impl*>(data);
    // Only the first seat is bound; later seat globals are ignored.
    if (self->seat || std::strcmp(interface, wl_seat_interface.name) != 0) return;
    // The bound version is the lower of the compositor's and 5; the destructor reads it to choose
    // between release and destroy.
    self->seat_version = std::min<std::uint32_t>(version, 5);
    self->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, self->seat_version));
    wl_seat_add_listener(self->seat, &seat_listener, self);
  }
  static void global_remove(void*, wl_registry*, std::uint32_t) {}

  static void capabilities(void* data, wl_seat* seat, std::uint32_t caps) {
    auto* self = static_cast<Impl*>(data);
    // The keyboard is created once; a repeated capabilities event does not create a second one.
    if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) || self->keyboard) return;
    self->keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(self->keyboard, &keyboard_listener, self);
  }
  static void seat_name(void*, wl_seat*, const char*) {}

  // The fd is closed on every path, including a non-XKB format or a failed mmap; the text is
  // copied out so the string outlives the mapping.
  static void keymap_event(void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size) {
    auto* self = static_cast<Impl*>(data);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
      void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (map != MAP_FAILED) {
        self->keymap.assign(static_cast<const char*>(map), size);
        self->fresh = true;
        ::munmap(map, size);
      }
    }
    ::close(fd);
  }
  // A listener needs every slot filled; the keyboard never has focus, so these events carry
  // nothing of use here.
  static void enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
  static void leave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
  static void key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
  static void modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                        std::uint32_t) {}
  static void repeat_info(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

  static constexpr wl_registry_listener registry_listener{global, global_remove};
  static constexpr wl_seat_listener seat_listener{capabilities, seat_name};
  static constexpr wl_keyboard_listener keyboard_listener{keymap_event, enter, leave, key, modifiers, repeat_info};
};

std::unique_ptr<WaylandKeymap> WaylandKeymap::connect(std::string* why) {
  auto fail = [&](const char* reason) {
    if (why) *why = reason;
    return std::unique_ptr<WaylandKeymap>();
  };
  auto impl = std::make_unique<Impl>();
  impl->display = wl_display_connect(nullptr);
  if (!impl->display) return fail("no Wayland compositor");
  impl->registry = wl_display_get_registry(impl->display);
  wl_registry_add_listener(impl->registry, &Impl::registry_listener, impl.get());
  // Globals, then the seat's capabilities, then the keyboard's keymap: one round trip each.
  for (int i = 0; i < 3 && !impl->fresh; ++i)
    if (wl_display_roundtrip(impl->display) < 0) return fail("the Wayland compositor closed the connection");
  // Checked in the order the round trips build things, so the reason names the first step that
  // failed.
  if (!impl->seat) return fail("the Wayland compositor has no seat");
  if (!impl->keyboard) return fail("the Wayland seat has no keyboard");
  if (!impl->fresh) return fail("the Wayland compositor sent no XKB keymap");
  // The keymap read here is already available through keymap(), so the first dispatch must not
  // report it again.
  impl->fresh = false;
  return std::unique_ptr<WaylandKeymap>(new WaylandKeymap(std::move(impl)));
}

WaylandKeymap::WaylandKeymap(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WaylandKeymap::~WaylandKeymap() = default;

const std::string& WaylandKeymap::keymap() const { return impl_->keymap; }
// The caller polls this fd and calls dispatch once it is readable, because wl_display_dispatch
// blocks when nothing is queued.
int WaylandKeymap::fd() const { return wl_display_get_fd(impl_->display); }
void WaylandKeymap::flush() { wl_display_flush(impl_->display); }

// Leaves *changed untouched when no new keymap arrived; returns false once reading from the
// connection fails.
bool WaylandKeymap::dispatch(std::optional<std::string>* changed) {
  if (wl_display_dispatch(impl_->display) < 0) return false;
  if (impl_->fresh) {
    impl_->fresh = false;
    if (changed) *changed = impl_->keymap;
  }
  return true;
}

}  // namespace tarn
