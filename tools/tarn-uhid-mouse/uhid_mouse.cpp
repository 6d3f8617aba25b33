/*
 * Presents a VirtualMouse to the kernel HID core as one uhid device per interface of a layout,
 * each on its own /dev/uhid descriptor indexed like interfaces_. start opens the descriptors and
 * registers on_message as a listener on the mouse, so plug and unplug messages create or destroy
 * the devices and device events go out as input reports. run, on its own thread, polls every
 * descriptor plus a stop descriptor and hands each readable one to serve, which passes feature and
 * output reports to the mouse and answers the kernel. Writes from both threads go through send,
 * which holds write_mutex_, and created_ keeps create and destroy from repeating.
 */
#include "uhid_mouse.hpp"

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "emulator/hid_layouts.hpp"

namespace tarn::emu {

std::vector<UhidInterface> uhid_layout(const std::string& name) {
  // vendor builds an interface with configuration set; its last three arguments are the feature,
  // output and input report IDs, 0 meaning the descriptor has none.
  auto vendor = [](std::string n, Bytes d, bool events, std::uint8_t f, std::uint8_t o, std::uint8_t e) {
    return UhidInterface{std::move(n), std::move(d), true, events, f, o, e};
  };
  if (name == "a") return {vendor("Tarn mouse", layout_a(), true, 0, 0, 0)};
  // Layout b numbers its reports: feature 5, output 6, input 7, each checked against the report ID
  // the kernel puts in front.
  if (name == "b") return {vendor("Tarn mouse", layout_b(), true, 5, 6, 7)};
  // Both interfaces of layout c take configuration reports, but only the first sends input reports
  // and only the second numbers its output report, as ID 2.
  if (name == "c")
    return {vendor("Tarn mouse", layout_c_feature(), true, 0, 0, 0),
            vendor("Tarn mouse packets", layout_c_output(), false, 0, 2, 0)};
  // In layout d the keyboard comes first, so it gets descriptor 0 and phys input0; with
  // configuration and events false it refuses every report and sends none.
  if (name == "d")
    return {UhidInterface{"Tarn mouse keyboard", layout_d_keyboard(), false, false, 0, 0, 0},
            vendor("Tarn mouse", layout_a(), true, 0, 0, 0)};
  return {};
}

UhidMouse::UhidMouse(VirtualMouse& mouse, std::vector<UhidInterface> interfaces)
    : mouse_(mouse), interfaces_(std::move(interfaces)) {}

// The listener goes first so no plug message can reach on_message while the devices are destroyed;
// descriptors are closed last, after UHID_DESTROY has gone through them.
UhidMouse::~UhidMouse() {
  if (listener_) mouse_.remove_listener(listener_);
  destroy();
  for (const int fd : fds_) ::close(fd);
}

bool UhidMouse::start(std::string* error) {
  for (std::size_t i = 0; i < interfaces_.size(); ++i) {
    // A failed open returns at once with the descriptors opened so far kept in fds_ and no
    // listener registered; the destructor closes them.
    const int fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      *error = std::string("/dev/uhid: ") + std::strerror(errno);
      return false;
    }
    fds_.push_back(fd);
  }
  // Registering before the plugged check means any later plug or unplug reaches on_message; the
  // current state is applied once here.
  listener_ = mouse_.add_listener([this](const DeviceMessage& m) { on_message(m); });
  if (mouse_.plugged()) create();
  return true;
}

// on_message runs on whichever thread drives the mouse while serve replies on the kernel thread,
// so writes to uhid descriptors are serialized here; a failed write is only logged.
void UhidMouse::send(int fd, const void* event, std::size_t size) {
  std::lock_guard lock(write_mutex_);
  if (::write(fd, event, size) < 0) std::fprintf(stderr, "tarn-uhid-mouse: uhid write: %s\n", std::strerror(errno));
}

void UhidMouse::create() {
  if (created_) return;
  const DeviceDescription& d = mouse_.description();
  // Every device carries the description's VID and PID; only the name, the phys string
  // (tarn-uhid-mouse/input0, input1, ...) and the descriptor differ per interface.
  for (std::size_t i = 0; i < interfaces_.size(); ++i) {
    uhid_event ev{};
    ev.type = UHID_CREATE2;
    std::snprintf(reinterpret_cast<char*>(ev.u.create2.name), sizeof ev.u.create2.name, "%s",
                  interfaces_[i].name.c_str());
    std::snprintf(reinterpret_cast<char*>(ev.u.create2.phys), sizeof ev.u.create2.phys, "tarn-uhid-mouse/input%zu", i);
    ev.u.create2.rd_size = static_cast<std::uint16_t>(interfaces_[i].descriptor.size());
    ev.u.create2.bus = 0x03;  // BUS_USB
    ev.u.create2.vendor = static_cast<std::uint32_t>(d.vid);
    ev.u.create2.product = static_cast<std::uint32_t>(d.pid);
    std::memcpy(ev.u.create2.rd_data, interfaces_[i].descriptor.data(), interfaces_[i].descriptor.size());
    send(fds_[i], &ev, sizeof ev);
  }
  created_ = true;
}

// The descriptors stay open after UHID_DESTROY, so a later create reuses them for the replug.
void UhidMouse::destroy() {
  if (!created_) return;
  for (const int fd : fds_) {
    uhid_event ev{};
    ev.type = UHID_DESTROY;
    send(fd, &ev, sizeof ev);
  }
  created_ = false;
}

