#pragma once
// Feature reports, 128-byte blocks and the pauses between them: the only flow control the mouse
// has, since nothing is ever acknowledged.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>

#include "device/transport.hpp"
#include "store/data_block.hpp"

namespace tarn {

enum Command : std::uint8_t {
  CMD_SYNC = 0x01,
  CMD_ACTIVE_PROFILE = 0x02,
  CMD_REPORT_RATE = 0x03,
  CMD_DPI_LEVEL = 0x04,
  CMD_PROFILE_BLOCK = 0x0C,
  CMD_BUTTON_BLOCK = 0x0D,
  CMD_DATA_BLOCK = 0x0F,
  CMD_VERSION = 0x80,
};

inline constexpr std::uint8_t kBlockFlag = 0x80;  // byte 2 of every block announcement

using Report = std::array<std::uint8_t, kReportSize>;

// Pauses, in milliseconds.
inline constexpr int kSettingPause = 20;  // after a single-setting report that was sent
inline constexpr int kBlockPause = 30;    // after a block header (but a profile's), each chunk, the version query
inline constexpr int kArrivalPause = 500;

// 0xFF minus the sum of bytes 0..6, modulo 256.
std::uint8_t report_checksum(const std::uint8_t* bytes);
// A report with its command, up to six argument bytes and the checksum.
Report make_report(std::uint8_t command, std::initializer_list<std::uint8_t> args = {});

struct FirmwareVersion {
  std::uint8_t high = 0;
  std::uint8_t low = 0;
  bool read = false;  // the query and its reply went through
};

// The packet of a block that the transport did not take.
enum class Packet { none, announcement, first_chunk, second_chunk };
const char* packet_name(Packet packet);

// The packets of the protocol on one transport, with their pauses. Calls from several threads are
// serialised: a caller that needs several packets in a row without another thread's packets in
// between (a full write) holds `exclusive()` around them.
class DeviceLink {
 public:
  explicit DeviceLink(Transport& transport) : transport_(transport) {}

  Transport& transport() { return transport_; }
  std::unique_lock<std::recursive_mutex> exclusive() { return std::unique_lock(mutex_); }

  // CMD_SYNC, CMD_ACTIVE_PROFILE, CMD_REPORT_RATE, CMD_DPI_LEVEL: 20 ms after a report that was sent.
  bool send_setting(const Report& report);
  bool sync();
  // A block announcement and the block as two chunks. Profile settings blocks (index 1..5) have
  // no pause after their announcement; every other announcement and every chunk has 30 ms.
  // Stops at the first packet the transport does not take: false, and `failed` names it.
  bool send_block(std::uint8_t command, std::uint8_t index, const Block& block, Packet* failed = nullptr);
  // CMD_VERSION and its reply.
  FirmwareVersion query_version();

  // A pause that no other packet may interrupt (the wait before reopening after an arrival).
  void pause(int milliseconds);

  // Opening and closing around arrival and removal.
  bool open();
  void close();

 private:
  Transport& transport_;
  std::recursive_mutex mutex_;
};

}  // namespace tarn
