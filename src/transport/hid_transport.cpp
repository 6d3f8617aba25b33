/*
 * Drives the real mouse through hidapi, with udev finding its hidraw nodes, reading their report
 * descriptors and reporting hotplug. find_nodes merges the udev and hidapi lists, choose_routes
 * decides which node and report ID carry feature reports, output chunks and input events, and
 * open_device opens each chosen node once and keeps the handles under device_mutex_. Each feature,
 * write and read call adds or strips the report ID around the caller's bytes. A monitor thread,
 * run between open_monitor and close_monitor, turns udev add and remove events into connection
 * messages and polls the events handle for the mouse's own input reports.
 */
#include "transport/hid_transport.hpp"

#include <hidapi/hidapi.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tarn {

// Needs a class byte and a value byte, and only classes 0x05, 0x07 and 0x08 become messages, the
// class shifted into the high byte of the second field. Example: 07 03 gives {kMsgDeviceEvent,
// 0x0700, 3}, while 01 03 or a single byte gives nothing.
std::optional<DeviceMessage> input_report_to_message(const std::uint8_t* report, std::size_t length) {
  if (length < 2) return std::nullopt;
  const std::uint8_t event_class = report[0];
  if (event_class != 0x05 && event_class != 0x07 && event_class != 0x08) return std::nullopt;
  return DeviceMessage{kMsgDeviceEvent, static_cast<std::uint32_t>(event_class) << 8, report[1]};
}

// Report ID 0 means the report has no ID byte. Otherwise the first byte must be that ID and is
// dropped before decoding, so ID 4 and 04 07 03 decode as 07 03.
std::optional<DeviceMessage> input_report_to_message(const std::uint8_t* report, std::size_t length,
                                                     std::uint8_t report_id) {
  if (report_id == 0) return input_report_to_message(report, length);
  if (length < 1 || report[0] != report_id) return std::nullopt;
  return input_report_to_message(report + 1, length - 1);
}

// Used when descriptors cannot decide: the first interface in list order with a usage page of
// 0xFF00 or above, else the one with the highest interface number. The result is nullopt only for
// an empty list.
std::optional<HidInterfaceInfo> choose_interface(const std::vector<HidInterfaceInfo>& interfaces) {
  if (interfaces.empty()) return std::nullopt;
  for (const auto& i : interfaces)
    if (i.usage_page >= 0xFF00) return i;
  return *std::max_element(interfaces.begin(), interfaces.end(),
                           [](const auto& a, const auto& b) { return a.interface_number < b.interface_number; });
}

// Returns length + 1 bytes with the report ID (0 for none) in front, as hidapi takes them; an
// 8-byte report with ID 0 becomes 9 bytes starting 00.
std::vector<unsigned char> frame_report(const std::uint8_t* bytes, std::size_t length, std::uint8_t report_id) {
  std::vector<unsigned char> buf(length + 1, 0);
  buf[0] = report_id;
  if (length) std::memcpy(buf.data() + 1, bytes, length);
  return buf;
}

// True only for exactly three colon-separated hex fields of one to eight digits with nothing after
// them, the second equal to vid and the third to pid. Example: "0003:00001234:00005678" matches
// vid 0x1234 and pid 0x5678.
bool hid_id_matches(const std::string& hid_id, std::uint32_t vid, std::uint32_t pid) {
  // Three hex fields separated by colons, as the kernel writes them ("%04X:%08X:%08X").
  unsigned long fields[3];
  const char* at = hid_id.c_str();
  for (int i = 0; i < 3; ++i) {
    // strtoul would skip blanks and accept a sign, so each field must begin with a hex digit.
    if (!std::isxdigit(static_cast<unsigned char>(*at))) return false;
    char* end = nullptr;
    errno = 0;
    fields[i] = std::strtoul(at, &end, 16);
    // errno catches a value too large for unsigned long; more than eight digits is refused as
    // well.
    if (errno != 0 || end == at || end - at > 8) return false;
    if (i < 2 && *end != ':') return false;
    if (i == 2 && *end != '\0') return false;
    at = end + 1;
  }
  return fields[1] == vid && fields[2] == pid;
}

