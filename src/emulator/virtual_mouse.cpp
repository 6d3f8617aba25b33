/*
 * Implements the mouse's side of the wire, its on-board buttons, its cable and its persistence,
 * all guarded by mutex_. set_feature, get_feature and write each check the session first, then
 * validate the packet, apply it, count it and log it. A block announcement accepted by
 * apply_report opens pending_; two chunks passed to write fill it, and commit stores the finished
 * block in memory_. A version query through set_feature arms one get_feature reply. plug, unplug
 * and press change state under mutex_ and then emit device messages under the separate
 * listeners_mutex_, while load and save move memory_ to and from a JSON file and keep dirty_ in
 * step.
 */
#include "emulator/virtual_mouse.hpp"

#include <algorithm>
#include <numeric>
#include <system_error>

#include "emulator/decode.hpp"
#include "store/files.hpp"
#include "store/hex.hpp"

namespace tarn::emu {

namespace {

using nlohmann::json;

constexpr std::uint8_t kSyncArgument = 0x88;
constexpr std::uint8_t kBlockLength = 0x80;  // byte 2 of every block announcement
constexpr std::uint32_t kClassRate = 0x0500;
constexpr std::uint32_t kClassDpi = 0x0700;
constexpr std::uint32_t kClassProfile = 0x0800;
// Offset in a profile's settings block of how many DPI levels that profile uses; press reads it to
// know where the DPI level wraps.
constexpr std::size_t kLevelCountByte = 70;
// Value of "format" that marks a memory file; memory_from_json refuses any JSON without it.
constexpr const char* kMemoryFormat = "tarn-virtual-mouse-memory";

// True when report bytes first..6 are all zero, meaning the unused argument bytes before the
// checksum. For example, first=3 checks bytes 3 to 6. Callers pass only 8-byte reports and a first
// of at most 3.
bool zero_from(std::span<const std::uint8_t> r, std::size_t first) {
  return std::all_of(r.begin() + static_cast<std::ptrdiff_t>(first), r.begin() + 7, [](std::uint8_t b) { return b == 0; });
}

// The only report-rate codes accepted, both from the wire and from memory files.
bool valid_rate(int code) { return code == 1 || code == 2 || code == 4 || code == 8; }

// Keys for the by_command counters in dump(). by_command counts only accepted reports, and every
// accepted command byte is named here.
const char* command_name(std::uint8_t command) {
  switch (command) {
    case kCmdSync: return "sync";
    case kCmdActiveProfile: return "active_profile";
    case kCmdReportRate: return "report_rate";
    case kCmdDpiLevel: return "dpi_level";
    case kCmdProfileBlock: return "profile_block";
    case kCmdButtonBlock: return "button_block";
    case kCmdDataBlock: return "data_block";
    case kCmdVersion: return "version";
    default: return "other";
  }
}

// Cycle used by the rate button: 8 to 4 to 2 to 1 and back to 8. Any other code restarts at 8.
std::uint8_t next_rate(std::uint8_t code) {
  switch (code) {
    case 8: return 4;
    case 4: return 2;
    case 2: return 1;
    default: return 8;
  }
}

// Flattens Counters for dump(). profile_blocks is split into the global count and a five-entry
// settings list, and numeric map keys become strings because JSON object keys must be strings.
json counters_json(const Counters& c) {
  json j;
  j["reports"] = c.reports;
  j["chunks"] = c.chunks;
  j["gets"] = c.gets;
  j["syncs"] = c.syncs();
  json by = json::object();
  for (const auto& [command, n] : c.by_command) by[command_name(command)] = n;
  j["by_command"] = by;
  j["global_blocks"] = c.profile_blocks[0];
  j["settings_blocks"] = std::vector<std::uint64_t>(c.profile_blocks.begin() + 1, c.profile_blocks.end());
  j["button_blocks"] = c.button_blocks;
  json data = json::object();
  for (const auto& [number, n] : c.data_blocks) data[std::to_string(number)] = n;
  j["data_blocks"] = data;
  j["rejected"] = c.rejected;
  j["announcement_interrupted"] = c.announcement_interrupted;
  j["malformed"] = c.malformed();
  j["while_unplugged"] = c.while_unplugged;
  j["presses"] = c.presses;
  return j;
}

// Accepts only a hex string that decodes to exactly kBlockSize bytes. Non-strings, bad hex and
// wrong lengths all give nullopt.
std::optional<Block> block_from_hex(const json& j) {
  if (!j.is_string()) return std::nullopt;
  const auto bytes = parse_hex(j.get<std::string>());
  if (!bytes || bytes->size() != kBlockSize) return std::nullopt;
  Block b{};
  std::copy(bytes->begin(), bytes->end(), b.begin());
  return b;
}

// Reads j[key] as an integer in lo..hi inclusive. It is read as long long first, so a large value
// is range-checked before it is narrowed to int. A non-object j, a missing key, floats and strings
// all give nullopt.
std::optional<int> int_in(const json& j, const char* key, int lo, int hi) {
  if (!j.is_object() || !j.contains(key) || !j[key].is_number_integer()) return std::nullopt;
  const auto v = j[key].get<long long>();
  if (v < lo || v > hi) return std::nullopt;
  return static_cast<int>(v);
}

// Reads a memory file's content; nullopt with `why` set for anything that is not one.
std::optional<OnboardMemory> memory_from_json(const json& j, std::string* why) {
  // Records the reason and returns nullopt, which converts to the function's optional return type.
  auto fail = [&](const std::string& what) {
    *why = what;
    return std::nullopt;
  };
  // A missing "format" counts as a mismatch.
  if (!j.is_object() || j.value("format", "") != kMemoryFormat) return fail("not a virtual mouse memory file");
  OnboardMemory m;
  const auto active = int_in(j, "active_profile", 1, 5);
  if (!active) return fail("active_profile missing or out of range");
  m.active_profile = *active;
  if (!j.contains("profiles") || !j["profiles"].is_array() || j["profiles"].size() != kProfiles)
    return fail("profiles must be a list of five");
  for (std::size_t p = 0; p < kProfiles; ++p) {
    const json& pj = j["profiles"][p];
    // int_in allows 1..8 and valid_rate then narrows it to 1, 2, 4 or 8. For example, 3 passes
    // int_in but is refused here.
    const auto rate = int_in(pj, "report_rate_code", 1, 8);
    const auto level = int_in(pj, "dpi_level", 1, 8);
    if (!rate || !valid_rate(*rate)) return fail("profile " + std::to_string(p + 1) + ": bad report_rate_code");
    if (!level) return fail("profile " + std::to_string(p + 1) + ": bad dpi_level");
    // A missing block and a block that is not kBlockSize hex bytes both give nullopt and fail the
    // profile.
    const auto settings = pj.is_object() && pj.contains("settings") ? block_from_hex(pj["settings"]) : std::nullopt;
    const auto buttons = pj.is_object() && pj.contains("buttons") ? block_from_hex(pj["buttons"]) : std::nullopt;
    if (!settings || !buttons) return fail("profile " + std::to_string(p + 1) + ": blocks must be 128 hex bytes");
    m.rate_code[p] = static_cast<std::uint8_t>(*rate);
    m.dpi_level[p] = static_cast<std::uint8_t>(*level);
    m.settings[p] = *settings;
    m.buttons[p] = *buttons;
  }
  const auto global = j.contains("global") ? block_from_hex(j["global"]) : std::nullopt;
  if (!global) return fail("global block must be 128 hex bytes");
  m.global = *global;
  if (!j.contains("data_blocks") || !j["data_blocks"].is_object()) return fail("data_blocks missing");
  // Keys must be whole decimal numbers. "12" gives 12; "12x" stops with used at 2 and is refused;
  // "abc" makes stoi throw and is refused.
  for (const auto& [key, value] : j["data_blocks"].items()) {
    int number = -1;
    try {
      std::size_t used = 0;
      number = std::stoi(key, &used);
      if (used != key.size()) number = -1;
    } catch (const std::exception&) {
      number = -1;
    }
    // Data blocks are numbered 5..255, the same range apply_report accepts for an announcement.
    if (number < kFirstDataBlock || number > kLastDataBlock) return fail("bad data block number \"" + key + "\"");
    const auto block = block_from_hex(value);
    if (!block) return fail("data block " + key + " must be 128 hex bytes");
    m.data[number] = *block;
  }
  return m;
}

// Writes every key that memory_from_json requires, in the same shapes. It also writes "version":
// 1, which the reader does not check.
json memory_to_json(const OnboardMemory& m) {
  json j;
  j["format"] = kMemoryFormat;
  j["version"] = 1;
  j["active_profile"] = m.active_profile;
  json profiles = json::array();
  for (std::size_t p = 0; p < kProfiles; ++p)
    profiles.push_back({{"report_rate_code", m.rate_code[p]},
                        {"dpi_level", m.dpi_level[p]},
                        {"settings", to_hex(m.settings[p])},
                        {"buttons", to_hex(m.buttons[p])}});
  j["profiles"] = profiles;
  j["global"] = to_hex(m.global);
  json data = json::object();
  for (const auto& [number, block] : m.data) data[std::to_string(number)] = to_hex(block);
  j["data_blocks"] = data;
  return j;
}

// Picks the first of FILE.corrupt, FILE.corrupt.1, FILE.corrupt.2 and so on that does not exist,
// so earlier corrupt copies are kept. If exists() reports an error through ec, it returns false,
// and that ends the search at the current name.
std::filesystem::path free_corrupt_name(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path candidate = file.string() + ".corrupt";
  for (int n = 1; std::filesystem::exists(candidate, ec); ++n)
    candidate = file.string() + ".corrupt." + std::to_string(n);
  return candidate;
}

}  // namespace

// Sums bytes 0..6, or fewer if the span is shorter, and subtracts the low byte of the sum from
// 0xFF. For example, 01 88 00 00 00 00 00 sums to 0x89, so the checksum is 0x76.
std::uint8_t report_checksum(std::span<const std::uint8_t> report) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < 7 && i < report.size(); ++i) sum += report[i];
  return static_cast<std::uint8_t>(0xFFu - (sum & 0xFFu));
}

