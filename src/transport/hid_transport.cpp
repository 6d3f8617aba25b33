#include "transport/hid_transport.hpp"

#include <hidapi/hidapi.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tarn {

std::optional<DeviceMessage> input_report_to_message(const std::uint8_t* report, std::size_t length) {
  if (length < 2) return std::nullopt;
  const std::uint8_t event_class = report[0];
  if (event_class != 0x05 && event_class != 0x07 && event_class != 0x08) return std::nullopt;
  return DeviceMessage{kMsgDeviceEvent, static_cast<std::uint32_t>(event_class) << 8, report[1]};
}

std::optional<HidInterfaceInfo> choose_interface(const std::vector<HidInterfaceInfo>& interfaces) {
  if (interfaces.empty()) return std::nullopt;
  for (const auto& i : interfaces)
    if (i.usage_page >= 0xFF00) return i;
  return *std::max_element(interfaces.begin(), interfaces.end(),
                           [](const auto& a, const auto& b) { return a.interface_number < b.interface_number; });
}

std::vector<unsigned char> frame_report(const std::uint8_t* bytes, std::size_t length) {
  std::vector<unsigned char> buf(length + 1, 0);
  if (length) std::memcpy(buf.data() + 1, bytes, length);
  return buf;
}

bool HidNodes::seed(std::vector<std::string> nodes) {
  nodes_.clear();
  for (auto& n : nodes)
    if (!n.empty() && std::find(nodes_.begin(), nodes_.end(), n) == nodes_.end()) nodes_.push_back(std::move(n));
  return present();
}

bool HidNodes::add(const std::string& node) {
  if (node.empty() || std::find(nodes_.begin(), nodes_.end(), node) != nodes_.end()) return false;
  nodes_.push_back(node);
  return nodes_.size() == 1;
}

bool HidNodes::remove(const std::string& node) {
  const auto it = std::find(nodes_.begin(), nodes_.end(), node);
  if (it == nodes_.end()) return false;
  nodes_.erase(it);
  return nodes_.empty();
}

// ---- the real libraries -------------------------------------------------------------------------

namespace {

class RealHidApi final : public HidApi {
 public:
  RealHidApi() { hid_init(); }
  ~RealHidApi() override { hid_exit(); }
  std::vector<HidInterfaceInfo> enumerate(std::uint32_t vid, std::uint32_t pid) override {
    std::vector<HidInterfaceInfo> found;
    hid_device_info* list = hid_enumerate(static_cast<unsigned short>(vid), static_cast<unsigned short>(pid));
    for (auto* d = list; d; d = d->next) found.push_back({d->path ? d->path : "", d->interface_number, d->usage_page});
    hid_free_enumeration(list);
    return found;
  }
  Handle open_path(const std::string& path) override { return reinterpret_cast<Handle>(hid_open_path(path.c_str())); }
  void close(Handle d) override { hid_close(dev(d)); }
  int send_feature_report(Handle d, const unsigned char* data, std::size_t n) override {
    return hid_send_feature_report(dev(d), data, n);
  }
  int get_feature_report(Handle d, unsigned char* data, std::size_t n) override {
    return hid_get_feature_report(dev(d), data, n);
  }
  int write(Handle d, const unsigned char* data, std::size_t n) override { return hid_write(dev(d), data, n); }
  int read_timeout(Handle d, unsigned char* data, std::size_t n, int ms) override {
    return hid_read_timeout(dev(d), data, n, ms);
  }
  std::string error(Handle d) override {
    const wchar_t* e = hid_error(dev(d));
    std::string out;
    for (; e && *e; ++e) out += *e < 0x80 ? static_cast<char>(*e) : '?';
    return out;
  }

