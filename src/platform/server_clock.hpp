#pragma once
// An X server's event times (milliseconds, 32 bits, wrapping after 49 days) on the steady clock,
// so that the pause between two inputs is the pause the user made, however late each event is
// read. No X here: the hook thread feeds it the times it reads.

#include <chrono>
#include <cstdint>
#include <optional>

namespace tarn {

class ServerClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // The steady time of an event the server timed `server_ms`, read at `now`.
  TimePoint to_steady(std::uint32_t server_ms, TimePoint now);

 private:
  // Steady milliseconds minus server milliseconds, fixed at the first event: were it re-estimated
  // from later events, their differing delivery delays would move it and change the pauses.
  std::optional<long long> offset_ms_;
  std::uint32_t last_ms_ = 0;
};

}  // namespace tarn
