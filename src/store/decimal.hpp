#pragma once
// Numbers as the editor fields read them.

#include <algorithm>
#include <string_view>

namespace tarn {

// The value of a typed text: an optional sign and the digits that follow it; text without
// digits reads as 0. Values beyond every field's limits are held at 10^12.
inline long long decimal_value(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    value = std::min(value * 10 + (text[i] - u'0'), 1'000'000'000'000LL);
  return negative ? -value : value;
}

}  // namespace tarn
