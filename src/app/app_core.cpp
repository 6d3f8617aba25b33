/*
 * Builds and holds the program's state outside its windows. The constructor resolves the paths,
 * reads Data.ini and picks a transport: a handed-in factory, a backend chosen by name, or
 * AbsentTransport when none could be made or the description failed. It can wrap that in a
 * TracingTransport, then builds the DeviceLink, WriteWorker and DeviceEvents on whichever is
 * outermost (top_). read_description, bind_transport and load_store are separate steps; a
 * transport error recorded here makes bind_transport return false, and a description error makes
 * load_store leave the store read-only.
 */
#include "app/app_core.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/pointer_settings_backend.hpp"
#include "transport/decorators.hpp"
#include "transport/factory.hpp"

namespace tarn {

namespace {

// Stands in when no transport could be bound: no mouse is ever there.
class AbsentTransport final : public Transport {
 public:
  // Every open and transfer fails, read returns -1 and pause does not wait, so the link and worker
  // run unchanged with no mouse.
  void set_vid_pid(std::uint32_t, std::uint32_t) override {}
  void open_monitor(DeviceMessageSink) override {}
  void close_monitor() override {}
  bool open_feature_device() override { return false; }
  void close_feature_device() override {}
  bool open_report_device() override { return false; }
  void close_report_device() override {}
  bool set_feature(const std::uint8_t*, std::size_t) override { return false; }
  bool get_feature(std::uint8_t*, std::size_t) override { return false; }
  bool write(const std::uint8_t*, std::size_t) override { return false; }
  int read(std::uint8_t*, std::size_t, int) override { return -1; }
  void pause(int) override {}
  std::string name() const override { return "none"; }
};

// An unset and an empty variable both give the fallback.
std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : fallback;
}

}  // namespace

AppCore::AppCore(AppOptions o) : options(std::move(o)) {
  // Paths come first: the store and both libraries take their files from data_dir.
  paths = resolve_paths(options.home);
  store = ConfigStore(paths.data_dir);
  macros.set_file(paths.data_dir / "macro.bin");
  guns.set_file(paths.data_dir / "gun.bin");

  // Everything the program sends is built from the description: without it nothing is sent.
  if (!load_device_description(paths.data_ini, &description, &description_error)) description = DeviceDescription{};
  const std::string kind = options.transport.empty() ? default_transport_kind() : options.transport;
  // With a description error no backend is made at all, so neither the factory nor make_transport
  // is called.
  if (!description_error.empty())
    transport_error_ = description_error + "; nothing is sent to the mouse";
  else
    backend_ = options.make_transport ? options.make_transport() : make_transport(kind, &transport_error_);
  // A null backend always leaves transport_error_ set ("no transport" when the factory gave
  // nothing), and AbsentTransport keeps top_ and the link usable.
  if (!backend_) {
    if (transport_error_.empty()) transport_error_ = "no transport";
    backend_ = std::make_unique<AbsentTransport>();
  }
  top_ = backend_.get();
  // An explicit trace_file wins over TARN_MOUSE_TRACE; both empty means no tracing.
  const std::string trace = options.trace_file.empty() ? env_or("TARN_MOUSE_TRACE", "") : options.trace_file;
  if (!trace.empty()) {
    std::string error;
    auto t = std::make_unique<TracingTransport>(*top_, trace, &error);
    // If the trace file cannot be opened, the message is printed and the untraced transport stays
    // on top.
    if (t->tracing()) {
      trace_ = std::move(t);
      top_ = trace_.get();
    } else {
      std::fprintf(stderr, "tarn-mouse: %s\n", error.c_str());
    }
  }
  // Built on top_, so a trace sees every call the link makes.
  link_ = std::make_unique<DeviceLink>(*top_);
  pointer_ = make_pointer_settings();
  worker_ = std::make_unique<WriteWorker>(store, config_mutex, description, *link_, *pointer_);
  events_ = std::make_unique<DeviceEvents>(store, config_mutex, *worker_);
}

