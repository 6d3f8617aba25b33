#include "platform/evdev_input_hook.hpp"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include "platform/wayland_keymap.hpp"
#include "platform/xkb_layout.hpp"
#include "ui/notify.hpp"
#include "ui/window.hpp"

namespace tarn {

namespace {

// Windows mouse messages and the side-button numbers the hook posts.
constexpr int kLeftDown = 513, kLeftUp = 514, kRightDown = 516, kRightUp = 517, kMiddleDown = 519, kMiddleUp = 520,
              kWheel = 522, kSideDown = 523, kSideUp = 524;
// A wheel spun hard reports many notches at once; a handful of messages says as much.
constexpr int kMostNotches = 8;

}  // namespace

void EvdevTranslator::feed(const input_event& e, const KeycodeTableLookup::Table& keys, std::vector<HookMessage>& out) {
  if (e.type == EV_SYN) {
    if (e.code == SYN_DROPPED)
      dropping_ = true;
    else if (e.code == SYN_REPORT)
      dropping_ = false;
    return;
  }
  if (dropping_) return;
  if (e.type == EV_REL && e.code == REL_WHEEL && e.value != 0) {
    const int notches = std::min(std::abs(e.value), kMostNotches);
    for (int i = 0; i < notches; ++i) out.push_back({ui::msg::kHookMouse, kWheel, 0});
    return;
  }
  if (e.type != EV_KEY || e.value == 2) return;  // 2: the kernel's key repeat
  const bool down = e.value != 0;
  auto mouse = [&](int down_message, int up_message, std::intptr_t side = 0) {
    out.push_back({ui::msg::kHookMouse, static_cast<std::uintptr_t>(down ? down_message : up_message), side});
  };
  switch (e.code) {
    case BTN_LEFT:
      return mouse(kLeftDown, kLeftUp);
    case BTN_RIGHT:
      return mouse(kRightDown, kRightUp);
    case BTN_MIDDLE:
      return mouse(kMiddleDown, kMiddleUp);
    // The back and forward buttons: mice call them side and extra, some back and forward.
    case BTN_SIDE:
    case BTN_BACK:
      return mouse(kSideDown, kSideUp, 1);
    case BTN_EXTRA:
    case BTN_FORWARD:
      return mouse(kSideDown, kSideUp, 2);
    default:
      break;
  }
  // Further buttons, joystick and touch tool codes have no message; keys beyond X's keycodes
  // have no virtual key, as on X11.
  if (e.code >= BTN_MISC && e.code < KEY_OK) return;
  const std::uint32_t keycode = e.code + 8u;
  const std::uint32_t vk = keycode < keys.size() ? keys[keycode] : 0;
  out.push_back({ui::msg::kHookKeyboard, vk, down ? 0 : 1});
}

// ---- the reader --------------------------------------------------------------------------------

namespace {

struct Device {
  int fd = -1;
  std::string path;  // empty for a stream
  std::string name;
  EvdevTranslator translator;
  std::vector<char> partial;  // the start of a record a stream cut in two
  bool gone = false;
};

enum class Opened { device, not_wanted, denied, failed };

// Opens a node when it is a keyboard or a mouse we may read.
Opened open_device(const std::filesystem::path& path, Device& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EACCES || errno == EPERM ? Opened::denied : Opened::failed;
  libevdev* dev = nullptr;
  if (libevdev_new_from_fd(fd, &dev) < 0) {
    ::close(fd);
    return Opened::not_wanted;
  }
  // Keyboards and pointers; power buttons, lid switches, speakers and the like are not input a
  // user records.
  const bool wanted = libevdev_has_event_code(dev, EV_KEY, KEY_A) || libevdev_has_event_code(dev, EV_KEY, KEY_SPACE) ||
                      libevdev_has_event_code(dev, EV_KEY, BTN_LEFT);
  const char* name = libevdev_get_name(dev);
  out.name = name ? name : path.filename().string();
  libevdev_free(dev);
  if (!wanted) {
    ::close(fd);
    return Opened::not_wanted;
  }
  out.fd = fd;
  out.path = path.string();
  return Opened::device;
}

bool is_event_node(std::string_view name) { return name.rfind("event", 0) == 0; }

}  // namespace

struct EvdevReader::Impl {
  Deliver deliver;
  std::filesystem::path folder;
  int wake[2] = {-1, -1};
  int watch = -1;  // inotify on the folder
  std::unique_ptr<WaylandKeymap> compositor;
  std::thread thread;

  std::mutex mutex;  // everything below; the thread reads devices holding it
  std::list<Device> devices;
  bool active = false;
  bool stop = false;
  KeycodeTableLookup::Table table{};
  KeycodeTableLookup layout;

