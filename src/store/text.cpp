/*
 * Converts names between UTF-8 and UTF-16 with ICU, reads and writes them in the little-endian
 * UTF-16 name fields of records, compares them with case folding and finds a free name from a
 * base. fit_name is where every name is cut: the field writer and unique_name both use it, so a
 * candidate is checked in the form it will be stored in.
 */
#include "text.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <vector>

#include "bytes.hpp"

namespace tarn {

std::u16string utf8_to_utf16(std::string_view s) {
  // UTF-8 never yields more UTF-16 units than bytes, so the input size plus one unit for ICU's
  // terminator holds every result; ill-formed bytes become U+FFFD.
  std::u16string out(s.size() + 1, u'\0');
  int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &len, s.data(),
                       static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &err);
  // Any other ICU failure gives an empty string, not a partial one.
  if (U_FAILURE(err)) return {};
  out.resize(static_cast<std::size_t>(len));
  return out;
}

std::string utf16_to_utf8(std::u16string_view s) {
  // Each UTF-16 unit becomes at most three UTF-8 bytes (a surrogate pair gives four for two
  // units), plus one for the terminator.
  std::string out(s.size() * 3 + 1, '\0');
  int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &len, reinterpret_cast<const UChar*>(s.data()),
                     static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return {};
  out.resize(static_cast<std::size_t>(len));
  return out;
}

std::u16string_view fit_name(std::u16string_view name, std::size_t max_units) {
  if (name.size() <= max_units) return name;
  std::size_t n = max_units;
  // With max_units 49 and a lead surrogate at index 48, only 48 units are kept, so the pair is
  // dropped whole.
  if (n > 0 && U16_IS_LEAD(name[n - 1])) --n;  // never keep half a surrogate pair
  return name.substr(0, n);
}

std::u16string read_name_field(std::span<const std::uint8_t> field) {
  std::u16string out;
  const std::size_t units = field.size() / 2;
  // An odd trailing byte is ignored, and the name ends early at a zero unit.
  for (std::size_t i = 0; i < units; ++i) {
    const auto c = load_le<std::uint16_t>(field.data() + 2 * i);
    if (c == 0) break;
    out.push_back(static_cast<char16_t>(c));
  }
  return out;
}

void write_name_field(std::span<std::uint8_t> field, std::u16string_view name) {
  const std::size_t units = field.size() / 2;
  if (units == 0) return;
  // One unit is reserved for the terminator: a 50-unit field holds at most 49.
  const auto fitted = fit_name(name, units - 1);
  std::size_t i = 0;
  for (; i < fitted.size(); ++i) store_le<std::uint16_t>(field.data() + 2 * i, fitted[i]);
  store_le<std::uint16_t>(field.data() + 2 * i, 0);
}

bool names_equal(std::u16string_view a, std::u16string_view b) {
  UErrorCode err = U_ZERO_ERROR;
  const int32_t r = u_strCaseCompare(reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                                     reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()),
                                     U_FOLD_CASE_DEFAULT, &err);
  return U_SUCCESS(err) && r == 0;
}

std::u16string append_number(std::u16string_view text, long long n) {
  std::u16string out(text);
  const std::string digits = std::to_string(n);
  out.append(digits.begin(), digits.end());
  return out;
}

std::u16string unique_name(std::u16string_view base, const std::function<bool(std::u16string_view)>& taken) {
  const std::u16string first(fit_name(base));
  if (!taken(first)) return first;
  // The suffix's length is taken off the base: a taken 49-unit base with "_1" is cut to 47 units,
  // so the candidate is 49 units as stored.
  for (long long n = 1;; ++n) {
    std::u16string suffix = u"_";
    const std::string digits = std::to_string(n);
    suffix.append(digits.begin(), digits.end());
    std::u16string candidate(fit_name(base, kNameMaxChars - suffix.size()));
    candidate += suffix;
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace tarn