// Bytes past the seventh are dropped and missing ones stay 0. For example, {0x02, 3} gives 02 03
// 00 00 00 00 00 FA, because the sum is 5 and 0xFF - 5 = 0xFA.
std::array<std::uint8_t, kReportSize> make_report(std::initializer_list<std::uint8_t> bytes) {
  std::array<std::uint8_t, kReportSize> r{};
  std::size_t i = 0;
  for (std::uint8_t b : bytes)
    if (i < 7) r[i++] = b;
  r[7] = report_checksum(r);
  return r;
}

// These strings are the keys of Counters::rejected and the suffix after " !" in the packet log.
const char* fault_name(Fault fault) {
  switch (fault) {
    case Fault::none: return "none";
    case Fault::unplugged: return "unplugged";
    case Fault::not_open: return "not_open";
    case Fault::bad_length: return "bad_length";
    case Fault::bad_checksum: return "bad_checksum";
    case Fault::unknown_command: return "unknown_command";
    case Fault::bad_argument: return "bad_argument";
    case Fault::chunk_without_announcement: return "chunk_without_announcement";
    case Fault::unrequested_get: return "unrequested_get";
  }
  return "unknown";
}

// Read from by_command, which counts only accepted sync reports.
std::uint64_t Counters::syncs() const {
  const auto it = by_command.find(kCmdSync);
  return it == by_command.end() ? 0 : it->second;
}

