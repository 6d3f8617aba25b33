// tarnctl apply, tarnctl device, tarnctl watch

#include <algorithm>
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
#include "store/hex.hpp"
#include "store/sensor.hpp"
#include "transport/decorators.hpp"
#include "transport/factory.hpp"
#include "transport/hid_transport.hpp"
#include "transport/virtual_transport.hpp"
#include "workspace.hpp"

namespace tarn::cli {

namespace {

using nlohmann::json;

// The chosen backend with the decorators the options ask for, outermost first: the trace sees
// every pause, including those a no-wait run skips.
struct TransportStack {
  // Owns each layer. `top` points at the outermost one built and is the one callers use. The inner
  // layers are built on *top, so they must live as long as the stack.
  std::unique_ptr<Transport> backend;
  std::unique_ptr<Transport> no_wait;
  std::unique_ptr<TracingTransport> trace;
  Transport* top = nullptr;

  // Builds the layers from the inside out: backend, then NoWaitTransport, then TracingTransport.
  // With both options, a call passes trace, then no-wait, then the backend. On failure the reason
  // is in `error`, and the stack may be partly built.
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
      // A trace that could not be started fails the build. Its reason is whatever the constructor
      // left in `error`.
      if (!trace->tracing()) return false;
      top = trace.get();
    }
    return true;
  }
};

// Opens the mouse as the program does at start-up.
bool open_mouse(Transport& t, const DeviceDescription& d) {
  // The ids are set before either open. The result is that of the report device only; the feature
  // open's outcome is not checked here.
  t.set_vid_pid(d.vid, d.pid);
  t.open_feature_device();
  return t.open_report_device();
}

// Saves what a write changed in the configuration it wrote (the macro block numbers) and, when
// the command chose the configuration, the selection, onto the store as it is now, holding the
// store for that moment. The configuration is found by its name: another program may have added
// or deleted configurations meanwhile; one that was deleted or renamed keeps nothing.
bool save_after_apply(Options& options, const Workspace& written, bool select, std::vector<std::string>* messages) {
  // A fresh workspace opened for change re-reads the store as it is now, not the copy `written`
  // loaded before the write.
  Workspace now;
  std::string error;
  if (!now.open(options.home, &error, Workspace::Access::change)) {
    messages->push_back("could not save: " + error);
    return false;
  }
  const ConfigRecord& config = written.store.current();
  std::optional<std::size_t> found;
  // Matches by names_equal and stops at the first match.
  for (std::size_t i = 0; i < now.store.configurations.size() && !found; ++i)
    if (names_equal(now.store.configurations[i].name(), config.name())) found = i;
  if (!found) {
    messages->push_back("configuration \"" + printable(config.name()) +
                        "\" was renamed or deleted by another program while it was written; nothing of the write "
                        "was saved");
    // Returns true because nothing failed, even though nothing was saved; the message tells why.
    return true;
  }
  ConfigRecord& live = now.store.configurations[*found];
  // A copy of the bytes before the write-back, so the file is saved only when
  // write_back_block_numbers changed something.
  const ConfigRecord before = live;
  write_back_block_numbers(config, live);
  StoreError save_error;
  if (!std::ranges::equal(live.bytes(), before.bytes()) && !now.store.save_configurations(&save_error)) {
    messages->push_back("could not save: " + save_error.message);
    return false;
  }
  // Saved only when the command chose the configuration and the stored selection differs. The
  // index is where the configuration was found now, which can differ from --config if others were
  // added or deleted meanwhile.
  if (select && now.store.global.view().get(glob::selected_configuration) != static_cast<int>(*found)) {
    now.store.global.view().set(glob::selected_configuration, static_cast<int>(*found));
    if (!now.store.save_global(&save_error)) {
      messages->push_back("could not save: " + save_error.message);
      return false;
    }
  }
  return true;
}

