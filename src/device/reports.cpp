/*
 * Builds 8-byte feature reports that carry a trailing checksum, and sends settings, blocks and the
 * version query through the transport, pausing between packets. Each DeviceLink method takes the
 * recursive lock from exclusive(), so a caller already holding it can call these methods without
 * deadlocking and keeps other threads' packets out.
 */
#include "device/reports.hpp"

namespace tarn {

// Sums bytes 0..6. For example, command 0x01 with argument 0x88 gives a sum of 0x89 and a checksum
// of 0xFF - 0x89 = 0x76.
std::uint8_t report_checksum(const std::uint8_t* bytes) {
  unsigned sum = 0;
  for (int i = 0; i < 7; ++i) sum += bytes[i];
  return static_cast<std::uint8_t>(0xFF - (sum & 0xFF));
}

Report make_report(std::uint8_t command, std::initializer_list<std::uint8_t> args) {
  Report r{};
  r[0] = command;
  std::size_t i = 1;
  for (auto a : args) {
    // Arguments past the sixth are dropped, because byte 7 holds the checksum.
    if (i > 6) break;
    r[i++] = a;
  }
  r[7] = report_checksum(r.data());
  return r;
}

bool DeviceLink::send_setting(const Report& report) {
  auto lock = exclusive();
  const bool sent = transport_.set_feature(report.data(), report.size());
  // The pause follows only a report that was sent.
  if (sent) transport_.pause(kSettingPause);
  return sent;
}

bool DeviceLink::sync() { return send_setting(make_report(CMD_SYNC, {0x88})); }

const char* packet_name(Packet packet) {
  switch (packet) {
    case Packet::none:
      return "nothing";
    case Packet::announcement:
      return "announcement";
    case Packet::first_chunk:
      return "first chunk";
    case Packet::second_chunk:
      return "second chunk";
  }
  // Reached only for a value outside the enumerators.
  return "packet";
}

bool DeviceLink::send_block(std::uint8_t command, std::uint8_t index, const Block& block, Packet* failed) {
  auto lock = exclusive();
  auto stop = [&](Packet p) {
    if (failed) *failed = p;
    return false;
  };
  const Report header = make_report(command, {index, kBlockFlag});
  if (!transport_.set_feature(header.data(), header.size())) return stop(Packet::announcement);
  // Only profile settings blocks skip the pause after their announcement; the global block (index
  // 0) keeps it.
  const bool profile_settings = command == CMD_PROFILE_BLOCK && index != 0;
  if (!profile_settings) transport_.pause(kBlockPause);
  if (!transport_.write(block.data(), kChunkSize)) return stop(Packet::first_chunk);
  transport_.pause(kBlockPause);
  if (!transport_.write(block.data() + kChunkSize, kChunkSize)) return stop(Packet::second_chunk);
  transport_.pause(kBlockPause);
  if (failed) *failed = Packet::none;
  return true;
}

FirmwareVersion DeviceLink::query_version() {
  auto lock = exclusive();
  const Report request = make_report(CMD_VERSION);
  const bool asked = transport_.set_feature(request.data(), request.size());
  transport_.pause(kBlockPause);
  std::array<std::uint8_t, kReportSize> reply{};
  // Byte 0 names the report that get_feature reads.
  reply[0] = CMD_VERSION;
  const bool answered = transport_.get_feature(reply.data(), reply.size());
  transport_.pause(kBlockPause);
  return {reply[1], reply[2], asked && answered};
}

void DeviceLink::pause(int milliseconds) {
  auto lock = exclusive();
  transport_.pause(milliseconds);
}

bool DeviceLink::open() {
  auto lock = exclusive();
  // The feature device's result is ignored; only the report device decides success.
  transport_.open_feature_device();
  return transport_.open_report_device();
}

void DeviceLink::close() {
  auto lock = exclusive();
  transport_.close_feature_device();
  transport_.close_report_device();
}

}  // namespace tarn
