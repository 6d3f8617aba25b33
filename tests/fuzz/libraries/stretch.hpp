#pragma once
// Records are far larger than useful fuzz inputs; inputs are stretched to record size.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn::fuzz {

// Repeats the input up to one to three records, then cuts it to a whole number of records,
// one byte short of that, or a few bytes past it, as the bits of `how` choose.
inline std::vector<std::uint8_t> stretch(const std::uint8_t* data, std::size_t size, std::uint8_t how,
                                         std::size_t record) {
  std::vector<std::uint8_t> out;
  if (size == 0) return out;
  const std::size_t target = record * (1 + how % 3) + (how & 0x10 ? 0 : how % 7);
  while (out.size() < target) out.insert(out.end(), data, data + size);
  if (how & 0x20) out.resize(target - (how & 0x40 ? 1 : 0));
  return out;
}

}  // namespace tarn::fuzz