// ---- the choice of nodes and report IDs ---------------------------------------------------------

namespace {

// Masked to 16 bits, so "0x", four digits and the terminator take 7 of the 8 bytes.
std::string hex4(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", v & 0xFFFF);
  return buf;
}

std::string collection_words(const HidCollection& c) {
  return (c.vendor() ? "the vendor-defined collection (usage page " : "a collection of usage page ") +
         hex4(c.usage_page) + ", usage " + hex4(c.usage) + ")";
}

// Points into a node's parsed descriptor, so it stays valid only as long as the nodes vector it
// came from.
struct Candidate {
  std::size_t node;
  const HidReport* report;
  const HidCollection* collection;
};

// Every report of `kind` and the given size (or at least `min_bytes` when `exact` is false) on
// the parsed nodes, in node and report order.
std::vector<Candidate> candidates(const std::vector<HidNodeInfo>& nodes, ReportKind kind, std::size_t bytes,
                                  bool exact) {
  std::vector<Candidate> out;
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    // Nodes not of the mouse, or whose descriptor was not parsed, contribute nothing.
    if (!nodes[n].ours || !nodes[n].parsed) continue;
    const auto& d = *nodes[n].parsed;
    for (const auto& r : d.reports)
      if (r.kind == kind && (exact ? r.bytes() == bytes : r.bytes() >= bytes))
        out.push_back({n, &r, &d.collections[r.collection]});
  }
  return out;
}

// The best candidate: one in a vendor-defined collection, then one on `same_node`, then the first.
HidRoute pick(const std::vector<HidNodeInfo>& nodes, const std::vector<Candidate>& found, const std::string& what,
              const std::string& same_node) {
  HidRoute route;
  if (found.empty()) return route;
  // Rank from 0 to 3, lower being better: a vendor-defined collection adds 0 instead of 2, and
  // being on same_node adds 0 instead of 1. A vendor report on another node (1) therefore beats a
  // plain one on same_node (2).
  auto rank = [&](const Candidate& c) {
    return (c.collection->vendor() ? 0 : 2) + (nodes[c.node].path == same_node ? 0 : 1);
  };
  // min_element keeps the first of equal ranks, so ties go to node and report order.
  const auto best = std::min_element(found.begin(), found.end(),
                                     [&](const Candidate& a, const Candidate& b) { return rank(a) < rank(b); });
  route.path = nodes[best->node].path;
  route.report_id = best->report->id;
  route.why = what + (best->report->id ? " with report ID " + std::to_string(best->report->id) : " without report ID") +
              " in " + collection_words(*best->collection);
  if (found.size() == 1) {
    route.why += "; the only one";
  } else {
    route.why += "; " + std::to_string(found.size()) + " candidates, ";
    // The text credits the vendor preference only when the winner is the single vendor-defined
    // candidate; otherwise order broke the tie.
    const bool vendor_decided =
        best->collection->vendor() &&
        std::count_if(found.begin(), found.end(), [](const Candidate& c) { return c.collection->vendor(); }) == 1;
    route.why += vendor_decided ? "the vendor-defined one preferred" : "the first of the best taken";
  }
  return route;
}

}  // namespace