  ~Impl() {
    if (thread.joinable()) {
      {
        std::lock_guard lock(mutex);
        stop = true;
      }
      wake_up();
      thread.join();
    }
    for (Device& d : devices) ::close(d.fd);
    if (watch >= 0) ::close(watch);
    for (int fd : wake)
      if (fd >= 0) ::close(fd);
  }

  void wake_up() const {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(wake[1], &c, 1);
  }

  void set_table(const KeycodeTableLookup::Table& t) {
    table = t;
    layout.set(t);
  }

  // Reads what a device has; its messages are delivered when `report`, else thrown away.
  void read_device(Device& d, bool report) {
    char buffer[64 * sizeof(input_event)];
    std::vector<HookMessage> out;
    for (;;) {
      const ssize_t n = ::read(d.fd, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN) d.gone = true;  // ENODEV: unplugged
        break;
      }
      if (n == 0) {
        d.gone = true;  // a stream's writer closed it
        break;
      }
      d.partial.insert(d.partial.end(), buffer, buffer + n);
      const std::size_t whole = d.partial.size() / sizeof(input_event);
      for (std::size_t i = 0; i < whole; ++i) {
        input_event e;
        std::memcpy(&e, d.partial.data() + i * sizeof e, sizeof e);
        if (report) d.translator.feed(e, table, out);
      }
      d.partial.erase(d.partial.begin(), d.partial.begin() + static_cast<std::ptrdiff_t>(whole * sizeof(input_event)));
      for (const HookMessage& m : out) deliver(m);
      out.clear();
    }
  }

  void add_node(const std::string& name) {
    const auto path = folder / name;
    for (const Device& d : devices)
      if (d.path == path.string()) return;
    Device d;
    if (open_device(path, d) != Opened::device) return;
    std::fprintf(stderr, "tarn-mouse: input hook reads %s (%s)\n", d.name.c_str(), d.path.c_str());
    // A device that comes while a recording runs starts from now.
    if (active) read_device(d, false);
    devices.push_back(std::move(d));
  }

  void follow_folder() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(watch, buffer, sizeof buffer);
      if (n <= 0) return;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        // A node is made first and given its group and access a moment later.
        if (e->len > 0 && is_event_node(e->name) && (e->mask & (IN_CREATE | IN_ATTRIB))) add_node(e->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }

  void run() {
    std::vector<pollfd> fds;
    std::vector<Device*> polled;
    for (;;) {
      fds.clear();
      polled.clear();
      {
        std::lock_guard lock(mutex);
        if (stop) return;
        devices.remove_if([](const Device& d) {
          if (d.gone) ::close(d.fd);
          return d.gone;
        });
        fds.push_back({wake[0], POLLIN, 0});
        if (watch >= 0) fds.push_back({watch, POLLIN, 0});
        if (compositor) {
          compositor->flush();
          fds.push_back({compositor->fd(), POLLIN, 0});
        }
        if (active)
          for (Device& d : devices) {
            fds.push_back({d.fd, POLLIN, 0});
            polled.push_back(&d);
          }
      }
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      std::lock_guard lock(mutex);
      if (stop) return;
      std::size_t i = 0;
      if (fds[i++].revents & POLLIN) {
        char drain[64];
        [[maybe_unused]] const auto n = ::read(wake[0], drain, sizeof drain);
      }
      if (watch >= 0 && (fds[i++].revents & POLLIN)) follow_folder();
      if (compositor) {
        const short revents = fds[i++].revents;
        std::optional<std::string> changed;
        if ((revents & (POLLIN | POLLHUP | POLLERR)) && !compositor->dispatch(&changed)) {
          compositor.reset();  // keeps the last keymap
        } else if (changed) {
          if (auto t = virtual_keys_of_keymap(*changed)) set_table(*t);
        }
      }
      // Devices polled were read only while the reader stayed active.
      if (!active) continue;
      for (std::size_t k = 0; k < polled.size(); ++k) {
        const short revents = fds[i + k].revents;
        if (revents & POLLIN)
          read_device(*polled[k], true);
        else if (revents & (POLLHUP | POLLERR | POLLNVAL))
          polled[k]->gone = true;
      }
    }
  }
};