// Adds every rejected count to the interrupted announcements. while_unplugged stays separate
// because unplugged and not_open faults never reach reject.
std::uint64_t Counters::malformed() const {
  std::uint64_t n = announcement_interrupted;
  for (const auto& [name, count] : rejected) n += count;
  return n;
}

// Any name other than these three gives nullopt.
std::optional<OnboardButton> onboard_button_from_name(std::string_view name) {
  if (name == "profile") return OnboardButton::profile;
  if (name == "dpi") return OnboardButton::dpi;
  if (name == "rate") return OnboardButton::rate;
  return std::nullopt;
}

// Every profile gets the settings template, rate code 2 and DPI level 2. Each button block starts
// zeroed, then takes the first four bytes of each of the kButtons templates at offset 4*k; for
// example, button 3 fills bytes 12..15.
OnboardMemory factory_memory(const DeviceDescription& d) {
  OnboardMemory m;
  m.active_profile = 1;
  m.rate_code.fill(2);
  m.dpi_level.fill(2);
  for (std::size_t p = 0; p < kProfiles; ++p) {
    m.settings[p] = d.profile_template;
    m.buttons[p].fill(0);
    for (std::size_t k = 0; k < kButtons; ++k) {
      const auto& t = d.button_template_of(p, k);
      std::copy(t.begin(), t.begin() + 4, m.buttons[p].begin() + static_cast<std::ptrdiff_t>(4 * k));
    }
  }
  m.global = d.global_template;
  return m;
}

