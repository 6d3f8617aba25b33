#pragma once
// The virtual mouse: the mouse's side of the wire. It takes feature reports and 64-byte chunks
// exactly as the configurator sends them, refuses and counts anything malformed, keeps the
// on-board memory (and persists it), answers the version query, and takes the presses of its
// on-board buttons and the plugging of its cable, which it reports as device messages.
//
// Thread-safe: the server's clients, a write worker and a test may all call it. Messages go to
// the listeners after the internal lock is released, so a listener may call back into the mouse.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/transport.hpp"
#include "emulator/memory.hpp"
#include "store/device_description.hpp"

namespace tarn::emu {

// Commands the mouse understands (byte 0 of a feature report).
inline constexpr std::uint8_t kCmdSync = 0x01;
inline constexpr std::uint8_t kCmdActiveProfile = 0x02;
inline constexpr std::uint8_t kCmdReportRate = 0x03;
inline constexpr std::uint8_t kCmdDpiLevel = 0x04;
inline constexpr std::uint8_t kCmdProfileBlock = 0x0C;
inline constexpr std::uint8_t kCmdButtonBlock = 0x0D;
inline constexpr std::uint8_t kCmdDataBlock = 0x0F;
inline constexpr std::uint8_t kCmdVersion = 0x80;

// Byte 7 of a feature report: 0xFF minus the sum of bytes 0..6.
std::uint8_t report_checksum(std::span<const std::uint8_t> report);
// Bytes 0..6 with the checksum filled in.
std::array<std::uint8_t, kReportSize> make_report(std::initializer_list<std::uint8_t> bytes);

// Why a packet was not taken. Every fault but `none`, `unplugged` and `not_open` is a malformed
// packet and is counted.
enum class Fault {
  none,
  unplugged,                   // the cable is out; nothing arrives
  not_open,                    // sent through a handle opened before the last re-plug
  bad_length,                  // a report not of 8 bytes or a chunk not of 64
  bad_checksum,
  unknown_command,
  bad_argument,                // an argument out of range, or a byte the command leaves 0 is not 0
  chunk_without_announcement,  // a chunk with no block announced, or a third chunk
  unrequested_get,             // a version read with no version query before it
};
const char* fault_name(Fault fault);

struct Counters {
  std::uint64_t reports = 0;  // accepted feature reports
  std::uint64_t chunks = 0;   // accepted chunks
  std::uint64_t gets = 0;     // answered reads
  std::map<std::uint8_t, std::uint64_t> by_command;  // accepted reports per command byte
  // Completed blocks: index 0 of profile_blocks is the global block, 1..5 the settings blocks.
  std::array<std::uint64_t, kProfiles + 1> profile_blocks{};
  std::array<std::uint64_t, kProfiles> button_blocks{};
  std::map<int, std::uint64_t> data_blocks;
  // Refused packets by fault; an announcement left without its chunks by another report (or by
  // a read, or by unplugging) counts as `announcement_interrupted`.
  std::map<std::string, std::uint64_t> rejected;
  std::uint64_t announcement_interrupted = 0;
  std::uint64_t while_unplugged = 0;  // packets sent while unplugged or through a stale handle
  std::uint64_t presses = 0;

  std::uint64_t syncs() const;
  std::uint64_t malformed() const;  // everything in `rejected` plus interrupted announcements
};

enum class OnboardButton { profile, dpi, rate };
std::optional<OnboardButton> onboard_button_from_name(std::string_view name);

// Sessions tie a transfer to one plugging of the cable, as an opened HID handle is. kAnySession
// skips the check (unit tests that drive the mouse directly).
inline constexpr std::uint64_t kAnySession = ~std::uint64_t{0};

// A memory file is JSON of some hundred kilobytes; anything far longer is not one.
inline constexpr std::uint64_t kMaxMemoryFileBytes = 16u << 20;

struct LoadResult {
  // refused: the file is not a regular file, cannot be read or is longer than
  // kMaxMemoryFileBytes; it is left as it is and must not be saved over.
  enum class Status { loaded, missing, corrupt, refused };
  Status status = Status::missing;
  std::string message;  // for the log
};

class VirtualMouse {
 public:
  using Listener = std::function<void(const DeviceMessage&)>;

  // Starts plugged (or not) with factory memory.
  explicit VirtualMouse(DeviceDescription description, bool plugged = true);

  // ---- the wire -----------------------------------------------------------------------------
  Fault set_feature(std::span<const std::uint8_t> report, std::uint64_t session = kAnySession);
  // `buffer` byte 0 names the report to read; the reply is written into the same buffer.
  Fault get_feature(std::span<std::uint8_t> buffer, std::uint64_t session = kAnySession);
  Fault write(std::span<const std::uint8_t> chunk, std::uint64_t session = kAnySession);

  // The session of the current plugging, 0 when unplugged.
  std::uint64_t open_session() const;

  // ---- the cable and the on-board buttons ---------------------------------------------------
  bool plugged() const;
  void plug();    // message 1326, wParam 1 (nothing when already plugged)
  void unplug();  // message 1326, wParam 0 (nothing when already unplugged)
  // Message 1325 with the new value; false (and nothing changes) while unplugged.
  bool press(OnboardButton button);

  int add_listener(Listener listener);
  void remove_listener(int id);

  // ---- state --------------------------------------------------------------------------------
  OnboardMemory memory() const;
  Counters counters() const;
  // The last packets, oldest first, as "set 01 88 ...", "write ...", "get ..."; refused ones end
  // with " !" and the fault.
  std::vector<std::string> packet_log() const;
  void reset_counters();  // counters and packet log
  void factory_reset();   // memory back to the templates
  const DeviceDescription& description() const { return description_; }

  // Decoded memory plus plug state, version and counters.
  nlohmann::json dump() const;

  // ---- persistence --------------------------------------------------------------------------
  // A missing file leaves the memory as it is; a corrupt one is renamed to FILE.corrupt (so
  // nothing is lost) and leaves the memory as it is; one that cannot be read is refused and left
  // alone. Either way the message says so.
  LoadResult load(const std::filesystem::path& file);
  bool save(const std::filesystem::path& file, std::string* error = nullptr);
  // True when the memory changed since the last load or save.
  bool dirty() const;

  static constexpr std::size_t kPacketLogSize = 4096;

 private:
  struct Pending {
    std::uint8_t command = 0;
    int index = 0;
    Block bytes{};
    int chunks = 0;
  };

  Fault check_session(std::uint64_t session);
  Fault apply_report(std::span<const std::uint8_t> r);
  void commit(const Pending& p);
  void interrupt_pending();
  void reject(Fault fault);
  void log(const char* verb, std::span<const std::uint8_t> bytes, Fault fault);
  void emit(std::vector<DeviceMessage> messages);

  DeviceDescription description_;
  mutable std::mutex mutex_;
  OnboardMemory memory_;
  Counters counters_;
  std::deque<std::string> log_;
  std::optional<Pending> pending_;
  bool version_requested_ = false;
  bool plugged_ = true;
  std::uint64_t session_ = 1;
  bool dirty_ = false;

  std::recursive_mutex listeners_mutex_;
  std::map<int, Listener> listeners_;
  int next_listener_ = 1;
};

}  // namespace tarn::emu