int apply(Options& options, int config, const std::string& last_applied_file, const std::string& trace_file,
          bool no_wait) {
  // Refused before the store or any transport is opened.
  if (no_wait && options.transport == "hid")
    return fail("--no-wait is refused for the hid transport: the real mouse needs its pauses");
  Workspace ws;
  std::string error;
  if (!ws.open(options.home, &error)) return fail(error);
  // A description error stops the command before any transport is built, so nothing reaches the
  // mouse.
  if (!ws.description_error.empty()) return fail("nothing was sent: " + ws.description_error);
  if (config >= 0) {
    // The validator only guarantees digits from 0; this checks the store. For example, --config 5
    // with 3 configurations fails with "(there are 3)".
    if (static_cast<std::size_t>(config) >= ws.store.configurations.size())
      return fail("there is no configuration " + std::to_string(config) + " (there are " +
                  std::to_string(ws.store.configurations.size()) + ")");
    // Only the in-memory selection changes here; save_after_apply stores it on disk after the
    // write.
    ws.store.global.view().set(glob::selected_configuration, config);
  }
  std::optional<ConfigRecord> last;
  if (!last_applied_file.empty()) {
    // Reads at most one configuration's size. A longer file is accepted and only its first
    // cfg::kSize bytes are used.
    const FileRead r = read_file_head(last_applied_file, cfg::kSize);
    // A failed read that gives no error text is reported as the file not being found.
    if (!r.ok()) return fail(r.error.empty() ? last_applied_file + ": not found" : r.error);
    if (r.bytes.size() < cfg::kSize)
      return fail(last_applied_file + ": shorter than one configuration (" + std::to_string(r.bytes.size()) + " of " +
                  std::to_string(cfg::kSize) + " bytes)");
    last = ConfigRecord(ConstBytes(r.bytes.data(), cfg::kSize));
  }

  // A trace path other than "-" (standard output) must pass refuse_store_target, before any
  // transport is built.
  if (!trace_file.empty() && trace_file != "-" && !ws.refuse_store_target(trace_file, &error)) return fail(error);
  TransportStack stack;
  if (!stack.build(options.transport, no_wait, trace_file, &error)) return fail(error);
  // When access was denied, the transport's own error is shown; any other failure is reported as
  // no mouse found.
  if (!open_mouse(*stack.top, ws.description))
    return fail(stack.top->access_denied() ? stack.top->last_error()
                                           : "no mouse found on the " + options.transport + " transport");

  std::mutex config_mutex;
  DeviceLink link(*stack.top);
  NoPointerSettings pointer;
  WriteWorker worker(ws.store, config_mutex, ws.description, link, pointer);
  // With --last-applied, the file's bytes stand for what the mouse holds. Without it, the store's
  // current configuration is passed and the flag is false.
  worker.set_last_applied(last ? *last : ws.store.current(), last.has_value());
  // The write takes seconds, and others may change the store meanwhile: what the write changed
  // is saved afterwards onto the store as it is then, not the copy loaded before it.
  worker.set_save_after_write(false);
  const auto started = std::chrono::steady_clock::now();
  // Blocks until the write ends or stops. The time measured also covers the save that follows.
  WriteReport report = worker.full_write();
  // The save is attempted even after a failed write, since the write may have changed block
  // numbers before it stopped.
  report.saved = save_after_apply(options, ws, config >= 0, &report.messages);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();

  // selected() and current() come from this workspace, with the in-memory selection set above, not
  // from the store re-read for the save.
  std::printf("%s configuration %zu \"%s\" in %lld ms\n", report.written ? "Wrote" : "Stopped writing",
              ws.store.selected(), printable(ws.store.current().name()).c_str(), static_cast<long long>(ms));
  bool profile_sent = false;
  for (std::size_t p = 0; p < cfg::kProfiles; ++p) {
    const auto& f = report.flags[p];
    // A profile is listed only when something of it was sent. For example, profile index 1 with
    // only dpi_level set prints "profile 2: dpi-level".
    if (!f.report_rate && !f.dpi_level && !f.settings_block && !report.button_blocks_sent[p]) continue;
    profile_sent = true;
    std::printf("  profile %zu:%s%s%s%s\n", p + 1, f.report_rate ? " report-rate" : "", f.dpi_level ? " dpi-level" : "",
                f.settings_block ? " settings" : "", report.button_blocks_sent[p] ? " buttons" : "");
  }
  // Said only for a finished write; a failed one reports its failure below instead.
  if (!profile_sent && report.written)
    std::printf(
        "  nothing of the five profiles differs from what the mouse holds (--last-applied): only the\n"
        "  active profile and the global block were sent\n");
  std::printf("  macros sent: %zu, gun slots: %zu\n", report.macro_buttons_sent, report.gun_slots);
  for (const auto& m : report.messages)
    if (report.written || m.find(report.failure) == std::string::npos) std::fprintf(stderr, "tarnctl: %s\n", m.c_str());
  // A trace cut short (a full disk) fails the command: it was asked for, and is not all there.
  std::string trace_error;
  // finish() runs only when a trace was built; no trace counts as traced.
  const bool traced = !stack.trace || stack.trace->finish(&trace_error);
  if (!traced) std::fprintf(stderr, "tarnctl: %s\n", trace_error.c_str());
  // A failed write exits through fail() with status 1, whatever the save and trace gave.
  if (!report.written)
    return fail("the write failed at " + report.failure +
                "; the mouse may hold part of it, so the next write sends everything");
  // A finished write still exits 1 if the save failed or the trace was cut short.
  return report.saved && traced ? 0 : 1;
}