// memory_ is built from description_ rather than the moved-from parameter. This works because
// description_ is declared before memory_, and members are initialised in declaration order.
VirtualMouse::VirtualMouse(DeviceDescription description, bool plugged)
    : description_(std::move(description)), memory_(factory_memory(description_)), plugged_(plugged) {}

// ---- the wire -----------------------------------------------------------------------------------

Fault VirtualMouse::check_session(std::uint64_t session) {
  // Both refusals count in while_unplugged and not in rejected. They also leave pending_
  // untouched, so a stray packet from a stale handle cannot break a block being sent by the open
  // one.
  if (!plugged_) {
    ++counters_.while_unplugged;
    return Fault::unplugged;
  }
  // A stale handle holds the session open_session returned before the last plug() incremented
  // session_.
  if (session != kAnySession && session != session_) {
    ++counters_.while_unplugged;
    return Fault::not_open;
  }
  return Fault::none;
}

// Counts per fault name, so each distinct fault gets its own entry in rejected.
void VirtualMouse::reject(Fault fault) { ++counters_.rejected[fault_name(fault)]; }

// Called before a packet is processed. An announcement that is still waiting for its chunks is
// dropped and counted as interrupted.
void VirtualMouse::interrupt_pending() {
  if (!pending_) return;
  ++counters_.announcement_interrupted;
  pending_.reset();
}

// Keeps at most kPacketLogSize lines by dropping the oldest first.
void VirtualMouse::log(const char* verb, std::span<const std::uint8_t> bytes, Fault fault) {
  std::string line = std::string(verb) + " " + to_hex(bytes);
  if (fault != Fault::none) line += std::string(" !") + fault_name(fault);
  log_.push_back(std::move(line));
  if (log_.size() > kPacketLogSize) log_.pop_front();
}

Fault VirtualMouse::set_feature(std::span<const std::uint8_t> report, std::uint64_t session) {
  std::lock_guard lock(mutex_);
  Fault fault = check_session(session);
  if (fault == Fault::none) {
    // Whatever arrives between an announcement and its chunks breaks the block, malformed or not.
    interrupt_pending();
    // Length is checked before the checksum, because report[7] would read past a short span.
    if (report.size() != kReportSize)
      fault = Fault::bad_length;
    else if (report[7] != report_checksum(report))
      fault = Fault::bad_checksum;
    else
      fault = apply_report(report);
    if (fault != Fault::none) reject(fault);
  }
  // Every packet is logged, including refused and unplugged ones, after the checks so the line can
  // carry its fault.
  log("set", report, fault);
  return fault;
}

// The caller has already checked the length and checksum. Commands that change memory set dirty_,
// block commands only announce a block, and only a report that is accepted here counts in reports
// and by_command.
Fault VirtualMouse::apply_report(std::span<const std::uint8_t> r) {
  const std::uint8_t a = r[1];
  const std::uint8_t b = r[2];
  // Starts a new block with no chunks yet. set_feature has already dropped any older one through
  // interrupt_pending.
  auto announce = [&](int index) {
    pending_ = Pending{r[0], index, {}, 0};
    return Fault::none;
  };
  Fault fault = Fault::none;
  switch (r[0]) {
    case kCmdSync:
      if (a != kSyncArgument || !zero_from(r, 2)) fault = Fault::bad_argument;
      break;
    case kCmdActiveProfile:
      // a is a profile number 1..5; bytes 2..6 must be 0.
      if (a < 1 || a > kProfiles || !zero_from(r, 2))
        fault = Fault::bad_argument;
      else {
        memory_.active_profile = a;
        dirty_ = true;
      }
      break;
    case kCmdReportRate:
      // For example, 03 02 04 00 00 00 00 sets profile 2's rate code to 4, while a rate of 3 gives
      // bad_argument.
      if (a < 1 || a > kProfiles || !valid_rate(b) || !zero_from(r, 3))
        fault = Fault::bad_argument;
      else {
        memory_.rate_code[a - 1] = b;
        dirty_ = true;
      }
      break;
    case kCmdDpiLevel:
      if (a < 1 || a > kProfiles || b < 1 || b > kLevels || !zero_from(r, 3))
        fault = Fault::bad_argument;
      else {
        memory_.dpi_level[a - 1] = b;
        dirty_ = true;
      }
      break;
    case kCmdProfileBlock:
      // Index 0 announces the global block and 1..5 a settings block. Because a is unsigned, no
      // lower check is needed.
      if (a > kProfiles || b != kBlockLength || !zero_from(r, 3)) return Fault::bad_argument;
      fault = announce(a);
      break;
    case kCmdButtonBlock:
      if (a < 1 || a > kProfiles || b != kBlockLength || !zero_from(r, 3)) return Fault::bad_argument;
      fault = announce(a);
      break;
    case kCmdDataBlock:
      // The upper bound 255 is the byte's own maximum.
      if (a < kFirstDataBlock || b != kBlockLength || !zero_from(r, 3)) return Fault::bad_argument;
      fault = announce(a);
      break;
    case kCmdVersion:
      // Every byte after the command must be 0. An accepted query arms exactly one read.
      if (!zero_from(r, 1)) return Fault::bad_argument;
      version_requested_ = true;
      break;
    default: return Fault::unknown_command;
  }
  if (fault == Fault::none) {
    ++counters_.reports;
    ++counters_.by_command[r[0]];
  }
  return fault;
}

