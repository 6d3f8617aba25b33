#pragma once
// A VirtualMouse presented to the kernel's HID core through /dev/uhid: one uhid device per
// interface of a layout, all with the mouse's VID/PID on the USB bus. Feature reports (set and
// get) and output reports reach the emulator; the mouse's own button presses go out as input
// reports; unplugging and plugging destroy and create the devices (a real udev remove and add).

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/virtual_mouse.hpp"

namespace tarn::emu {

struct UhidInterface {
  std::string name;
  std::vector<std::uint8_t> descriptor;
  bool configuration = false;  // takes the feature and output reports
  bool events = false;         // sends the mouse's input reports
  // The report IDs of its descriptor (0: none). A report that comes with another ID is refused,
  // as a device refuses a report it does not have.
  std::uint8_t feature_id = 0;
  std::uint8_t output_id = 0;
  std::uint8_t events_id = 0;
};

// The interfaces of a layout by its letter: a, b, c or d; empty for another name.
std::vector<UhidInterface> uhid_layout(const std::string& name);

class UhidMouse {
 public:
  UhidMouse(VirtualMouse& mouse, std::vector<UhidInterface> interfaces);
  ~UhidMouse();
  // Opens /dev/uhid once per interface and creates the devices when the mouse is plugged in.
  bool start(std::string* error);
  // Serves the kernel's requests until `stop_fd` becomes readable.
  void run(int stop_fd);

 private:
  void create();
  void destroy();
  void send(int fd, const void* event, std::size_t size);
  void serve(std::size_t index);
  void on_message(const DeviceMessage& message);

  VirtualMouse& mouse_;
  std::vector<UhidInterface> interfaces_;
  std::vector<int> fds_;
  std::mutex write_mutex_;
  bool created_ = false;
  int listener_ = 0;
};

}  // namespace tarn::emu