// Chooses a node and report ID for each kind. Example: one node with a vendor-defined collection
// holding an 8-byte feature report and a 64-byte output report gets both, and the events then
// prefer that node too.
HidRoutes choose_routes(const std::vector<HidNodeInfo>& nodes) {
  HidRoutes routes;
  std::vector<HidInterfaceInfo> all;
  // Counts nodes of the mouse whose descriptor is missing or failed to parse.
  std::size_t unparsed = 0;
  for (const auto& n : nodes) {
    if (!n.ours) continue;
    all.push_back({n.path, n.interface_number, n.usage_page});
    if (!n.parsed) ++unparsed;
  }
  if (all.empty()) {
    routes.feature.why = routes.output.why = routes.events.why = "no hidraw node of the mouse";
    return routes;
  }
  // The feature route is chosen first so that the output route can prefer its node; sizes must
  // match exactly.
  routes.feature =
      pick(nodes, candidates(nodes, ReportKind::feature, kReportSize, true), "an 8-byte feature report", "");
  routes.output = pick(nodes, candidates(nodes, ReportKind::output, kChunkSize, true), "a 64-byte output report",
                       routes.feature.path);
  // The fallback applies only when something went unparsed and a required kind is missing. If
  // every descriptor parsed, the missing kind is reported instead. Example: with 1 of 2
  // descriptors unreadable and no 64-byte output report on the other node, the reason begins "1 of
  // 2 report descriptors could not be read".
  if (unparsed > 0 && (!routes.feature.found() || !routes.output.found())) {
    // Not enough read: every kind goes where it went before descriptors were read.
    const auto old = choose_interface(all);
    // all is not empty here, so old always holds a value.
    const bool vendor = old->usage_page >= kVendorUsagePage;
    const std::string what = unparsed == all.size()
                                 ? "no report descriptor could be read or parsed"
                                 : std::to_string(unparsed) + " of " + std::to_string(all.size()) +
                                       " report descriptors could not be read or parsed and the others show no " +
                                       (routes.feature.found() ? "64-byte output report" : "8-byte feature report");
    const std::string why =
        what + ": " +
        (vendor ? "the interface hidapi gives a vendor-defined usage page" : "the highest-numbered interface") +
        ", without report IDs";
    // All three kinds share that node with report ID 0, and from_descriptors stays false.
    routes.feature = routes.output = routes.events = HidRoute{old->path, 0, why};
    return routes;
  }
  routes.from_descriptors = true;
  if (!routes.feature.found()) routes.feature.why = "no report descriptor of the mouse shows an 8-byte feature report";
  if (!routes.output.found()) routes.output.why = "no report descriptor of the mouse shows a 64-byte output report";
  // Events: an input report of two bytes or more (class and value) in a vendor-defined collection,
  // on the feature node when it has one. Input reports of other collections are pointer motion,
  // keys and the like, never the mouse's changes.
  auto events = candidates(nodes, ReportKind::input, 2, false);
  std::erase_if(events, [](const Candidate& c) { return !c.collection->vendor(); });
  // Events prefer the feature node, which often leaves a single handle to open. A missing events
  // route is no error: open_device goes on without events.
  routes.events = pick(nodes, events, "an input report", routes.feature.path);
  if (!routes.events.found())
    routes.events.why = "no input report of two bytes or more in a vendor-defined collection: no events are read";
  return routes;
}

// ---- the udev rule ------------------------------------------------------------------------------

std::vector<std::filesystem::path> udev_rule_folders() {
  // find_udev_rule searches these folders in this order and stops at the first one holding the
  // rule file.
  return {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d", "/usr/lib/udev/rules.d",
          "/lib/udev/rules.d"};
}

UdevRuleStatus find_udev_rule(const std::vector<std::filesystem::path>& folders, std::uint32_t vid, std::uint32_t pid) {
  UdevRuleStatus status;
  char key[32];
  // The text a rule keyed on the HID device contains in its KERNELS== match, for example
  // ":1234:5678." for vid 0x1234 and pid 0x5678, each masked to 16 bits.
  std::snprintf(key, sizeof key, ":%04X:%04X.", vid & 0xFFFF, pid & 0xFFFF);
  for (const auto& folder : folders) {
    const auto file = folder / kUdevRuleName;
    std::ifstream in(file);
    if (!in) continue;
    // The path is recorded whether or not a matching line follows, so an older rule is still
    // reported with its location.
    status.path = file;
    std::string line;
    while (std::getline(in, line)) {
      const auto hash = line.find('#');
      // Everything after # is dropped before matching, so a commented-out KERNELS line does not
      // count.
      if (hash != std::string::npos) line.erase(hash);
      if (line.find("KERNELS==") != std::string::npos && line.find(key) != std::string::npos)
        status.keys_on_hid_id = true;
    }
    break;  // the first folder's file hides the others of the same name
  }
  return status;
}

