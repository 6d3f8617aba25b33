#include "platform/server_clock.hpp"

namespace tarn {

ServerClock::TimePoint ServerClock::to_steady(std::uint32_t server_ms, TimePoint now) {
  using namespace std::chrono;
  constexpr long long kWrap = 1LL << 32;
  if (!offset_ms_) {
    const long long offset = duration_cast<milliseconds>(now.time_since_epoch()).count() - server_ms;
    // A server on this machine counts on the same monotonic clock: a difference of a few seconds
    // at most is only the delivery delay of this event, which later events must not carry.
    offset_ms_ = offset >= 0 && offset < 10'000 ? 0 : offset;
  } else if (server_ms < last_ms_ && last_ms_ - server_ms > kWrap / 2) {
    // The 32 bits wrapped. A small step back (events of two devices timed a little out of
    // order) is no wrap: it gives a pause the recorder takes as 0.
    *offset_ms_ += kWrap;
  }
  last_ms_ = server_ms;
  return TimePoint{milliseconds(server_ms + *offset_ms_)};
}

}  // namespace tarn
