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

HidTransport::HidTransport() { hid_init(); }

HidTransport::~HidTransport() {
  close_monitor();
  close_device();
  hid_exit();
}

void HidTransport::set_vid_pid(std::uint32_t vid, std::uint32_t pid) {
  vid_ = vid;
  pid_ = pid;
}

bool HidTransport::open_device() {
  std::lock_guard lock(device_mutex_);
  if (device_) return true;
  std::vector<HidInterfaceInfo> found;
  hid_device_info* list = hid_enumerate(static_cast<unsigned short>(vid_), static_cast<unsigned short>(pid_));
  for (auto* d = list; d; d = d->next) found.push_back({d->path ? d->path : "", d->interface_number, d->usage_page});
  hid_free_enumeration(list);
  const auto chosen = choose_interface(found);
  if (!chosen) return false;
  device_ = hid_open_path(chosen->path.c_str());
  return device_ != nullptr;
}

void HidTransport::close_device() {
  std::lock_guard lock(device_mutex_);
  if (device_) hid_close(device_);
  device_ = nullptr;
}

bool HidTransport::open_feature_device() { return open_device(); }
void HidTransport::close_feature_device() { close_device(); }
bool HidTransport::open_report_device() { return open_device(); }
void HidTransport::close_report_device() { close_device(); }

bool HidTransport::set_feature(const std::uint8_t* report, std::size_t length) {
  std::lock_guard lock(device_mutex_);
  if (!device_) return false;
  std::vector<unsigned char> buf(length + 1, 0);
  std::memcpy(buf.data() + 1, report, length);
  return hid_send_feature_report(device_, buf.data(), buf.size()) >= 0;
}

bool HidTransport::get_feature(std::uint8_t* buffer, std::size_t length) {
  std::lock_guard lock(device_mutex_);
  if (!device_) return false;
  std::vector<unsigned char> buf(length + 1, 0);
  std::memcpy(buf.data() + 1, buffer, length);
  const int got = hid_get_feature_report(device_, buf.data(), buf.size());
  if (got <= 1) return false;
  std::memcpy(buffer, buf.data() + 1, std::min<std::size_t>(length, static_cast<std::size_t>(got - 1)));
  return true;
}

bool HidTransport::write(const std::uint8_t* chunk, std::size_t length) {
  std::lock_guard lock(device_mutex_);
  if (!device_) return false;
  std::vector<unsigned char> buf(length + 1, 0);
  std::memcpy(buf.data() + 1, chunk, length);
  return hid_write(device_, buf.data(), buf.size()) >= 0;
}

int HidTransport::read(std::uint8_t* buffer, std::size_t length, int timeout_ms) {
  std::lock_guard lock(device_mutex_);
  if (!device_) return -1;
  return hid_read_timeout(device_, buffer, length, timeout_ms);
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

namespace {

// Whether a hidraw device belongs to our mouse (its USB parent carries the IDs).
bool is_our_mouse(udev_device* dev, std::uint32_t vid, std::uint32_t pid) {
  udev_device* usb = udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device");
  if (!usb) return false;
  const char* v = udev_device_get_sysattr_value(usb, "idVendor");
  const char* p = udev_device_get_sysattr_value(usb, "idProduct");
  return v && p && std::strtoul(v, nullptr, 16) == vid && std::strtoul(p, nullptr, 16) == pid;
}

}  // namespace

void HidTransport::monitor_loop() {
  udev* u = udev_new();
  udev_monitor* mon = u ? udev_monitor_new_from_netlink(u, "udev") : nullptr;
  if (mon) {
    udev_monitor_filter_add_match_subsystem_devtype(mon, "hidraw", nullptr);
    udev_monitor_enable_receiving(mon);
  }
  // A removed device has no parent left to ask, so remember which hidraw nodes are ours,
  // starting with those present now.
  std::vector<std::string> ours;
  if (u) {
    udev_enumerate* e = udev_enumerate_new(u);
    udev_enumerate_add_match_subsystem(e, "hidraw");
    udev_enumerate_scan_devices(e);
    for (udev_list_entry* entry = udev_enumerate_get_list_entry(e); entry; entry = udev_list_entry_get_next(entry)) {
      udev_device* dev = udev_device_new_from_syspath(u, udev_list_entry_get_name(entry));
      if (!dev) continue;
      if (is_our_mouse(dev, vid_, pid_) && udev_device_get_devnode(dev)) ours.emplace_back(udev_device_get_devnode(dev));
      udev_device_unref(dev);
    }
    udev_enumerate_unref(e);
  }
  while (monitoring_.load()) {
    pollfd fds[2] = {{mon ? udev_monitor_get_fd(mon) : -1, POLLIN, 0}, {wake_fd_[0], POLLIN, 0}};
    const int ready = ::poll(fds, 2, 50);
    if (ready > 0 && (fds[0].revents & POLLIN) && mon) {
      if (udev_device* dev = udev_monitor_receive_device(mon)) {
        const std::string action = udev_device_get_action(dev) ? udev_device_get_action(dev) : "";
        const std::string node = udev_device_get_devnode(dev) ? udev_device_get_devnode(dev) : "";
        // A node found by the first scan can also arrive as an "add" that raced it.
        if (action == "add" && is_our_mouse(dev, vid_, pid_) &&
            std::find(ours.begin(), ours.end(), node) == ours.end()) {
          const bool first = ours.empty();
          ours.push_back(node);
          if (first && sink_) sink_({kMsgConnectionEvent, 1, 0});
        } else if (action == "remove") {
          const auto it = std::find(ours.begin(), ours.end(), node);
          if (it != ours.end()) {
            ours.erase(it);
            if (ours.empty() && sink_) sink_({kMsgConnectionEvent, 0, 0});
          }
        }
        udev_device_unref(dev);
      }
    }
    if (fds[1].revents & POLLIN) break;
    // Input events: the mouse's own button changes.
    std::uint8_t report[64];
    int got = 0;
    {
      std::lock_guard lock(device_mutex_);
      if (device_) got = hid_read_timeout(device_, report, sizeof report, 0);
    }
    if (got > 0 && sink_)
      if (const auto m = input_report_to_message(report, static_cast<std::size_t>(got))) sink_(*m);
  }
  if (mon) udev_monitor_unref(mon);
  if (u) udev_unref(u);
}

}  // namespace tarn