// Replaces the set with the given nodes, minus empty and repeated ones, and says whether any
// remain. The monitor sends no message for this starting state.
bool HidNodes::seed(std::vector<std::string> nodes) {
  nodes_.clear();
  for (auto& n : nodes)
    if (!n.empty() && std::find(nodes_.begin(), nodes_.end(), n) == nodes_.end()) nodes_.push_back(std::move(n));
  return present();
}

// True only when the set goes from empty to one node, so a mouse with several hidraw nodes gives
// one connect message; empty and duplicate names are ignored.
bool HidNodes::add(const std::string& node) {
  if (node.empty() || std::find(nodes_.begin(), nodes_.end(), node) != nodes_.end()) return false;
  nodes_.push_back(node);
  return nodes_.size() == 1;
}

// True only when the last node leaves; an unknown node changes nothing.
bool HidNodes::remove(const std::string& node) {
  const auto it = std::find(nodes_.begin(), nodes_.end(), node);
  if (it == nodes_.end()) return false;
  nodes_.erase(it);
  return nodes_.empty();
}

// ---- the real libraries -------------------------------------------------------------------------

namespace {

// hidapi behind the HidApi interface. The library is initialised for this object's lifetime, and a
// Handle carries the hid_device pointer, with 0 for a failed open.
class RealHidApi final : public HidApi {
 public:
  RealHidApi() { hid_init(); }
  ~RealHidApi() override { hid_exit(); }
  std::vector<HidInterfaceInfo> enumerate(std::uint32_t vid, std::uint32_t pid) override {
    std::vector<HidInterfaceInfo> found;
    hid_device_info* list = hid_enumerate(static_cast<unsigned short>(vid), static_cast<unsigned short>(pid));
    // A null path becomes an empty string rather than being dropped.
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
    // The wide error text is narrowed one character at a time, and anything outside ASCII becomes
    // '?'. A null error gives an empty string.
    for (; e && *e; ++e) out += *e < 0x80 ? static_cast<char>(*e) : '?';
    return out;
  }

 private:
  static hid_device* dev(Handle d) { return reinterpret_cast<hid_device*>(d); }
};

// The HID device above a hidraw node, whose HID_ID names the mouse whatever bus or parent it has
// (a USB interface, Bluetooth, uhid).
udev_device* hid_parent(udev_device* hidraw) {
  return udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
}

// Empty when there is no HID parent or it has no HID_ID, which hid_id_matches then rejects.
std::string hid_id_of(udev_device* hidraw) {
  udev_device* hid = hid_parent(hidraw);
  const char* id = hid ? udev_device_get_property_value(hid, "HID_ID") : nullptr;
  return id ? id : "";
}

bool is_our_mouse(udev_device* dev, std::uint32_t vid, std::uint32_t pid) {
  return hid_id_matches(hid_id_of(dev), vid, pid);
}

// The report descriptor as the kernel keeps it in sysfs (binary, so read as a file).
void read_descriptor(udev_device* hidraw, HidNodeInfo& node) {
  udev_device* hid = hid_parent(hidraw);
  const char* syspath = hid ? udev_device_get_syspath(hid) : nullptr;
  if (!syspath) {
    node.descriptor_error = "no HID device above the node";
    return;
  }
  const std::string file = std::string(syspath) + "/report_descriptor";
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    node.descriptor_error = file + ": " + std::strerror(errno);
    return;
  }
  std::vector<std::uint8_t> bytes;
  char buf[512];
  // Reads 512-byte pieces until end of file, with gcount keeping the last short piece. Reading
  // stops once more than kMaxDescriptorBytes have gathered, so up to 512 bytes past that limit are
  // kept.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.insert(bytes.end(), buf, buf + in.gcount());
    if (bytes.size() > kMaxDescriptorBytes) break;
  }
  // Only a hard stream error counts; the failbit set by reaching the end is expected.
  if (in.bad()) {
    node.descriptor_error = file + ": read error";
    return;
  }
  // The descriptor is set only on success; otherwise descriptor_error explains and find_nodes
  // leaves the node unparsed.
  node.descriptor = std::move(bytes);
}

