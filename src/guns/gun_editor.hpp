#pragma once
// The working copy of the gun shown on the gun page: bullet count and thirty bullets, the limits
// typed values and step buttons keep to, and the path the pattern pulls the pointer along.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "guns/gun_record.hpp"

namespace tarn {

class GunEditor {
 public:
  static constexpr int kMinMove = -127;
  static constexpr int kMaxMove = 127;
  static constexpr int kMinTypedDelay = 10;
  static constexpr int kMaxTypedDelay = 1270;
  // Step buttons go below and above the typed range, but no further than the mouse can take:
  // at least 1 ms, and no more than one byte of 10 ms units.
  static constexpr int kMinStepDelay = 1;
  static constexpr int kMaxStepDelay = 2550;

  enum class Field { x, y, delay };

  // No gun: count 0. The bullets keep what they held.
  void unload() { count_ = 0; }
  // Takes the count and bullets of `gun`; a locked gun gives no bullets (count 0) and leaves the
  // working bullets as they were.
  void load(const GunRecord& gun);
  // Writes the count and all thirty bullets into `gun`.
  void store(GunRecord& gun) const;

  int count() const { return count_; }
  // 1..30.
  void set_count(int n);

  int value(std::size_t bullet, Field f) const;
  // A typed value: moves within -127..127, delays within 10..1270. Returns the value kept.
  int commit(std::size_t bullet, Field f, long long typed);
  // A step button's value (the box's value plus or minus one), within the step limits. Returns
  // the value kept.
  int step(std::size_t bullet, Field f, long long stepped);

  // The pointer's position after each of the first count() bullets (the running sum of moves).
  std::vector<std::pair<int, int>> path() const;
  static std::vector<std::pair<int, int>> path(const std::vector<std::pair<int, int>>& moves);

 private:
  void set(std::size_t bullet, Field f, int v);
  GunRecord work_;  // only its bullets are used
  int count_ = 0;
};

}  // namespace tarn