std::unique_ptr<EvdevReader> EvdevReader::open(Options options, Deliver deliver, std::string* why, HookAdvice* advice) {
  auto impl = std::make_unique<Impl>();
  impl->deliver = std::move(deliver);
  impl->folder = options.folder;
  for (int fd : options.streams) {
    Device d;
    d.fd = fd;
    d.name = "stream " + std::to_string(fd);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    impl->devices.push_back(std::move(d));
  }
  int denied = 0, nodes = 0;
  if (!options.folder.empty()) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(options.folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (!is_event_node(name)) continue;
      ++nodes;
      Device d;
      const Opened r = open_device(entry.path(), d);
      if (r == Opened::denied) ++denied;
      if (r == Opened::device) impl->devices.push_back(std::move(d));
    }
    impl->watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl->watch >= 0 && ::inotify_add_watch(impl->watch, options.folder.c_str(), IN_CREATE | IN_ATTRIB) < 0) {
      ::close(impl->watch);
      impl->watch = -1;
    }
  }
  if (impl->devices.empty()) {
    if (why) {
      *why = denied > 0 ? "no keyboard or mouse in " + options.folder.string() + " may be read (" +
                              std::to_string(denied) + " refused; the input group reads them)"
             : nodes > 0 ? "no keyboard or mouse in " + options.folder.string()
                         : "no input devices in " + options.folder.string();
    }
    if (advice) *advice = denied > 0 ? HookAdvice::join_input_group : HookAdvice::none;
    return nullptr;
  }
  if (options.layout) {
    impl->set_table(*options.layout);
  } else {
    std::string no_compositor;
    impl->compositor = WaylandKeymap::connect(&no_compositor);
    std::optional<KeycodeTableLookup::Table> table;
    if (impl->compositor) table = virtual_keys_of_keymap(impl->compositor->keymap());
    if (!table) {
      std::fprintf(stderr, "tarn-mouse: evdev input hook: %s; keys follow the default XKB layout\n",
                   impl->compositor ? "the compositor's keymap does not compile" : no_compositor.c_str());
      table = virtual_keys_of_layout({});
    }
    if (table) impl->set_table(*table);
  }
  if (::pipe2(impl->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    if (why) *why = "cannot make a pipe";
    return nullptr;
  }
  Impl* raw = impl.get();
  raw->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<EvdevReader>(new EvdevReader(std::move(impl)));
}

EvdevReader::EvdevReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EvdevReader::~EvdevReader() = default;

void EvdevReader::set_active(bool on) {
  {
    std::lock_guard lock(impl_->mutex);
    if (on == impl_->active) return;
    if (on)
      for (Device& d : impl_->devices) impl_->read_device(d, false);
    impl_->active = on;
  }
  impl_->wake_up();
}

const ScanCodeLookup& EvdevReader::scan_codes() const { return impl_->layout; }

std::vector<std::string> EvdevReader::devices() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<std::string> names;
  for (const Device& d : impl_->devices)
    if (!d.gone) names.push_back(d.name);
  return names;
}

// ---- the hook ----------------------------------------------------------------------------------

struct EvdevInputHook::Halves {
  struct Half {
    ui::Window* target = nullptr;
    bool enabled = false;
  };
  std::mutex mutex;
  Half keys, mouse;

  void deliver(const HookMessage& m) {
    std::lock_guard lock(mutex);
    const Half& h = m.message == ui::msg::kHookKeyboard ? keys : mouse;
    if (h.target && h.enabled) h.target->post_message(m.message, m.wparam, m.lparam);
  }
  // Sets a half; whether any half is installed.
  bool change(Half Halves::*half, ui::Window* target, bool set_target, std::optional<bool> enabled) {
    std::lock_guard lock(mutex);
    Half& h = this->*half;
    if (set_target) h = {target, false};  // a half starts disabled whenever it is installed or removed
    if (enabled) h.enabled = *enabled;
    return keys.target || mouse.target;
  }
};

EvdevInputHook::EvdevInputHook() : halves_(std::make_unique<Halves>()) {}
EvdevInputHook::~EvdevInputHook() {
  // The reader's thread delivers into the halves: it goes first.
  reader_.reset();
}

std::unique_ptr<EvdevInputHook> EvdevInputHook::open(EvdevReader::Options options, std::string* why,
                                                     HookAdvice* advice) {
  std::unique_ptr<EvdevInputHook> hook(new EvdevInputHook());
  Halves* halves = hook->halves_.get();
  hook->reader_ = EvdevReader::open(
      std::move(options), [halves](const HookMessage& m) { halves->deliver(m); }, why, advice);
  if (!hook->reader_) return nullptr;
  return hook;
}

void EvdevInputHook::install_keyboard(ui::Window& target) {
  reader_->set_active(halves_->change(&Halves::keys, &target, true, {}));
}
void EvdevInputHook::remove_keyboard() { reader_->set_active(halves_->change(&Halves::keys, nullptr, true, {})); }
void EvdevInputHook::enable_keyboard(bool on) { halves_->change(&Halves::keys, nullptr, false, on); }
void EvdevInputHook::install_mouse(ui::Window& target) {
  reader_->set_active(halves_->change(&Halves::mouse, &target, true, {}));
}
void EvdevInputHook::remove_mouse() { reader_->set_active(halves_->change(&Halves::mouse, nullptr, true, {})); }
void EvdevInputHook::enable_mouse(bool on) { halves_->change(&Halves::mouse, nullptr, false, on); }
const ScanCodeLookup& EvdevInputHook::scan_codes() const { return reader_->scan_codes(); }
std::vector<std::string> EvdevInputHook::devices() const { return reader_->devices(); }

}  // namespace tarn