class RealUdevSource final : public UdevSource {
 public:
  // If udev_new or the monitor fails, that pointer stays null: scan and nodes then return nothing
  // and fd() gives -1, which poll ignores.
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
    for_each_hidraw([&](udev_device* dev) {
      // Devices without a device file are skipped.
      if (is_our_mouse(dev, vid, pid) && udev_device_get_devnode(dev)) ours.emplace_back(udev_device_get_devnode(dev));
    });
    return ours;
  }
  std::vector<HidNodeInfo> nodes(std::uint32_t vid, std::uint32_t pid) override {
    std::vector<HidNodeInfo> found;
    for_each_hidraw([&](udev_device* dev) {
      const char* devnode = udev_device_get_devnode(dev);
      if (!devnode) return;
      HidNodeInfo n;
      n.path = devnode;
      n.hid_id = hid_id_of(dev);
      n.ours = hid_id_matches(n.hid_id, vid, pid);
      // Access is checked here so that open_device can tell a permission problem from another open
      // failure.
      n.readable = ::access(devnode, R_OK) == 0;
      n.writable = ::access(devnode, W_OK) == 0;
      // Descriptors are read only for the mouse's own nodes.
      if (n.ours) read_descriptor(dev, n);
      found.push_back(std::move(n));
    });
    return found;
  }
  int fd() override { return monitor_ ? udev_monitor_get_fd(monitor_) : -1; }
  std::optional<Event> receive(std::uint32_t vid, std::uint32_t pid) override {
    udev_device* dev = monitor_ ? udev_monitor_receive_device(monitor_) : nullptr;
    if (!dev) return std::nullopt;
    Event e;
    e.action = udev_device_get_action(dev) ? udev_device_get_action(dev) : "";
    e.node = udev_device_get_devnode(dev) ? udev_device_get_devnode(dev) : "";
    // ours is judged only for add; a remove is matched by its node path against the nodes already
    // held.
    e.ours = e.action == "add" && is_our_mouse(dev, vid, pid);
    udev_device_unref(dev);
    return e;
  }

 private:
  // Calls `visit` with every hidraw device udev knows; each is released afterwards.
  template <typename Visit>
  void for_each_hidraw(Visit visit) {
    if (!udev_) return;
    udev_enumerate* e = udev_enumerate_new(udev_);
    udev_enumerate_add_match_subsystem(e, "hidraw");
    udev_enumerate_scan_devices(e);
    for (udev_list_entry* entry = udev_enumerate_get_list_entry(e); entry; entry = udev_list_entry_get_next(entry)) {
      udev_device* dev = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
      if (!dev) continue;
      visit(dev);
      udev_device_unref(dev);
    }
    udev_enumerate_unref(e);
  }
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
};

}  // namespace

// Default for sources that can only list device files: each is taken as the mouse's and has no
// descriptor, so choose_routes falls back to the interface choice.
std::vector<HidNodeInfo> UdevSource::nodes(std::uint32_t vid, std::uint32_t pid) {
  std::vector<HidNodeInfo> out;
  for (auto& path : scan(vid, pid)) {
    HidNodeInfo n;
    n.path = std::move(path);
    n.ours = true;
    n.descriptor_error = "not read";
    out.push_back(std::move(n));
  }
  return out;
}

std::unique_ptr<HidApi> make_hidapi() { return std::make_unique<RealHidApi>(); }
std::unique_ptr<UdevSource> make_udev_source() { return std::make_unique<RealUdevSource>(); }

// ---- the backend --------------------------------------------------------------------------------

HidTransport::HidTransport() : HidTransport(make_hidapi(), make_udev_source) {}

// The udev factory is called anew by find_nodes and by the monitor thread, so each has its own
// udev context; a null factory leaves only hidapi's list.
HidTransport::HidTransport(std::unique_ptr<HidApi> api, std::function<std::unique_ptr<UdevSource>()> udev)
    : api_(std::move(api)), make_udev_(std::move(udev)) {}

// The monitor thread is stopped before the handles it reads are closed.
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

// Read by find_nodes, access_advice and the monitor thread at their next use; it changes nothing
// already open.
void HidTransport::set_vid_pid(std::uint32_t vid, std::uint32_t pid) {
  vid_ = vid;
  pid_ = pid;
}