// `device --probe`: what the hid backend found and chose, for a bug report.
json node_json(const HidNodeInfo& n) {
  // The descriptor's bytes and hex, and the parsed collections and reports, are added only when
  // present. Their absence is still visible through "read" and "parsed".
  json j = {{"path", n.path},
            {"hid_id", n.hid_id},
            {"interface", n.interface_number},
            {"hidapi_usage_page", n.usage_page},
            {"readable", n.readable},
            {"writable", n.writable}};
  json d = {{"read", n.descriptor.has_value()}, {"parsed", n.parsed.has_value()}, {"error", n.descriptor_error}};
  if (n.descriptor) {
    d["bytes"] = n.descriptor->size();
    d["hex"] = hex_bytes(n.descriptor->data(), n.descriptor->size());
  }
  j["descriptor"] = d;
  if (n.parsed) {
    j["numbered"] = n.parsed->numbered;
    json collections = json::array();
    for (const auto& c : n.parsed->collections)
      collections.push_back({{"usage_page", c.usage_page}, {"usage", c.usage}, {"vendor", c.vendor()}});
    j["collections"] = collections;
    json reports = json::array();
    for (const auto& r : n.parsed->reports)
      reports.push_back(
          {{"kind", report_kind_name(r.kind)}, {"id", r.id}, {"bytes", r.bytes()}, {"collection", r.collection}});
    j["reports"] = reports;
  }
  return j;
}

json route_json(const HidRoute& r) {
  // path and report_id stay JSON null when no route was found; print_probe tests path for null.
  json j = {{"path", nullptr}, {"report_id", nullptr}, {"why", r.why}};
  if (r.found()) {
    j["path"] = r.path;
    j["report_id"] = r.report_id;
  }
  return j;
}

std::string hex4(unsigned v) {
  char buf[8];
  // Masked to 16 bits, so the text is always four hex digits and fits buf.
  std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
  return buf;
}

void print_probe(const json& j) {
  std::cout << "Transport: " << j["transport"].get<std::string>() << "\n";
  std::cout << "Mouse " << j["hid_id"].get<std::string>() << ": " << (j["opened"].get<bool>() ? "opened" : "not opened")
            << "\n";
  const auto& nodes = j["nodes"];
  // With no node of the mouse, every node looked at is listed with its HID_ID, so the user sees
  // what was there instead.
  if (nodes.empty()) {
    std::cout << "No hidraw node of the mouse. Searched " << j["searched"].get<std::string>() << "; looked at:";
    if (j["looked_at"].empty()) std::cout << " none (no hidraw node at all)";
    std::cout << "\n";
    for (const auto& n : j["looked_at"])
      std::cout << "  " << n["path"].get<std::string>() << "  HID_ID "
                << (n["hid_id"].get<std::string>().empty() ? "unknown" : n["hid_id"].get<std::string>()) << "\n";
  }
  for (const auto& n : nodes) {
    std::cout << "Node " << n["path"].get<std::string>() << "  HID_ID " << n["hid_id"].get<std::string>()
              << "  interface " << n["interface"].get<int>() << "  "
              << (n["readable"].get<bool>() ? "readable" : "NOT readable") << ", "
              << (n["writable"].get<bool>() ? "writable" : "NOT writable") << " by this user\n";
    const auto& d = n["descriptor"];
    // A node whose descriptor was not parsed shows only the reason. "not read" or "not parsed"
    // depends on whether the bytes were read.
    if (!d["parsed"].get<bool>()) {
      std::cout << "  report descriptor " << (d["read"].get<bool>() ? "not parsed" : "not read") << ": "
                << d["error"].get<std::string>() << "\n";
      continue;
    }
    // Each report is printed under the collection whose index it names. A report id of 0 is shown
    // without "ID".
    for (std::size_t c = 0; c < n["collections"].size(); ++c) {
      const auto& col = n["collections"][c];
      std::cout << "  collection usage page 0x" << hex4(col["usage_page"].get<unsigned>()) << " usage 0x"
                << hex4(col["usage"].get<unsigned>()) << (col["vendor"].get<bool>() ? " (vendor-defined)" : "") << ":";
      for (const auto& r : n["reports"])
        if (r["collection"].get<std::size_t>() == c)
          std::cout << " " << r["kind"].get<std::string>()
                    << (r["id"].get<int>() ? " ID " + std::to_string(r["id"].get<int>()) : "") << " "
                    << r["bytes"].get<std::size_t>() << " bytes;";
      std::cout << "\n";
    }
  }
  const auto& chosen = j["chosen"];
  // The three routes print in this fixed order. Both branches of probe fill all three keys of
  // `chosen`.
  for (const auto& [key, label] : {std::pair{"feature", "Feature reports"}, std::pair{"output", "Output packets"},
                                   std::pair{"events", "Events"}}) {
    const auto& r = chosen[key];
    std::cout << label << ": ";
    if (r["path"].is_null())
      std::cout << "none";
    else
      std::cout << r["path"].get<std::string>() << ", "
                << (r["report_id"].get<int>() ? "report ID " + std::to_string(r["report_id"].get<int>())
                                              : std::string("no report ID"));
    std::cout << " (" << r["why"].get<std::string>() << ")\n";
  }
  const auto& rule = j["udev_rule"];
  std::cout << "udev rule: ";
  if (!rule["installed"].get<bool>())
    std::cout << "not installed\n";
  else
    std::cout << rule["path"].get<std::string>()
              << (rule["matches_hid_device"].get<bool>() ? "" : " (an older rule: it does not match the HID device)")
              << "\n";
  const std::string e = j["last_error"].get<std::string>();
  std::cout << "Last error: " << (e.empty() ? "none" : e) << "\n";
}

