/*
 * Keeps a working gun in work_ and a separate count_. load and store copy the bullets between a
 * record and work_. value and set address bullet j by field, and commit and step clamp a value
 * before set writes it. path turns the first count_ bullets into pointer positions.
 */
#include "guns/gun_editor.hpp"

#include <algorithm>

namespace tarn {

void GunEditor::load(const GunRecord& gun) {
  const ConstView v = gun.view();
  if (v.get(gunrec::locked) == 1) {
    count_ = 0;
    return;
  }
  const ConstBytes from = v.bytes(gunrec::bullets);
  std::copy(from.begin(), from.end(), work_.view().bytes(gunrec::bullets).begin());
  // The stored count is a byte that can be up to 255. Capping it at 30 keeps path from reading
  // past the thirty bullet slots. A stored 0 stays 0 here, unlike set_count.
  count_ = std::min<int>(v.get(gunrec::bullet_count), static_cast<int>(gunrec::kMaxBullets));
}

void GunEditor::store(GunRecord& gun) const {
  View v = gun.view();
  v.set(gunrec::bullet_count, count_);
  const ConstBytes from = work_.view().bytes(gunrec::bullets);
  std::copy(from.begin(), from.end(), v.bytes(gunrec::bullets).begin());
}

void GunEditor::set_count(int n) { count_ = std::clamp(n, 1, static_cast<int>(gunrec::kMaxBullets)); }

int GunEditor::value(std::size_t j, Field f) const {
  const ConstView b = gun_bullet(work_, j);
  switch (f) {
    case Field::x:
      return b.get(bullet::move_x);
    case Field::y:
      return b.get(bullet::move_y);
    case Field::delay:
      return b.get(bullet::delay);
  }
  return 0;
}

void GunEditor::set(std::size_t j, Field f, int v) {
  View b = gun_bullet(work_, j);
  switch (f) {
    case Field::x:
      b.set(bullet::move_x, v);
      break;
    case Field::y:
      b.set(bullet::move_y, v);
      break;
    case Field::delay:
      b.set(bullet::delay, v);
      break;
  }
}

int GunEditor::commit(std::size_t j, Field f, long long typed) {
  // A typed delay of 5 becomes 10, and 99999 becomes 1270. A move of -200 becomes -127. Clamping
  // as long long before the cast keeps huge typed numbers from wrapping.
  const int v = f == Field::delay ? static_cast<int>(std::clamp<long long>(typed, kMinTypedDelay, kMaxTypedDelay))
                                  : static_cast<int>(std::clamp<long long>(typed, kMinMove, kMaxMove));
  set(j, f, v);
  return v;
}

int GunEditor::step(std::size_t j, Field f, long long stepped) {
  // This is commit with the wider delay limits: a stepped delay of 0 becomes 1, and 2600 becomes
  // 2550.
  const int v = f == Field::delay ? static_cast<int>(std::clamp<long long>(stepped, kMinStepDelay, kMaxStepDelay))
                                  : static_cast<int>(std::clamp<long long>(stepped, kMinMove, kMaxMove));
  set(j, f, v);
  return v;
}

std::vector<std::pair<int, int>> GunEditor::path() const {
  std::vector<std::pair<int, int>> moves;
  for (int j = 0; j < count_; ++j)
    moves.emplace_back(value(static_cast<std::size_t>(j), Field::x), value(static_cast<std::size_t>(j), Field::y));
  return path(moves);
}

std::vector<std::pair<int, int>> GunEditor::path(const std::vector<std::pair<int, int>>& moves) {
  std::vector<std::pair<int, int>> out;
  // Moves (2,3),(1,-1) give positions (2,3),(3,2). An empty list gives an empty path.
  int x = 0, y = 0;
  for (const auto& [dx, dy] : moves) {
    x += dx;
    y += dy;
    out.emplace_back(x, y);
  }
  return out;
}

}  // namespace tarn