bool HidTransport::access_denied() const {
  std::lock_guard lock(error_mutex_);
  return access_denied_;
}

// Merges udev's nodes and hidapi's interfaces by path, then parses the descriptors of the mouse's
// nodes.
std::vector<HidNodeInfo> HidTransport::find_nodes() {
  std::vector<HidNodeInfo> nodes;
  if (const auto udev = make_udev_ ? make_udev_() : nullptr) nodes = udev->nodes(vid_, pid_);
  // hidapi may know a node udev did not list; and it gives the interface number and usage page
  // the choice of old goes by.
  for (const auto& i : api_->enumerate(vid_, pid_)) {
    auto it = std::find_if(nodes.begin(), nodes.end(), [&](const HidNodeInfo& n) { return n.path == i.path; });
    if (it == nodes.end()) {
      HidNodeInfo n;
      n.path = i.path;
      n.ours = true;
      n.descriptor_error = "not listed by udev";
      nodes.push_back(std::move(n));
      // Points at the appended node, since push_back may move the storage.
      it = nodes.end() - 1;
    }
    // Anything hidapi lists for the vid and pid counts as the mouse, even when udev's HID_ID check
    // said otherwise.
    it->ours = true;
    it->interface_number = i.interface_number;
    it->usage_page = i.usage_page;
  }
  for (auto& n : nodes) {
    if (!n.ours || !n.descriptor) continue;
    std::string error;
    // Only nodes with descriptor bytes are parsed; a parse failure puts the parser's reason in
    // descriptor_error.
    n.parsed = parse_report_descriptor(n.descriptor->data(), n.descriptor->size(), &error);
    if (!n.parsed) n.descriptor_error = error;
  }
  return nodes;
}

// Covers three cases: no rule file, a rule without the HID_ID key, or a rule already installed.
// Each ends with the same advice to retrigger udev or replug.
std::string HidTransport::access_advice(const std::string& path) const {
  const UdevRuleStatus rule = find_udev_rule(udev_rule_folders(), vid_, pid_);
  std::string text = "the mouse is connected, but this user may not open " + path + " (permission denied). ";
  if (!rule.installed())
    text += std::string("Install the udev rule ") + kUdevRuleName +
            " (the package puts it in /usr/lib/udev/rules.d; by hand: sudo cp 70-tarn-mouse.rules "
            "/etc/udev/rules.d/ && sudo udevadm control --reload), then ";
  else if (!rule.keys_on_hid_id)
    text += "The udev rule at " + rule.path.string() +
            " is an older one that does not match the mouse's HID device: replace it with the packaged one, then ";
  else
    text += "The udev rule is installed (" + rule.path.string() + "): ";
  text += "run \"sudo udevadm trigger\" or unplug the mouse and plug it in again.";
  return text;
}

// A second call while the device is open returns true without looking for nodes again.
bool HidTransport::open_device() {
  std::lock_guard lock(device_mutex_);
  if (!opened_.empty()) return true;
  {
    // Cleared on each attempt so that an earlier denial does not outlast it; error_mutex_ is taken
    // inside device_mutex_ here and in note_error.
    std::lock_guard error_lock(error_mutex_);
    access_denied_ = false;
  }
  const std::vector<HidNodeInfo> nodes = find_nodes();
  HidRoutes routes = choose_routes(nodes);
  // Stored before any failure return so that probe can show why nothing was opened.
  routes_ = routes;
  if (std::none_of(nodes.begin(), nodes.end(), [](const HidNodeInfo& n) { return n.ours; })) {
    note_error("no mouse found");
    return false;
  }
  // Feature and output routes are required; the events route may be missing.
  if (!routes.feature.found() || !routes.output.found()) {
    note_error(!routes.feature.found() ? routes.feature.why : routes.output.why);
    return false;
  }
  // One handle per node, shared by the kinds that go there.
  std::vector<std::string> paths;
  // Routes with the same path share one handle, so each path is opened once.
  for (const HidRoute* r : {&routes.feature, &routes.output, &routes.events})
    if (r->found() && std::find(paths.begin(), paths.end(), r->path) == paths.end()) paths.push_back(r->path);
  std::vector<HidApi::Handle> handles;
  for (const auto& path : paths) {
    const HidApi::Handle h = api_->open_path(path);
    if (!h) {
      // On a failed open the handles opened so far are closed, and opened_ stays empty.
      for (const auto opened : handles) api_->close(opened);
      const auto node = std::find_if(nodes.begin(), nodes.end(), [&](const HidNodeInfo& n) { return n.path == path; });
      const bool denied = node != nodes.end() && (!node->readable || !node->writable);
      note_error(denied ? access_advice(path) : path + " cannot be opened");
      std::lock_guard error_lock(error_mutex_);
      access_denied_ = denied;
      return false;
    }
    handles.push_back(h);
  }
  auto handle_of = [&](const HidRoute& r) -> HidApi::Handle {
    if (!r.found()) return 0;
    // paths and handles were filled in the same order, so a route's index in paths is also the
    // index of its handle.
    return handles[static_cast<std::size_t>(std::find(paths.begin(), paths.end(), r.path) - paths.begin())];
  };
  opened_ = handles;
  feature_ = handle_of(routes.feature);
  output_ = handle_of(routes.output);
  events_ = handle_of(routes.events);
  feature_id_ = routes.feature.report_id;
  output_id_ = routes.output.report_id;
  events_id_ = routes.events.report_id;
  return true;
}