int probe(Options& options, const DeviceDescription& description, TransportStack& stack, bool as_json) {
  char hid_id[32];
  // The mouse's HID_ID as the nodes are matched by, with a '*' for the bus. For example, vid
  // 0x1234 and pid 0x5678 give "*:00001234:00005678".
  std::snprintf(hid_id, sizeof hid_id, "*:%08X:%08X", description.vid, description.pid);
  char searched[128];
  std::snprintf(searched, sizeof searched,
                "every hidraw node udev lists (the mouse's by its HID_ID), and hidapi's enumeration of %04x:%04x",
                description.vid, description.pid);
  json j = {{"transport", options.transport},
            {"vid", description.vid},
            {"pid", description.pid},
            {"hid_id", hid_id},
            {"searched", searched}};
  // device builds the stack without decorators, so backend is also top. Only the hid backend has
  // nodes to show.
  auto* hid = dynamic_cast<HidTransport*>(stack.backend.get());
  if (hid) {
    hid->set_vid_pid(description.vid, description.pid);
    const HidTransport::Probe p = hid->probe();
    json nodes = json::array(), looked_at = json::array();
    for (const auto& n : p.nodes) {
      looked_at.push_back({{"path", n.path}, {"hid_id", n.hid_id}, {"ours", n.ours}});
      // looked_at keeps every node seen; nodes keeps only those marked as the mouse's.
      if (n.ours) nodes.push_back(node_json(n));
    }
    j["looked_at"] = looked_at;
    j["nodes"] = nodes;
    j["chosen"] = {{"from_descriptors", p.routes.from_descriptors},
                   {"feature", route_json(p.routes.feature)},
                   {"output", route_json(p.routes.output)},
                   {"events", route_json(p.routes.events)}};
    j["opened"] = p.opened;
    j["access_denied"] = p.access_denied;
    j["last_error"] = p.last_error;
  } else {
    // Another backend has no hidraw nodes to show: only whether it reached the mouse.
    j["searched"] = "nothing: the " + options.transport + " transport has no hidraw nodes";
    j["looked_at"] = json::array();
    j["nodes"] = json::array();
    const HidRoute none{"", 0, "the " + options.transport + " transport has no hidraw nodes"};
    j["chosen"] = {{"from_descriptors", false},
                   {"feature", route_json(none)},
                   {"output", route_json(none)},
                   {"events", route_json(none)}};
    // For other backends, the open itself is the whole probe.
    j["opened"] = open_mouse(*stack.top, description);
    j["access_denied"] = stack.top->access_denied();
    j["last_error"] = stack.top->last_error();
  }
  const UdevRuleStatus rule = find_udev_rule(udev_rule_folders(), description.vid, description.pid);
  j["udev_rule"] = {{"installed", rule.installed()},
                    {"path", rule.installed() ? json(rule.path.string()) : json(nullptr)},
                    {"matches_hid_device", rule.keys_on_hid_id}};
  if (as_json)
    std::cout << j.dump(2) << "\n";
  else
    print_probe(j);
  // Exit status 1 when the mouse could not be opened, in either output form.
  return j["opened"].get<bool>() ? 0 : 1;
}