Fault VirtualMouse::get_feature(std::span<std::uint8_t> buffer, std::uint64_t session) {
  std::lock_guard lock(mutex_);
  Fault fault = check_session(session);
  if (fault == Fault::none) {
    interrupt_pending();
    if (buffer.size() != kReportSize) {
      fault = Fault::bad_length;
    } else {
      const std::uint8_t command = buffer[0];
      // Clears everything but the command byte, so the reply carries nothing else from the caller.
      // A refused read returns this zeroed buffer.
      std::fill(buffer.begin() + 1, buffer.end(), std::uint8_t{0});
      if (command != kCmdVersion) {
        fault = Fault::unknown_command;
      } else if (!version_requested_) {
        fault = Fault::unrequested_get;
      } else {
        // One query allows one read. A second read without a new query gives unrequested_get.
        version_requested_ = false;
        buffer[1] = static_cast<std::uint8_t>(description_.ver_h);
        buffer[2] = static_cast<std::uint8_t>(description_.ver_l);
        buffer[7] = report_checksum(buffer);
        ++counters_.gets;
      }
    }
    if (fault != Fault::none) reject(fault);
  }
  log("get", buffer, fault);
  return fault;
}

Fault VirtualMouse::write(std::span<const std::uint8_t> chunk, std::uint64_t session) {
  std::lock_guard lock(mutex_);
  Fault fault = check_session(session);
  if (fault == Fault::none) {
    // A chunk of the wrong length also breaks a pending block. A chunk of the right length with
    // nothing announced is refused without interrupting anything.
    if (chunk.size() != kChunkSize) {
      interrupt_pending();
      fault = Fault::bad_length;
    } else if (!pending_) {
      fault = Fault::chunk_without_announcement;
    } else {
      // Chunk n lands at offset kChunkSize*n. After the second chunk the block is committed and
      // pending_ is cleared, so a third chunk counts as chunk_without_announcement.
      std::copy(chunk.begin(), chunk.end(), pending_->bytes.begin() + static_cast<std::ptrdiff_t>(kChunkSize * pending_->chunks));
      ++counters_.chunks;
      if (++pending_->chunks == 2) {
        commit(*pending_);
        pending_.reset();
      }
    }
    if (fault != Fault::none) reject(fault);
  }
  log("write", chunk, fault);
  return fault;
}

// Stores the finished block where its announcement pointed. apply_report has already checked the
// index ranges, so index-1 and the profile_blocks subscript up to 5 stay inside the arrays.
void VirtualMouse::commit(const Pending& p) {
  switch (p.command) {
    case kCmdProfileBlock:
      if (p.index == 0)
        memory_.global = p.bytes;
      else
        memory_.settings[static_cast<std::size_t>(p.index - 1)] = p.bytes;
      ++counters_.profile_blocks[static_cast<std::size_t>(p.index)];
      break;
    case kCmdButtonBlock:
      memory_.buttons[static_cast<std::size_t>(p.index - 1)] = p.bytes;
      ++counters_.button_blocks[static_cast<std::size_t>(p.index - 1)];
      break;
    case kCmdDataBlock:
      memory_.data[p.index] = p.bytes;
      ++counters_.data_blocks[p.index];
      break;
    default: return;
  }
  dirty_ = true;
}

