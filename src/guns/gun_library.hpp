#pragma once
// The gun library (gun.bin) with its files (.gbin, .gbins), and the copies of guns that button
// records carry. A gun or a folder is deleted with remove_item / remove_folder
// (store/folder_library.hpp), which make the buttons of every configuration follow.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "guns/gun_record.hpp"
#include "store/folder_library.hpp"
#include "store/functions.hpp"

namespace tarn {

struct GunLibraryTraits {
  using Record = GunRecord;
  static constexpr Text item_name = gunrec::gun_name;
  static constexpr Scalar<std::uint32_t> locked = gunrec::locked;
  static constexpr Scalar<std::uint32_t> record_type = gunrec::record_type;
  static constexpr Scalar<std::int32_t> button_index = btn::gun_index;
  static constexpr std::uint8_t function = fn::kGun;
  static constexpr const char* noun = "gun";
  static constexpr std::size_t max_records = kMaxGunRecords;
  // A new gun has thirty bullets without movement, 10 ms apart.
  static void init_item(View gun);
  // The part of a button's copy that follows edits: count, loop byte, bullets and name.
  static void copy_to_button(ConstView gun, View button);
  // A bullet count outside 1..30 becomes the nearer end.
  static std::string clamp_counts(View gun);
};

using GunLibrary = FolderLibrary<GunLibraryTraits>;

inline constexpr const char* kGunFileExtension = ".gbin";
inline constexpr const char* kGunFolderFileExtension = ".gbins";

// Gives button `b` gun `index` with the options of the selection dialog. Returns the button's
// function code: the gun function, or the button's default when `index` names no gun.
std::uint8_t assign_gun(View button, std::size_t b, const GunLibrary& library, std::int32_t index,
                        std::int32_t repeat_mode, std::uint32_t gun_option);

// After gun `index` was saved (edited) or removed (deleted): see refresh_copies. True when
// configuration `current` changed, so the button labels need a redraw.
bool refresh_gun_copies(std::vector<ConfigRecord>& configurations, const GunLibrary& library, long long index,
                        std::size_t current, CopyRefresh what);

}  // namespace tarn