int device(Options& options, bool as_json, bool probe_nodes) {
  Workspace ws;
  std::string error;
  if (!ws.open(options.home, &error)) return fail(error);
  TransportStack stack;
  if (!stack.build(options.transport, false, "", &error)) return fail(error);
  // --probe replaces the normal report entirely, including the virtual mouse's state.
  if (probe_nodes) return probe(options, ws.description, stack, as_json);
  json j;
  j["transport"] = options.transport;
  j["vid"] = ws.description.vid;
  j["pid"] = ws.description.pid;
  // access_denied and last_error are added to the JSON only when the open failed.
  const bool present = open_mouse(*stack.top, ws.description);
  j["connected"] = present;
  if (!present) {
    j["access_denied"] = stack.top->access_denied();
    j["last_error"] = stack.top->last_error();
  }
  if (present) {
    DeviceLink link(*stack.top);
    // The firmware version is asked for only with the mouse open. "firmware" is left out when the
    // read fails, while the expected version is still given.
    const auto v = link.query_version();
    if (v.read) j["firmware"] = {{"high", v.high}, {"low", v.low}};
    j["firmware_expected"] = {{"high", ws.description.ver_h}, {"low", ws.description.ver_l}};
  }
  if (options.transport == "virtual") {
    VirtualMouseClient client(virtual_mouse_socket_path());
    // A failed request to the virtual mouse server leaves its state out without failing the
    // command. A reply with a "state" member gives just that member.
    if (auto dump = client.request({{"op", "dump"}}, &error))
      j["virtual_mouse"] = dump->contains("state") ? (*dump)["state"] : *dump;
  }
  if (as_json) {
    std::cout << j.dump(2) << "\n";
  } else {
    // Denial only matters when the mouse was not opened; an open mouse always shows as connected.
    const bool denied = !present && stack.top->access_denied();
    std::cout << "Transport: " << options.transport << "\nMouse "
              << (present ? "connected" : denied ? "connected but not opened" : "not found");
    char ids[32];
    std::snprintf(ids, sizeof ids, " (%04x:%04x)", ws.description.vid, ws.description.pid);
    std::cout << ids << "\n";
    if (denied) std::cout << "Why: " << stack.top->last_error() << "\n";
    if (j.contains("firmware"))
      std::cout << "Firmware: " << j["firmware"]["high"].get<int>() << "." << j["firmware"]["low"].get<int>()
                << " (expected " << ws.description.ver_h << "." << ws.description.ver_l << ")\n";
    if (j.contains("virtual_mouse")) print_virtual_summary(j["virtual_mouse"]);
  }
  // The exit status depends only on whether the mouse opened, not on the firmware read or the
  // virtual state.
  return present ? 0 : 1;
}