// session_ starts at 1 and each plug() increments it, so handles opened during an earlier plugging
// no longer match.
std::uint64_t VirtualMouse::open_session() const {
  std::lock_guard lock(mutex_);
  return plugged_ ? session_ : 0;
}

// ---- the cable and the on-board buttons ---------------------------------------------------------

bool VirtualMouse::plugged() const {
  std::lock_guard lock(mutex_);
  return plugged_;
}

// Emits after releasing mutex_ so listeners may call back. Incrementing session_ is what makes
// handles from before the unplug stale.
void VirtualMouse::plug() {
  {
    std::lock_guard lock(mutex_);
    if (plugged_) return;
    plugged_ = true;
    ++session_;
  }
  emit({{kMsgConnectionEvent, 1, 0}});
}

void VirtualMouse::unplug() {
  {
    std::lock_guard lock(mutex_);
    if (!plugged_) return;
    plugged_ = false;
    // A block cut off by the cable is not the sender's fault; it is simply lost.
    pending_.reset();
    // A version query is lost with the cable as well.
    version_requested_ = false;
  }
  emit({{kMsgConnectionEvent, 0, 0}});
}

// Changes the active profile's value under mutex_, then emits one device event carrying the new
// value outside the lock.
bool VirtualMouse::press(OnboardButton button) {
  DeviceMessage message;
  {
    std::lock_guard lock(mutex_);
    if (!plugged_) return false;
    ++counters_.presses;
    // Repairs an out-of-range active profile before it is used as an index.
    if (memory_.active_profile < 1 || memory_.active_profile > static_cast<int>(kProfiles)) memory_.active_profile = 1;
    const std::size_t p = static_cast<std::size_t>(memory_.active_profile - 1);
    switch (button) {
      case OnboardButton::profile:
        // Cycles through the profiles: 5 % 5 + 1 = 1, and 2 % 5 + 1 = 3.
        memory_.active_profile = memory_.active_profile % static_cast<int>(kProfiles) + 1;
        message = {kMsgDeviceEvent, kClassProfile, static_cast<std::uint32_t>(memory_.active_profile)};
        break;
      case OnboardButton::dpi: {
        // The level count comes from the settings block and falls back to 8 if it is outside 1..8.
        // With a count of 3, level 2 goes to 3, level 3 wraps to 1, and an invalid level 0
        // restarts at 1.
        int count = memory_.settings[p][kLevelCountByte];
        if (count < 1 || count > static_cast<int>(kLevels)) count = kLevels;
        const int level = memory_.dpi_level[p];
        const int next = (level < 1 || level >= count) ? 1 : level + 1;
        memory_.dpi_level[p] = static_cast<std::uint8_t>(next);
        message = {kMsgDeviceEvent, kClassDpi, static_cast<std::uint32_t>(next)};
        break;
      }
      case OnboardButton::rate:
        memory_.rate_code[p] = next_rate(memory_.rate_code[p]);
        message = {kMsgDeviceEvent, kClassRate, memory_.rate_code[p]};
        break;
    }
    dirty_ = true;
  }
  emit({message});
  return true;
}

int VirtualMouse::add_listener(Listener listener) {
  std::lock_guard lock(listeners_mutex_);
  // Ids start at 1 and only increase, so a removed id is not handed out again.
  const int id = next_listener_++;
  listeners_[id] = std::move(listener);
  return id;
}

void VirtualMouse::remove_listener(int id) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.erase(id);
}

void VirtualMouse::emit(std::vector<DeviceMessage> messages) {
  // Held while the listeners run, so that a listener removed from another thread is not called
  // after remove_listener returns; recursive, so that a listener may press or unsubscribe.
  std::lock_guard lock(listeners_mutex_);
  // Iterates over a copy, so a listener that adds or removes listeners does not disturb the loop.
  // A listener removed during this emit may still receive this emit's messages.
  const auto listeners = listeners_;
  for (const auto& message : messages)
    for (const auto& [id, listener] : listeners)
      if (listener) listener(message);
}

// ---- state --------------------------------------------------------------------------------------

