#pragma once
// The gun record (gun.bin, .gbin, .gbins) and the 12-byte bullet.

#include <cstddef>
#include <cstdint>

#include "store/records.hpp"

namespace tarn {

namespace gunrec {
inline constexpr std::size_t kSize = 576;
inline constexpr std::size_t kMaxBullets = 30;
inline constexpr std::size_t kBulletSize = 12;
inline constexpr Text folder_name{0};
inline constexpr Text gun_name{100};
inline constexpr Scalar<std::uint8_t> bullet_count{200};
inline constexpr Scalar<std::uint8_t> gun_loop{202};
inline constexpr Scalar<std::uint32_t> locked{204};
inline constexpr Scalar<std::uint32_t> record_type{208};
inline constexpr Blob bullets{216, kMaxBullets* kBulletSize};
static_assert(bullets.end() == kSize);
static_assert(folder_name.offset == lib::folder_name.offset && gun_name.offset == lib::item_name.offset);
static_assert(bullets.width == btn::gun_data.width);
// What a new gun holds.
inline constexpr std::uint8_t kNewBulletCount = 30;
inline constexpr std::uint16_t kNewBulletDelay = 10;
}  // namespace gunrec

// One bullet, at offset 12 * j of `bullets` (or of a button's `gun_data`).
namespace bullet {
inline constexpr Scalar<std::int32_t> move_x{0};
inline constexpr Scalar<std::int32_t> move_y{4};
inline constexpr Scalar<std::uint16_t> delay{10};
}  // namespace bullet

using GunRecord = FixedRecord<gunrec::kSize>;

inline View gun_bullet(GunRecord& r, std::size_t j) {
  return r.view().sub(gunrec::bullets.offset + j * gunrec::kBulletSize, gunrec::kBulletSize);
}
inline ConstView gun_bullet(const GunRecord& r, std::size_t j) {
  return r.view().sub(gunrec::bullets.offset + j * gunrec::kBulletSize, gunrec::kBulletSize);
}

// Bullet j of a button's copy of its gun.
inline ConstView button_gun_bullet(ConstView button, std::size_t j) {
  return button.sub(btn::gun_data.offset + j * gunrec::kBulletSize, gunrec::kBulletSize);
}
inline View button_gun_bullet(View button, std::size_t j) {
  return button.sub(btn::gun_data.offset + j * gunrec::kBulletSize, gunrec::kBulletSize);
}

}  // namespace tarn