 private:
  static hid_device* dev(Handle d) { return reinterpret_cast<hid_device*>(d); }
};

// Whether a hidraw device belongs to our mouse (its USB parent carries the IDs).
bool is_our_mouse(udev_device* dev, std::uint32_t vid, std::uint32_t pid) {
  udev_device* usb = udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device");
  if (!usb) return false;
  const char* v = udev_device_get_sysattr_value(usb, "idVendor");
  const char* p = udev_device_get_sysattr_value(usb, "idProduct");
  return v && p && std::strtoul(v, nullptr, 16) == vid && std::strtoul(p, nullptr, 16) == pid;
}

class RealUdevSource final : public UdevSource {
 public:
  RealUdevSource() : udev_(udev_new()) {
    monitor_ = udev_ ? udev_monitor_new_from_netlink(udev_, "udev") : nullptr;
    if (monitor_) {
      udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr);
      udev_monitor_enable_receiving(monitor_);
    }
  }
  ~RealUdevSource() override {
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
  }
  std::vector<std::string> scan(std::uint32_t vid, std::uint32_t pid) override {
    std::vector<std::string> ours;
    if (!udev_) return ours;
    udev_enumerate* e = udev_enumerate_new(udev_);
    udev_enumerate_add_match_subsystem(e, "hidraw");
    udev_enumerate_scan_devices(e);
    for (udev_list_entry* entry = udev_enumerate_get_list_entry(e); entry; entry = udev_list_entry_get_next(entry)) {
      udev_device* dev = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
      if (!dev) continue;
      if (is_our_mouse(dev, vid, pid) && udev_device_get_devnode(dev)) ours.emplace_back(udev_device_get_devnode(dev));
      udev_device_unref(dev);
    }
    udev_enumerate_unref(e);
    return ours;
  }
  int fd() override { return monitor_ ? udev_monitor_get_fd(monitor_) : -1; }
  std::optional<Event> receive(std::uint32_t vid, std::uint32_t pid) override {
    udev_device* dev = monitor_ ? udev_monitor_receive_device(monitor_) : nullptr;
    if (!dev) return std::nullopt;
    Event e;
    e.action = udev_device_get_action(dev) ? udev_device_get_action(dev) : "";
    e.node = udev_device_get_devnode(dev) ? udev_device_get_devnode(dev) : "";
    e.ours = e.action == "add" && is_our_mouse(dev, vid, pid);
    udev_device_unref(dev);
    return e;
  }

 private:
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
};

}  // namespace

std::unique_ptr<HidApi> make_hidapi() { return std::make_unique<RealHidApi>(); }
std::unique_ptr<UdevSource> make_udev_source() { return std::make_unique<RealUdevSource>(); }

// ---- the backend --------------------------------------------------------------------------------

HidTransport::HidTransport() : HidTransport(make_hidapi(), make_udev_source) {}

HidTransport::HidTransport(std::unique_ptr<HidApi> api, std::function<std::unique_ptr<UdevSource>()> udev)
    : api_(std::move(api)), make_udev_(std::move(udev)) {}

HidTransport::~HidTransport() {
  close_monitor();
  close_device();
}

void HidTransport::note_error(std::string error) {
  std::lock_guard lock(error_mutex_);
  last_error_ = std::move(error);
}

std::string HidTransport::last_error() const {
  std::lock_guard lock(error_mutex_);
  return last_error_;
}

void HidTransport::set_vid_pid(std::uint32_t vid, std::uint32_t pid) {
  vid_ = vid;
  pid_ = pid;
}

bool HidTransport::open_device() {
  std::lock_guard lock(device_mutex_);
  if (device_) return true;
  const auto chosen = choose_interface(api_->enumerate(vid_, pid_));
  if (!chosen) {
    note_error("no mouse found");
    return false;
  }
  device_ = api_->open_path(chosen->path);
  if (!device_) note_error(chosen->path + " cannot be opened");
  return device_ != 0;
}

void HidTransport::close_device() {
  std::lock_guard lock(device_mutex_);
  if (device_) api_->close(device_);
  device_ = 0;
}

