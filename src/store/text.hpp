#pragma once
// Names as the records keep them: UTF-16 in fixed fields of 50 units (49 characters and a
// terminating zero), compared without regard to case.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tarn {

inline constexpr std::size_t kNameUnits = 50;
inline constexpr std::size_t kNameMaxChars = kNameUnits - 1;

std::u16string utf8_to_utf16(std::string_view s);
std::string utf16_to_utf8(std::u16string_view s);

// The longest prefix of `name` that fits `max_units` code units without splitting a surrogate pair.
std::u16string_view fit_name(std::u16string_view name, std::size_t max_units = kNameMaxChars);

// Reads up to the first zero unit or the end of the field, whichever comes first.
std::u16string read_name_field(std::span<const std::uint8_t> field);
// Writes the name cut to fit and a terminating zero; units after the terminator are left alone.
void write_name_field(std::span<std::uint8_t> field, std::u16string_view name);

// Case-insensitive equality with full Unicode case folding ("Äpfel" equals "äPFEL").
bool names_equal(std::u16string_view a, std::u16string_view b);

// First free name among `base`, "base_1", "base_2", ... (format "%s_%d"). Candidates are taken as
// they will be stored: when a suffix would not fit 49 characters the base is shortened, so the
// stored name is always the free one.
std::u16string unique_name(std::u16string_view base, const std::function<bool(std::u16string_view)>& taken);

// "%s%d": a text followed by a number.
std::u16string append_number(std::u16string_view text, long long n);

}  // namespace tarn