// Expects device_mutex_ to be held. Each kind's handle goes back to 0, so later calls report "not
// open".
void HidTransport::close_handles() {
  for (const auto h : opened_) api_->close(h);
  opened_.clear();
  feature_ = output_ = events_ = 0;
}

// Closes every handle, so closing either the feature or the report device closes both.
void HidTransport::close_device() {
  std::lock_guard lock(device_mutex_);
  close_handles();
}

// Opens the device, or finds it already open, then lists the nodes again, so p.nodes is a fresh
// enumeration rather than the one routes_ came from.
HidTransport::Probe HidTransport::probe() {
  Probe p;
  p.opened = open_device();
  p.nodes = find_nodes();
  {
    std::lock_guard lock(device_mutex_);
    p.routes = routes_;
  }
  p.access_denied = access_denied();
  p.last_error = last_error();
  return p;
}

bool HidTransport::open_feature_device() { return open_device(); }
void HidTransport::close_feature_device() { close_device(); }
bool HidTransport::open_report_device() { return open_device(); }
void HidTransport::close_report_device() { close_device(); }

bool HidTransport::set_feature(const std::uint8_t* report, std::size_t length) {
  std::lock_guard lock(device_mutex_);
  if (!feature_) {
    note_error("not open");
    return false;
  }
  // Framed with the route's report ID, 0 when it has none; hidapi returns a negative value on
  // failure.
  const auto buf = frame_report(report, length, feature_id_);
  if (api_->send_feature_report(feature_, buf.data(), buf.size()) >= 0) return true;
  note_error(api_->error(feature_));
  return false;
}

bool HidTransport::get_feature(std::uint8_t* buffer, std::size_t length) {
  std::lock_guard lock(device_mutex_);
  if (!feature_) {
    note_error("not open");
    return false;
  }
  // The caller's buffer is framed as well, and the reply comes back with the ID byte first.
  auto buf = frame_report(buffer, length, feature_id_);
  const int got = api_->get_feature_report(feature_, buf.data(), buf.size());
  // A reply of one byte or less has no payload. Example: length 8 and a 9-byte reply copy 8 bytes,
  // while a 5-byte reply copies 4 and leaves the rest of buffer unchanged.
  if (got <= 1) {
    note_error(got < 0 ? api_->error(feature_) : "an empty reply");
    return false;
  }
  std::memcpy(buffer, buf.data() + 1, std::min<std::size_t>(length, static_cast<std::size_t>(got - 1)));
  return true;
}

bool HidTransport::write(const std::uint8_t* chunk, std::size_t length) {
  std::lock_guard lock(device_mutex_);
  if (!output_) {
    note_error("not open");
    return false;
  }
  const auto buf = frame_report(chunk, length, output_id_);
  if (api_->write(output_, buf.data(), buf.size()) >= 0) return true;
  note_error(api_->error(output_));
  return false;
}

