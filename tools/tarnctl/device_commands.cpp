// tarnctl apply, tarnctl device, tarnctl watch

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "commands.hpp"
#include "device/events.hpp"
#include "device/reports.hpp"
#include "device/virtual_mouse_protocol.hpp"
#include "device/write_worker.hpp"
#include "show_format.hpp"
#include "store/files.hpp"
#include "store/sensor.hpp"
#include "transport/decorators.hpp"
#include "transport/factory.hpp"
#include "transport/virtual_transport.hpp"
#include "workspace.hpp"

namespace tarn::cli {

namespace {

using nlohmann::json;

// The chosen backend with the decorators the options ask for, outermost first: the trace sees
// every pause, including those a no-wait run skips.
struct TransportStack {
  std::unique_ptr<Transport> backend;
  std::unique_ptr<Transport> no_wait;
  std::unique_ptr<TracingTransport> trace;
  Transport* top = nullptr;

  bool build(const std::string& kind, bool skip_pauses, const std::string& trace_file, std::string* error) {
    backend = make_transport(kind, error);
    if (!backend) return false;
    top = backend.get();
    if (skip_pauses) {
      no_wait = std::make_unique<NoWaitTransport>(*top);
      top = no_wait.get();
    }
    if (!trace_file.empty()) {
      trace = std::make_unique<TracingTransport>(*top, trace_file, error);
      if (!trace->tracing()) return false;
      top = trace.get();
    }
    return true;
  }
};

// Opens the mouse as the program does at start-up.
bool open_mouse(Transport& t, const DeviceDescription& d) {
  t.set_vid_pid(d.vid, d.pid);
  t.open_feature_device();
  return t.open_report_device();
}

int apply(Options& options, int config, const std::string& last_applied_file, const std::string& trace_file,
          bool no_wait) {
  if (no_wait && options.transport == "hid")
    return fail("--no-wait is refused for the hid transport: the real mouse needs its pauses");
  Workspace ws;
  std::string error;
  if (!ws.open(options.home, &error)) return fail(error);
  if (config >= 0) {
    if (static_cast<std::size_t>(config) >= ws.store.configurations.size())
      return fail("there is no configuration " + std::to_string(config) + " (there are " +
                  std::to_string(ws.store.configurations.size()) + ")");
    ws.store.global.view().set(glob::selected_configuration, config);
  }
  std::optional<ConfigRecord> last;
  if (!last_applied_file.empty()) {
    const FileRead r = read_file_head(last_applied_file, cfg::kSize);
    if (!r.ok()) return fail(r.error.empty() ? last_applied_file + ": not found" : r.error);
    if (r.bytes.size() < cfg::kSize)
      return fail(last_applied_file + ": shorter than one configuration (" + std::to_string(r.bytes.size()) +
                  " of " + std::to_string(cfg::kSize) + " bytes)");
    last = ConfigRecord(ConstBytes(r.bytes.data(), cfg::kSize));
  }

  TransportStack stack;
  if (!stack.build(options.transport, no_wait, trace_file, &error)) return fail(error);
  if (!open_mouse(*stack.top, ws.description))
    return fail("no mouse found on the " + options.transport + " transport");

  std::mutex config_mutex;
  DeviceLink link(*stack.top);
  NoPointerSettings pointer;
  WriteWorker worker(ws.store, config_mutex, ws.description, link, pointer);
  worker.set_last_applied(last ? *last : ws.store.current(), last.has_value());
  const auto started = std::chrono::steady_clock::now();
  const WriteReport report = worker.full_write();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();

  std::printf("%s configuration %zu \"%s\" in %lld ms\n", report.written ? "Wrote" : "Stopped writing",
              ws.store.selected(), printable(ws.store.current().name()).c_str(), static_cast<long long>(ms));
  bool profile_sent = false;
  for (std::size_t p = 0; p < cfg::kProfiles; ++p) {
    const auto& f = report.flags[p];
    if (!f.report_rate && !f.dpi_level && !f.settings_block && !report.button_blocks_sent[p]) continue;
    profile_sent = true;
    std::printf("  profile %zu:%s%s%s%s\n", p + 1, f.report_rate ? " report-rate" : "", f.dpi_level ? " dpi-level" : "",
                f.settings_block ? " settings" : "", report.button_blocks_sent[p] ? " buttons" : "");
  }
  if (!profile_sent && report.written)
    std::printf(
        "  nothing of the five profiles differs from what the mouse holds (--last-applied): only the\n"
        "  active profile and the global block were sent\n");
  std::printf("  macros sent: %zu, gun slots: %zu\n", report.macro_buttons_sent, report.gun_slots);
  for (const auto& m : report.messages)
    if (report.written || m.find(report.failure) == std::string::npos) std::fprintf(stderr, "tarnctl: %s\n", m.c_str());
  if (!report.written)
    return fail("the write failed at " + report.failure +
                "; the mouse may hold part of it, so the next write sends everything");
  return report.saved ? 0 : 1;
}

int device(Options& options, bool as_json) {
  Workspace ws;
  std::string error;
  if (!ws.open(options.home, &error)) return fail(error);
  TransportStack stack;
  if (!stack.build(options.transport, false, "", &error)) return fail(error);
  json j;
  j["transport"] = options.transport;
  j["vid"] = ws.description.vid;
  j["pid"] = ws.description.pid;
  const bool present = open_mouse(*stack.top, ws.description);
  j["connected"] = present;
  if (present) {
    DeviceLink link(*stack.top);
    const auto v = link.query_version();
    if (v.read) j["firmware"] = {{"high", v.high}, {"low", v.low}};
    j["firmware_expected"] = {{"high", ws.description.ver_h}, {"low", ws.description.ver_l}};
  }
  if (options.transport == "virtual") {
    VirtualMouseClient client(virtual_mouse_socket_path());
    if (auto dump = client.request({{"op", "dump"}}, &error)) j["virtual_mouse"] = dump->contains("state") ? (*dump)["state"] : *dump;
  }
  if (as_json) {
    std::cout << j.dump(2) << "\n";
  } else {
    std::cout << "Transport: " << options.transport << "\nMouse " << (present ? "connected" : "not found");
    char ids[32];
    std::snprintf(ids, sizeof ids, " (%04x:%04x)", ws.description.vid, ws.description.pid);
    std::cout << ids << "\n";
    if (j.contains("firmware"))
      std::cout << "Firmware: " << j["firmware"]["high"].get<int>() << "." << j["firmware"]["low"].get<int>()
                << " (expected " << ws.description.ver_h << "." << ws.description.ver_l << ")\n";
    if (j.contains("virtual_mouse")) print_virtual_summary(j["virtual_mouse"]);
  }
  return present ? 0 : 1;
}

// A message of the mouse by what it means. Profiles and DPI levels count from 1, as the mouse
// and the window number them.
json event_json(const DeviceMessage& msg) {
  const std::uint32_t code = fold_event(msg);
  const std::uint32_t event_class = code >> 16;
  const std::uint32_t value = code & 0xFFFF;
  if (event_class == kClassConnection && value == 1) return {{"event", "arrived"}};
  if (event_class == kClassConnection && value == 2) return {{"event", "removed"}};
  switch (event_class & 0xFF00) {
    case kClassReportRate:
      if (const auto index = index_from_rate_code(static_cast<int>(value)))
        return {{"event", "report_rate"}, {"hz", rate_hz_from_index(*index)}};
      break;
    case kClassDpiLevel:
      if (value >= 1 && value <= 8) return {{"event", "dpi"}, {"level", value}};
      break;
    case kClassProfile:
      if (value >= 1 && value <= 5) return {{"event", "profile"}, {"profile", value}};
      break;
    default:
      break;
  }
  return {{"event", "unknown"}, {"message", msg.message}, {"wparam", msg.wparam}, {"lparam", msg.lparam}};
}

// Prints the mouse's events as JSON lines until `count` arrived or `timeout` seconds passed.
int watch(Options& options, int count, double timeout) {
  Workspace ws;
  std::string error;
  if (!ws.open(options.home, &error)) return fail(error);
  TransportStack stack;
  if (!stack.build(options.transport, false, "", &error)) return fail(error);
  std::mutex m;
  std::condition_variable cv;
  std::deque<DeviceMessage> queue;
  stack.top->set_vid_pid(ws.description.vid, ws.description.pid);
  stack.top->open_monitor([&](const DeviceMessage& msg) {
    {
      std::lock_guard lock(m);
      queue.push_back(msg);
    }
    cv.notify_one();
  });
  std::printf("{\"ready\":true}\n");
  std::fflush(stdout);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  int seen = 0;
  while (count == 0 || seen < count) {
    std::unique_lock lock(m);
    if (!cv.wait_until(lock, deadline, [&] { return !queue.empty(); })) break;
    const DeviceMessage msg = queue.front();
    queue.pop_front();
    lock.unlock();
    std::printf("%s\n", event_json(msg).dump().c_str());
    std::fflush(stdout);
    ++seen;
  }
  stack.top->close_monitor();
  if (count > 0 && seen < count) {
    std::fprintf(stderr, "tarnctl: %d of %d events arrived in %g s\n", seen, count, timeout);
    return 1;
  }
  return 0;
}

}  // namespace

int apply_configuration(Options& options, int config) { return apply(options, config, "", "", false); }

void register_device_commands(CLI::App& app, Options& options) {
  struct ApplyArgs {
    int config = -1;
    std::string last_applied;
    std::string trace;
    bool no_wait = false;
  };
  auto args = std::make_shared<ApplyArgs>();
  auto* a = app.add_subcommand("apply", "Write a configuration to the mouse, as the first write after start-up");
  a->add_option("--config", args->config, "Configuration index, from 0 (default: the selected one)")
      ->check(index_check("a configuration index"));
  a->add_option("--last-applied", args->last_applied,
                "A .pbin holding what the mouse has now; only what differs is sent");
  a->add_option("--trace", args->trace, "Append every transport call to this file");
  a->add_flag("--no-wait", args->no_wait, "Log the pauses without sleeping (virtual transport only)");
  a->callback([&options, args] {
    options.run = [&options, args] { return apply(options, args->config, args->last_applied, args->trace, args->no_wait); };
  });

  auto json_out = std::make_shared<bool>(false);
  auto* d = app.add_subcommand("device", "Show the connection, the firmware version and the virtual mouse's state");
  d->add_flag("--json", *json_out, "Print JSON");
  d->callback([&options, json_out] { options.run = [&options, json_out] { return device(options, *json_out); }; });

  struct WatchArgs {
    int count = 0;
    double timeout = 10;
  };
  auto wargs = std::make_shared<WatchArgs>();
  auto* w = app.add_subcommand("watch", "Print the mouse's events (arrival, removal, its own button changes)");
  w->add_option("--count", wargs->count, "Stop after this many events (exit 1 if fewer arrive)")
      ->check(positive_check());
  w->add_option("--timeout", wargs->timeout, "Stop after this many seconds")->check(positive_seconds_check());
  w->callback(
      [&options, wargs] { options.run = [&options, wargs] { return watch(options, wargs->count, wargs->timeout); }; });
}

}  // namespace tarn::cli