bool HidTransport::open_feature_device() { return open_device(); }
void HidTransport::close_feature_device() { close_device(); }
bool HidTransport::open_report_device() { return open_device(); }
void HidTransport::close_report_device() { close_device(); }

bool HidTransport::set_feature(const std::uint8_t* report, std::size_t length) {
  std::lock_guard lock(device_mutex_);
  if (!device_) {
    note_error("not open");
    return false;
  }
  const auto buf = frame_report(report, length);
  if (api_->send_feature_report(device_, buf.data(), buf.size()) >= 0) return true;
  note_error(api_->error(device_));
  return false;
}

bool HidTransport::get_feature(std::uint8_t* buffer, std::size_t length) {
  std::lock_guard lock(device_mutex_);
  if (!device_) {
    note_error("not open");
    return false;
  }
  auto buf = frame_report(buffer, length);
  const int got = api_->get_feature_report(device_, buf.data(), buf.size());
  if (got <= 1) {
    note_error(got < 0 ? api_->error(device_) : "an empty reply");
    return false;
  }
  std::memcpy(buffer, buf.data() + 1, std::min<std::size_t>(length, static_cast<std::size_t>(got - 1)));
  return true;
}

bool HidTransport::write(const std::uint8_t* chunk, std::size_t length) {
  std::lock_guard lock(device_mutex_);
  if (!device_) {
    note_error("not open");
    return false;
  }
  const auto buf = frame_report(chunk, length);
  if (api_->write(device_, buf.data(), buf.size()) >= 0) return true;
  note_error(api_->error(device_));
  return false;
}

int HidTransport::read(std::uint8_t* buffer, std::size_t length, int timeout_ms) {
  std::lock_guard lock(device_mutex_);
  if (!device_) return -1;
  return api_->read_timeout(device_, buffer, length, timeout_ms);
}

void HidTransport::open_monitor(DeviceMessageSink sink) {
  if (monitoring_.exchange(true)) return;
  sink_ = std::move(sink);
  if (::pipe(wake_fd_) != 0) wake_fd_[0] = wake_fd_[1] = -1;
  monitor_ = std::thread([this] { monitor_loop(); });
}

void HidTransport::close_monitor() {
  if (!monitoring_.exchange(false)) return;
  if (wake_fd_[1] >= 0) {
    const char c = 0;
    [[maybe_unused]] auto n = ::write(wake_fd_[1], &c, 1);
  }
  if (monitor_.joinable()) monitor_.join();
  for (int& fd : wake_fd_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void HidTransport::monitor_loop() {
  const std::unique_ptr<UdevSource> udev = make_udev_ ? make_udev_() : nullptr;
  HidNodes nodes;
  if (udev) nodes.seed(udev->scan(vid_, pid_));
  while (monitoring_.load()) {
    pollfd fds[2] = {{udev ? udev->fd() : -1, POLLIN, 0}, {wake_fd_[0], POLLIN, 0}};
    const int ready = ::poll(fds, 2, 50);
    if (ready > 0 && (fds[0].revents & POLLIN) && udev) {
      if (const auto e = udev->receive(vid_, pid_)) {
        if (e->action == "add" && e->ours && nodes.add(e->node) && sink_) sink_({kMsgConnectionEvent, 1, 0});
        if (e->action == "remove" && nodes.remove(e->node) && sink_) sink_({kMsgConnectionEvent, 0, 0});
      }
    }
    if (fds[1].revents & POLLIN) break;
    // Input events: the mouse's own button changes.
    std::uint8_t report[64];
    int got = 0;
    {
      std::lock_guard lock(device_mutex_);
      if (device_) got = api_->read_timeout(device_, report, sizeof report, 0);
    }
    if (got > 0 && sink_)
      if (const auto m = input_report_to_message(report, static_cast<std::size_t>(got))) sink_(*m);
  }
}

}  // namespace tarn
