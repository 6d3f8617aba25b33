#pragma once
// How much the program reads and keeps. Generous for any real collection, small enough that a
// wrong or hostile file cannot take the machine's memory; documented in the README (Files).

#include <cstddef>
#include <cstdint>

namespace tarn {

// profile.bin: 256 configurations of 347,664 bytes, 89,001,984 bytes.
inline constexpr std::size_t kMaxConfigurations = 256;
// macro.bin and gun.bin: records of folders and items together (34,160,000 and 5,760,000 bytes).
inline constexpr std::size_t kMaxMacroRecords = 10000;
inline constexpr std::size_t kMaxGunRecords = 10000;
// Data.ini and the language file are text of a few kilobytes.
inline constexpr std::uint64_t kMaxDescriptionBytes = 1u << 20;
inline constexpr std::uint64_t kMaxLanguageBytes = 8u << 20;

}  // namespace tarn