// A message of the mouse by what it means. Profiles and DPI levels count from 1, as the mouse
// and the window number them.
json event_json(const DeviceMessage& msg) {
  // The folded code carries a class in its high 16 bits and a value in its low 16. For example,
  // 0x00020003 gives class 2, value 3.
  const std::uint32_t code = fold_event(msg);
  const std::uint32_t event_class = code >> 16;
  const std::uint32_t value = code & 0xFFFF;
  if (event_class == kClassConnection && value == 1) return {{"event", "arrived"}};
  if (event_class == kClassConnection && value == 2) return {{"event", "removed"}};
  // The low byte of the class is ignored, so every class sharing a family constant's high byte is
  // handled by that case.
  switch (event_class & 0xFF00) {
    case kClassReportRate:
      // A rate code index_from_rate_code does not know, a DPI level outside 1..8 or a profile
      // outside 1..5 breaks out to the "unknown" reply with the raw message.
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
  // The callback may run apart from this loop, so it only queues under m and notifies; decoding
  // and printing are left to the loop.
  stack.top->open_monitor([&](const DeviceMessage& msg) {
    {
      std::lock_guard lock(m);
      queue.push_back(msg);
    }
    cv.notify_one();
  });
  // The mouse's own presses come as input reports of an opened device (the hid backend reads
  // them only then), so the mouse is opened as the program opens it, again after each arrival.
  open_mouse(*stack.top, ws.description);
  // Printed and flushed only once the monitor is open, so a reader of the output knows events from
  // here on are caught.
  std::printf("{\"ready\":true}\n");
  std::fflush(stdout);
  // One deadline for the whole run, not one per event. For example, timeout 10 with count 0 prints
  // events for 10 s, then returns 0.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  int seen = 0;
  // count 0 means no limit, so only the deadline ends the loop.
  while (count == 0 || seen < count) {
    std::unique_lock lock(m);
    // wait_until returns false only when the deadline passes with the queue still empty.
    if (!cv.wait_until(lock, deadline, [&] { return !queue.empty(); })) break;
    const DeviceMessage msg = queue.front();
    queue.pop_front();
    // Unlocked before the reopen and the output, so the callback can keep queueing meanwhile.
    lock.unlock();
    // A removal (wparam 0) closes both devices so a later arrival can open them afresh. The event
    // is printed either way.
    if (msg.message == kMsgConnectionEvent && msg.wparam == 0) {
      stack.top->close_feature_device();
      stack.top->close_report_device();
    }
    // On arrival (wparam 1), the mouse is reopened so its own input reports keep coming.
    if (msg.message == kMsgConnectionEvent && msg.wparam == 1) open_mouse(*stack.top, ws.description);
    std::printf("%s\n", event_json(msg).dump().c_str());
    std::fflush(stdout);
    ++seen;
  }
  stack.top->close_monitor();
  // Too few events fail only when a count was given. For example, --count 3 with 2 in time prints
  // "2 of 3 events arrived in 10 s" and returns 1.
  if (count > 0 && seen < count) {
    std::fprintf(stderr, "tarnctl: %d of %d events arrived in %g s\n", seen, count, timeout);
    return 1;
  }
  return 0;
}

}  // namespace

// A full write of the given configuration with no last-applied file, no trace, and with the pauses
// kept.
int apply_configuration(Options& options, int config) { return apply(options, config, "", "", false); }

void register_device_commands(CLI::App& app, Options& options) {
  struct ApplyArgs {
    int config = -1;
    std::string last_applied;
    std::string trace;
    bool no_wait = false;
  };
  // A shared pointer, because the callbacks CLI11 keeps hold it after this function returns, and
  // the option bindings write into it.
  auto args = std::make_shared<ApplyArgs>();
  auto* a = app.add_subcommand("apply", "Write a configuration to the mouse, as the first write after start-up");
  a->add_option("--config", args->config, "Configuration index, from 0 (default: the selected one)")
      ->check(index_check("a configuration index"));
  a->add_option("--last-applied", args->last_applied,
                "A .pbin holding what the mouse has now; only what differs is sent");
  a->add_option("--trace", args->trace, "Append every transport call to this regular file (- for standard output)");
  a->add_flag("--no-wait", args->no_wait, "Log the pauses without sleeping (virtual transport only)");
  // The callback only records what to run in options.run. The command itself runs after parsing,
  // when the caller invokes options.run.
  a->callback([&options, args] {
    options.run = [&options, args] {
      return apply(options, args->config, args->last_applied, args->trace, args->no_wait);
    };
  });

  struct DeviceArgs {
    bool json = false;
    bool probe = false;
  };
  auto dargs = std::make_shared<DeviceArgs>();
  auto* d = app.add_subcommand("device", "Show the connection, the firmware version and the virtual mouse's state");
  d->add_flag("--json", dargs->json, "Print JSON");
  d->add_flag("--probe", dargs->probe,
              "Show the mouse's hidraw nodes, their reports, which carry what and why, the udev rule, the last error");
  d->callback(
      [&options, dargs] { options.run = [&options, dargs] { return device(options, dargs->json, dargs->probe); }; });

  struct WatchArgs {
    int count = 0;
    double timeout = 10;
  };
  auto wargs = std::make_shared<WatchArgs>();
  auto* w = app.add_subcommand("watch", "Print the mouse's events (arrival, removal, its own button changes)");
  // --count accepts only 1 and up. Its default 0, meaning no limit, comes only from leaving it
  // out.
  w->add_option("--count", wargs->count, "Stop after this many events (exit 1 if fewer arrive)")
      ->check(positive_check());
  w->add_option("--timeout", wargs->timeout, "Stop after this many seconds")->check(positive_seconds_check());
  w->callback(
      [&options, wargs] { options.run = [&options, wargs] { return watch(options, wargs->count, wargs->timeout); }; });
}

}  // namespace tarn::cli
