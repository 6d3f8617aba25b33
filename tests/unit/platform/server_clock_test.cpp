// The X server's event times mapped onto the steady clock: pauses between events are kept
// whatever the delivery delay, on a server with this machine's clock or with its own, and
// across the wrap of its 32-bit milliseconds.

#include "platform/server_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace tarn {
namespace {

using namespace std::chrono_literals;
using TimePoint = ServerClock::TimePoint;

long long ms_between(TimePoint a, TimePoint b) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

struct Event {
  std::uint32_t server_ms;
  std::chrono::milliseconds read_after;  // how long after the server's time the hook read it
};

// The pauses between consecutive events as the clock gives them.
std::vector<long long> pauses(std::uint32_t server_origin, TimePoint steady_origin, const std::vector<Event>& events) {
  ServerClock clock;
  std::vector<TimePoint> at;
  for (const Event& e : events) {
    const auto since = std::chrono::milliseconds(static_cast<std::uint32_t>(e.server_ms - server_origin));
    at.push_back(clock.to_steady(e.server_ms, steady_origin + since + e.read_after));
  }
  std::vector<long long> out;
  for (std::size_t i = 1; i < at.size(); ++i) out.push_back(ms_between(at[i - 1], at[i]));
  return out;
}

TEST(ServerClock, PausesAreTheServersWhateverTheDeliveryDelay) {
  // Read late and unevenly: 80 ms, then 5, then 40.
  const std::vector<Event> events = {{1'000, 80ms}, {1'300, 5ms}, {1'800, 40ms}, {2'000, 0ms}};
  const std::vector<long long> want = {300, 500, 200};
  // A server with this machine's monotonic clock (the same milliseconds).
  EXPECT_EQ(pauses(1'000, TimePoint(1'000ms), events), want);
  // A server whose clock is far from ours, ahead and behind.
  EXPECT_EQ(pauses(1'000, TimePoint(5'000'000ms), events), want);
  EXPECT_EQ(pauses(1'000, TimePoint(400ms), events), want);
}

TEST(ServerClock, TheWrapOfTheServersMillisecondsKeepsThePause) {
  const std::uint32_t before = 0xFFFF'FF00u;
  const std::vector<Event> events = {{before, 3ms}, {before + 0x80, 3ms}, {0x40, 3ms}, {0x140, 3ms}};
  EXPECT_EQ(pauses(before, TimePoint(10'000'000ms), events), (std::vector<long long>{128, 192, 256}));
}

TEST(ServerClock, ASmallStepBackIsNoWrap) {
  ServerClock clock;
  const TimePoint first = clock.to_steady(90'000, TimePoint(90'000ms));
  EXPECT_EQ(ms_between(first, clock.to_steady(89'997, TimePoint(90'001ms))), -3);
  EXPECT_EQ(ms_between(first, clock.to_steady(90'100, TimePoint(90'100ms))), 100);
}

}  // namespace
}  // namespace tarn
