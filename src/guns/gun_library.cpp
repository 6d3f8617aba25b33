/*
 * Supplies the gun-specific parts of the shared folder library: how a new gun is filled, how a bad
 * bullet count is repaired, and which fields a button's copy takes. assign_gun and
 * refresh_gun_copies set the gun options themselves and hand the rest to the generic assign_item
 * and refresh_copies.
 */
#include "guns/gun_library.hpp"

namespace tarn {

void GunLibraryTraits::init_item(View gun) {
  gun.set(gunrec::bullet_count, gunrec::kNewBulletCount);
  // Each of the thirty bullets gets the new delay; nothing here writes the moves.
  for (std::size_t j = 0; j < gunrec::kMaxBullets; ++j)
    gun.sub(gunrec::bullets.offset + j * gunrec::kBulletSize, gunrec::kBulletSize)
        .set(bullet::delay, gunrec::kNewBulletDelay);
}

std::string GunLibraryTraits::clamp_counts(View gun) {
  const unsigned count = gun.get(gunrec::bullet_count);
  if (count >= 1 && count <= gunrec::kMaxBullets) return {};
  // A stored count of 0 becomes 1, and 45 becomes 30. The returned text reports both numbers. An
  // empty string means the count was already valid and nothing was written.
  const unsigned used = count < 1 ? 1 : static_cast<unsigned>(gunrec::kMaxBullets);
  gun.set(gunrec::bullet_count, used);
  return "bullet count " + std::to_string(count) + " is outside 1.." + std::to_string(gunrec::kMaxBullets) + "; " +
         std::to_string(used) + " is used";
}

void GunLibraryTraits::copy_to_button(ConstView gun, View button) {
  button.set(btn::item_count, gun.get(gunrec::bullet_count));
  button.set(btn::item_loop, gun.get(gunrec::gun_loop));
  const ConstBytes from = gun.bytes(gunrec::bullets);
  const Bytes to = button.bytes(btn::gun_data);
  for (std::size_t i = 0; i < to.size(); ++i) to[i] = from[i];
  library_detail::copy_name(gun, gunrec::gun_name, button, btn::item_name);
}

std::uint8_t assign_gun(View button, std::size_t b, const GunLibrary& library, std::int32_t index,
                        std::int32_t repeat_mode, std::uint32_t gun_option) {
  button.set(btn::repeat_mode, repeat_mode);
  button.set(btn::gun_option, gun_option);
  return assign_item(button, b, library, index);
}

bool refresh_gun_copies(std::vector<ConfigRecord>& configurations, const GunLibrary& library, long long index,
                        std::size_t current, CopyRefresh what) {
  return refresh_copies(configurations, library, index, current, what);
}

}  // namespace tarn