SharedConfigurations AppCore::shared_configurations() {
  // Edits are saved by posting kSaveConfigurations to the worker, not on the caller's thread.
  return {store, config_mutex, [this] { worker_->post_save(kSaveConfigurations); }};
}

AppCore::~AppCore() {
  // The worker stops before the monitor closes, so no write is still running over the transport.
  if (worker_) worker_->stop();
  if (top_) top_->close_monitor();
}

void AppCore::read_description(std::u16string_view profile_text, std::u16string_view wenjian_text) {
  // On failure the default image is built in memory from the sensor; nothing is written to disk
  // here.
  if (!store.load_default_image(paths.default_pbin)) {
    std::fprintf(stderr, "tarn-mouse: %s cannot be read; new configurations start from the initial values\n",
                 paths.default_pbin.c_str());
    initialise_configuration(store.default_image, description.sensor, wenjian_text);
    store.default_image.set_name(append_number(profile_text, 1));
  }
}

bool AppCore::bind_transport(DeviceMessageSink sink) {
  if (!transport_error_.empty()) {
    std::fprintf(stderr, "tarn-mouse: %s; working without a mouse\n", transport_error_.c_str());
    return false;
  }
  // The vid and pid are set before the monitor and feature device open. open_feature_device's
  // result is ignored, so true means a transport is bound, not that a mouse answered.
  top_->set_vid_pid(description.vid, description.pid);
  top_->open_monitor(std::move(sink));
  top_->open_feature_device();
  return true;
}

bool AppCore::load_store(std::u16string_view profile_text, std::u16string_view wenjian_text, std::string* error) {
  const std::filesystem::path files[] = {store.global_file(), store.configurations_file(), macros.file(), guns.file()};
  // Covers all four store files: global, configurations, macros and guns.
  store_lock_ = StoreLock(paths.data_dir, files);
  bool ok = true;
  StoreError store_error;
  if (!paths.data_fallback.empty()) std::fprintf(stderr, "tarn-mouse: %s\n", paths.data_fallback.c_str());
  // Values are checked against the sensor the description names: a store loaded without it is
  // never saved back.
  if (!description_error.empty()) store.set_read_only(true);
  if (!store.load(description.sensor, profile_text, wenjian_text, &store_error)) {
    ok = false;
    if (error) *error = store_error.message;
    // An unwritable data folder's reason is appended in parentheses to the load error.
    if (error && !paths.data_unwritable.empty()) *error += " (" + paths.data_unwritable + ")";
    // Work on a fresh configuration, and never save over the files that could not be read.
    store.set_read_only(true);
    // Only when the failed load left no configuration is one initialised, named with profile_text
    // and the number 1.
    if (store.configurations.empty()) {
      ConfigRecord first;
      initialise_configuration(first, description.sensor, wenjian_text);
      (void)store.add_configuration(first, append_number(profile_text, 1));
    }
  }
  std::string lib_error;
  // Library messages are joined to error with a newline, and only when error is non-null.
  if (!macros.load(&lib_error)) {
    ok = false;
    if (error) *error += (error->empty() ? "" : "\n") + lib_error;
  }
  if (!guns.load(&lib_error)) {
    ok = false;
    if (error) *error += (error->empty() ? "" : "\n") + lib_error;
  }
  // A description error makes the result false even when every file loaded.
  if (!description_error.empty()) {
    if (error) *error += (error->empty() ? "" : "\n") + description_error + "; nothing is sent to the mouse or saved";
    ok = false;
  }
  // The store's warnings come first, then the macros', then the guns'; all are printed.
  store_warnings = store.warnings();
  for (const auto* list : {&macros.warnings(), &guns.warnings()})
    store_warnings.insert(store_warnings.end(), list->begin(), list->end());
  for (const std::string& w : store_warnings) std::fprintf(stderr, "tarn-mouse: %s\n", w.c_str());
  return ok;
}

}  // namespace tarn