int HidTransport::read(std::uint8_t* buffer, std::size_t length, int timeout_ms) {
  std::lock_guard lock(device_mutex_);
  // -1 when there is no events handle, including when nothing is open.
  if (!events_) return -1;
  if (events_id_ == 0) return api_->read_timeout(events_, buffer, length, timeout_ms);
  // The events' report without its ID in front; another report of the node is not one.
  std::vector<unsigned char> buf(length + 1);
  const int got = api_->read_timeout(events_, buf.data(), buf.size(), timeout_ms);
  // 0 for a timeout and a negative value for an error, both passed on as they are.
  if (got <= 0) return got;
  // Example: with events ID 4, the reply 04 07 03 gives the caller 07 03 and returns 2.
  if (buf[0] != events_id_) return 0;
  std::memcpy(buffer, buf.data() + 1, static_cast<std::size_t>(got - 1));
  return got - 1;
}

void HidTransport::open_monitor(DeviceMessageSink sink) {
  // exchange makes a second call do nothing while the thread runs.
  if (monitoring_.exchange(true)) return;
  sink_ = std::move(sink);
  // The pipe lets close_monitor wake the poll at once. Without it, the loop notices the cleared
  // flag within its 50 ms timeout.
  if (::pipe(wake_fd_) != 0) wake_fd_[0] = wake_fd_[1] = -1;
  monitor_ = std::thread([this] { monitor_loop(); });
}

void HidTransport::close_monitor() {
  // Only the call that clears the flag wakes and joins the thread.
  if (!monitoring_.exchange(false)) return;
  if (wake_fd_[1] >= 0) {
    const char c = 0;
    // One byte wakes the poll; the result is ignored because the timeout ends the wait anyway.
    [[maybe_unused]] auto n = ::write(wake_fd_[1], &c, 1);
  }
  if (monitor_.joinable()) monitor_.join();
  // Both ends are closed and reset to -1 after the join, so a later open_monitor makes a fresh
  // pipe.
  for (int& fd : wake_fd_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void HidTransport::monitor_loop() {
  // The thread builds its own UdevSource, separate from the ones find_nodes makes.
  const std::unique_ptr<UdevSource> udev = make_udev_ ? make_udev_() : nullptr;
  HidNodes nodes;
  // Seeding with the nodes already present sends no message; only later changes do.
  if (udev) nodes.seed(udev->scan(vid_, pid_));
  while (monitoring_.load()) {
    pollfd fds[2] = {{udev ? udev->fd() : -1, POLLIN, 0}, {wake_fd_[0], POLLIN, 0}};
    // Waits up to 50 ms for a udev event or the wake byte, and poll ignores a -1 descriptor.
    const int ready = ::poll(fds, 2, 50);
    if (ready > 0 && (fds[0].revents & POLLIN) && udev) {
      if (const auto e = udev->receive(vid_, pid_)) {
        // A connect message goes out only for the mouse's first node, and a disconnect only when
        // its last node leaves.
        if (e->action == "add" && e->ours && nodes.add(e->node) && sink_) sink_({kMsgConnectionEvent, 1, 0});
        if (e->action == "remove" && nodes.remove(e->node) && sink_) sink_({kMsgConnectionEvent, 0, 0});
      }
    }
    // The wake byte ends the loop before another device read.
    if (fds[1].revents & POLLIN) break;
    // Input events: the mouse's own button changes.
    std::uint8_t report[65];
    int got = 0;
    std::uint8_t id = 0;
    {
      std::lock_guard lock(device_mutex_);
      // A timeout of 0 keeps the read from waiting, so device_mutex_ is held only briefly and
      // feature calls from other threads can interleave. The report ID is taken under the same
      // lock, so it belongs to the handle just read.
      if (events_) got = api_->read_timeout(events_, report, sizeof report, 0);
      id = events_id_;
    }
    if (got > 0 && sink_)
      if (const auto m = input_report_to_message(report, static_cast<std::size_t>(got), id)) sink_(*m);
  }
}

}  // namespace tarn
