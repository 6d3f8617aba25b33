#pragma once
// Everything the desktop program holds besides its windows: the device description, the three
// stores, the lock the UI edits under, the transport and the write worker.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/events.hpp"
#include "device/pointer_settings.hpp"
#include "device/reports.hpp"
#include "device/write_worker.hpp"
#include "guns/gun_library.hpp"
#include "macros/macro_library.hpp"
#include "store/device_description.hpp"
#include "store/paths.hpp"
#include "store/store.hpp"

namespace tarn {

struct AppOptions {
  std::optional<std::filesystem::path> home;  // else TARN_MOUSE_HOME or the program's folder
  std::string transport;                      // "hid" or "virtual"; empty: TARN_MOUSE_TRANSPORT or hid
  std::string trace_file;                     // empty: TARN_MOUSE_TRACE or none
  // Makes the transport instead of choosing by name (tests hand in a virtual mouse of their own).
  std::function<std::unique_ptr<Transport>()> make_transport;
};

class AppCore {
 public:
  // Chooses the transport (the named backend, else one without a mouse) and builds the link,
  // the write worker and the event handling around it, once.
  explicit AppCore(AppOptions options);
  ~AppCore();
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  // Reads the default configuration image (Data.ini was read when the core was built). Without
  // a readable image, new and reset configurations start from the initial values for the sensor
  // instead of all zeros.
  void read_description(std::u16string_view profile_text, std::u16string_view wenjian_text);
  // Starts the transport's monitor and opens the feature device; false (and a message) when no
  // transport could be had: the mouse counts as absent.
  bool bind_transport(DeviceMessageSink sink);
  // Loads the store files; on an unreadable file the store keeps a fresh configuration in
  // memory and refuses to save over the files. `error` says what happened. Files that were
  // read but found damaged are listed in store_warnings (and on standard error).
  bool load_store(std::u16string_view profile_text, std::u16string_view wenjian_text, std::string* error);
  std::vector<std::string> store_warnings;

  AppOptions options;
  AppPaths paths;
  DeviceDescription description;
  // Why Data.ini could not be read; then the mouse counts as absent and the store is not saved.
  std::string description_error;
  ConfigStore store{{}};
  MacroLibrary macros;
  GunLibrary guns;
  // The lock the UI takes around its edits of the configurations; the write worker copies under it.
  std::mutex config_mutex;

  Transport* transport() const { return top_; }
  DeviceLink& link() { return *link_; }
  WriteWorker& worker() { return *worker_; }
  DeviceEvents& events() { return *events_; }
  // The configurations as pages edit them: under config_mutex, saved through the worker.
  SharedConfigurations shared_configurations();

 private:
  StoreLock store_lock_;  // held while the program works on the store folder
  std::unique_ptr<Transport> backend_;
  std::unique_ptr<Transport> trace_;
  Transport* top_ = nullptr;
  std::string transport_error_;  // why no backend could be made
  std::unique_ptr<DeviceLink> link_;
  std::unique_ptr<PointerSettings> pointer_;
  std::unique_ptr<WriteWorker> worker_;
  std::unique_ptr<DeviceEvents> events_;
};

}  // namespace tarn