void UhidMouse::on_message(const DeviceMessage& m) {
  if (m.message == kMsgConnectionEvent) {
    // wparam 1 creates and 0 destroys; any other value changes nothing.
    if (m.wparam == 1) create();
    if (m.wparam == 0) destroy();
    return;
  }
  if (m.message != kMsgDeviceEvent) return;
  for (std::size_t i = 0; i < interfaces_.size(); ++i) {
    const auto& f = interfaces_[i];
    // Interfaces without events, such as layout d's keyboard or layout c's second device, never
    // send input reports.
    if (!f.events) continue;
    uhid_event ev{};
    ev.type = UHID_INPUT2;
    std::size_t n = 0;
    if (f.events_id) ev.u.input2.data[n++] = f.events_id;
    // The report is the optional report ID, the high byte of wparam, then the low byte of lparam:
    // with events_id 7, wparam 0x0203 and lparam 0x11 the data starts 07 02 11.
    ev.u.input2.data[n++] = static_cast<std::uint8_t>(m.wparam >> 8);
    ev.u.input2.data[n++] = static_cast<std::uint8_t>(m.lparam);
    // The rest of the declared length stays zero from ev{}, so the kernel gets 9 bytes with an ID
    // and 8 without.
    ev.u.input2.size = static_cast<std::uint16_t>((f.events_id ? 1 : 0) + 8);  // the report is 8 bytes
    send(fds_[i], &ev, sizeof ev);
  }
}

// One request of the kernel on interface `index`. Reports arrive with their report ID (or 0) in
// front; the emulator takes them without.
void UhidMouse::serve(std::size_t index) {
  uhid_event ev{};
  if (::read(fds_[index], &ev, sizeof ev) <= 0) return;
  const bool ours = interfaces_[index].configuration;
  switch (ev.type) {
    case UHID_OUTPUT: {
      const std::size_t n = ev.u.output.size;
      // An output report counts only on a configuration interface whose output_id equals its first
      // byte, 0 on layouts without IDs; that byte is stripped, so 06 aa bb on layout b reaches
      // write as aa bb.
      if (!ours || n < 1 || ev.u.output.data[0] != interfaces_[index].output_id) {
        std::fprintf(stderr, "tarn-uhid-mouse: an output report of %zu bytes with report ID %d reached %s\n", n,
                     n ? ev.u.output.data[0] : -1, interfaces_[index].name.c_str());
        break;
      }
      const Fault f = mouse_.write(std::span<const std::uint8_t>(ev.u.output.data + 1, n - 1));
      if (f != Fault::none) std::fprintf(stderr, "tarn-uhid-mouse: output refused: %s\n", fault_name(f));
      break;
    }
    case UHID_SET_REPORT: {
      uhid_event reply{};
      reply.type = UHID_SET_REPORT_REPLY;
      reply.u.set_report_reply.id = ev.u.set_report.id;
      const std::size_t n = ev.u.set_report.size;
      // Starting from bad_length makes any mismatch of interface, report type, length or report ID
      // end in an EIO reply.
      Fault f = Fault::bad_length;
      if (ours && ev.u.set_report.rtype == UHID_FEATURE_REPORT && n >= 1 &&
          ev.u.set_report.rnum == interfaces_[index].feature_id)
        f = mouse_.set_feature(std::span<const std::uint8_t>(ev.u.set_report.data + 1, n - 1));
      if (f != Fault::none) {
        const bool wrong_id = ev.u.set_report.rnum != interfaces_[index].feature_id;
        std::fprintf(stderr, "tarn-uhid-mouse: feature report ID %d on %s refused: %s\n", ev.u.set_report.rnum,
                     interfaces_[index].name.c_str(),
                     !ours      ? "not the configuration interface"
                     : wrong_id ? "no such report"
                                : fault_name(f));
        reply.u.set_report_reply.err = EIO;
      }
      // The reply carries the request's id and is always sent, so the kernel's SET_REPORT
      // completes whether accepted or not.
      send(fds_[index], &reply, sizeof reply);
      break;
    }
    case UHID_GET_REPORT: {
      uhid_event reply{};
      reply.type = UHID_GET_REPORT_REPLY;
      reply.u.get_report_reply.id = ev.u.get_report.id;
      std::uint8_t buffer[kReportSize] = {0x80};  // the only report the mouse answers: the version
      const Fault f = ours && ev.u.get_report.rnum == interfaces_[index].feature_id ? mouse_.get_feature(buffer)
                                                                                    : Fault::bad_length;
      // The report type is checked after the call, so an input or output request with a matching
      // number still reaches get_feature but is answered EIO.
      if (f != Fault::none || ev.u.get_report.rtype != UHID_FEATURE_REPORT) {
        reply.u.get_report_reply.err = EIO;
      } else {
        // On success the reply is the report number followed by the whole buffer, 1 + kReportSize
        // bytes.
        reply.u.get_report_reply.data[0] = ev.u.get_report.rnum;
        std::memcpy(reply.u.get_report_reply.data + 1, buffer, sizeof buffer);
        reply.u.get_report_reply.size = 1 + sizeof buffer;
      }
      send(fds_[index], &reply, sizeof reply);
      break;
    }
    default:
      break;  // start, stop, open, close
  }
}

void UhidMouse::run(int stop_fd) {
  std::vector<pollfd> fds;
  for (const int fd : fds_) fds.push_back({fd, POLLIN, 0});
  // The stop descriptor goes last, so index i of fds still matches fds_ and interfaces_.
  fds.push_back({stop_fd, POLLIN, 0});
  while (true) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Stop is checked before serving, so requests pending in the same wakeup stay unanswered;
    // EINTR is retried, any other poll error ends the loop.
    if (fds.back().revents & POLLIN) break;
    for (std::size_t i = 0; i < fds_.size(); ++i)
      if (fds[i].revents & POLLIN) serve(i);
  }
}

}  // namespace tarn::emu