OnboardMemory VirtualMouse::memory() const {
  std::lock_guard lock(mutex_);
  return memory_;
}

Counters VirtualMouse::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

std::vector<std::string> VirtualMouse::packet_log() const {
  std::lock_guard lock(mutex_);
  return {log_.begin(), log_.end()};
}

// Memory and dirty_ stay as they are.
void VirtualMouse::reset_counters() {
  std::lock_guard lock(mutex_);
  counters_ = Counters{};
  log_.clear();
}

// Also drops a half-received block and a pending version query. It sets dirty_ so the reset gets
// saved, and leaves the counters as they are.
void VirtualMouse::factory_reset() {
  std::lock_guard lock(mutex_);
  memory_ = factory_memory(description_);
  pending_.reset();
  version_requested_ = false;
  dirty_ = true;
}

nlohmann::json VirtualMouse::dump() const {
  OnboardMemory memory;
  Counters counters;
  bool plugged = false;
  {
    std::lock_guard lock(mutex_);
    memory = memory_;
    counters = counters_;
    plugged = plugged_;
  }
  // Decoding runs outside mutex_ on the copy. description_ is read without the lock; in this file
  // it is only written by the constructor.
  json j = decode_memory(description_, memory);
  j["plugged"] = plugged;
  j["version"] = {{"high", description_.ver_h & 0xFF}, {"low", description_.ver_l & 0xFF}};
  j["vid"] = description_.vid;
  j["pid"] = description_.pid;
  j["counters"] = counters_json(counters);
  return j;
}

// ---- persistence --------------------------------------------------------------------------------

LoadResult VirtualMouse::load(const std::filesystem::path& file) {
  LoadResult result;
  // Reading is capped at kMaxMemoryFileBytes, so an oversized file ends up refused below instead
  // of parsed.
  const FileRead read = read_file(file, kMaxMemoryFileBytes);
  if (read.status == FileRead::Status::missing) {
    result.status = LoadResult::Status::missing;
    result.message = "no memory file at " + file.string() + "; starting as a fresh mouse";
    return result;
  }
  if (!read.ok()) {
    // Not a regular file, unreadable or far too long: not ours to move aside or to replace.
    result.status = LoadResult::Status::refused;
    result.message = read.error;
    return result;
  }
  std::string why;
  std::optional<OnboardMemory> memory;
  {
    // With exceptions turned off, invalid JSON gives a discarded value instead of throwing.
    const json j = json::parse(read.bytes.begin(), read.bytes.end(), nullptr, false);
    if (j.is_discarded())
      why = "not valid JSON";
    else
      memory = memory_from_json(j, &why);
  }
  if (!memory) {
    result.status = LoadResult::Status::corrupt;
    const auto keep = free_corrupt_name(file);
    std::error_code ec;
    // If the rename fails, ec is set and the message says so; the memory is left as it was in
    // either case.
    std::filesystem::rename(file, keep, ec);
    result.message = "memory file " + file.string() + " is unusable (" + why + "); " +
                     (ec ? "could not move it aside (" + ec.message() + ")" : "kept it as " + keep.string()) +
                     " and starting as a fresh mouse";
    return result;
  }
  // Only a parsed memory is installed, and it clears dirty_ because it now matches the file. The
  // missing and corrupt paths leave both memory_ and dirty_ unchanged.
  std::lock_guard lock(mutex_);
  memory_ = *memory;
  dirty_ = false;
  result.status = LoadResult::Status::loaded;
  result.message = "loaded the on-board memory from " + file.string();
  return result;
}

// The text is built and dirty_ cleared under the lock, and dirty_ is set back if the write fails.
// A change made while the write runs sets dirty_ again, so that change is not lost.
bool VirtualMouse::save(const std::filesystem::path& file, std::string* error) {
  std::string text;
  {
    std::lock_guard lock(mutex_);
    // Pretty-printed with an indent of one space, plus a trailing newline.
    text = memory_to_json(memory_).dump(1) + "\n";
    dirty_ = false;
  }
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  if (write_file_atomic(file, bytes, error)) return true;
  std::lock_guard lock(mutex_);
  dirty_ = true;
  return false;
}

bool VirtualMouse::dirty() const {
  std::lock_guard lock(mutex_);
  return dirty_;
}

}  // namespace tarn::emu
