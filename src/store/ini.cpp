/*
 * Reads .ini text into a two-level map of lower-cased section and key names, after turning the
 * file's bytes into UTF-8 text. load reads the file under a size limit, decode_text converts
 * UTF-16 or drops a UTF-8 mark and refuses control bytes, and parse splits the lines into sections
 * and key/value pairs. The getters look names up lower-cased. get_int and scan_values share the
 * local is_space and digit_value helpers, and both cut numbers to 32 bits.
 */
#include "ini.hpp"

#include <cctype>

#include "files.hpp"
#include "limits.hpp"
#include "text.hpp"

namespace tarn {

namespace {

// Section and key names are stored and looked up through this, so lookups ignore ASCII case.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// A wider set than trim's: it also counts vertical tab and form feed, and only the number readers
// use it.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Letters count as digits 10..35, so one comparison against the base ends a number. The 99 for any
// other character is never below a base, so it stops the digit loops too.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

IniFile IniFile::parse(std::string_view text) {
  IniFile ini;
  std::map<std::string, std::string>* current = nullptr;
  std::size_t pos = 0;
  // A UTF-8 byte-order mark is not part of the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  // The <= lets a last line without a line ending be read. When end is text.size(), pos becomes
  // size + 1 and the loop ends, and empty text gives one empty line.
  while (pos <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    // A CR directly followed by LF is consumed as one line ending; a lone CR or a lone LF ends a
    // line by itself.
    if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const auto close = line.find(']');
      // Without a closing bracket the rest of the line is the name, so "[ Main ]" and "[main" both
      // select section "main".
      const std::string name =
          lower(trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)));
      current = &ini.sections_[name];  // a repeated section adds to the first one
      continue;
    }
    // Key lines before the first section header belong to no section and are dropped.
    if (!current) continue;
    const auto eq = line.find('=');
    // A line without '=' is ignored. The value is everything after the first '=', so "a=b=c"
    // stores "b=c" under "a".
    if (eq == std::string_view::npos) continue;
    const std::string key = lower(trim(line.substr(0, eq)));
    std::string_view value = trim(line.substr(eq + 1));
    // Only one pair of the same quote mark at both ends is removed. A value that is a single quote
    // mark, or that has different marks at its ends, is kept whole.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    current->emplace(key, std::string(value));  // the first occurrence wins
  }
  return ini;
}

std::optional<std::string> IniFile::decode_text(std::string_view bytes, std::string* error) {
  const auto fail = [&](std::string why) -> std::optional<std::string> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  std::string text;
  const bool le = bytes.substr(0, 2) == "\xFF\xFE";
  const bool be = bytes.substr(0, 2) == "\xFE\xFF";
  if (le || be) {
    if (bytes.size() % 2 != 0) return fail("UTF-16 text with an odd number of bytes");
    std::u16string units;
    // bytes holds at least the two mark bytes here, so size / 2 - 1 (the units without the mark)
    // cannot underflow.
    units.reserve(bytes.size() / 2 - 1);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      // le picks the byte order: FF FE 41 00 and FE FF 00 41 both give unit 0x0041.
      const auto lo = static_cast<unsigned char>(bytes[le ? i : i + 1]);
      const auto hi = static_cast<unsigned char>(bytes[le ? i + 1 : i]);
      units.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    // A lone surrogate is no text an editor writes.
    for (std::size_t i = 0; i < units.size(); ++i) {
      const char16_t u = units[i];
      // A high surrogate followed by a low one is a valid pair, and both units are skipped; any
      // other surrogate value fails below.
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      if (u >= 0xD800 && u <= 0xDFFF) return fail("UTF-16 text that does not decode (a lone surrogate)");
    }
    text = utf16_to_utf8(units);
  } else {
    // Input without a UTF-16 mark is taken byte for byte, minus a UTF-8 mark; bytes above 0x7F are
    // not checked here.
    text.assign(bytes.substr(bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0));
  }
  // The check runs on the decoded UTF-8, so the offset in the message counts bytes of that text,
  // not of the file. 0x1A is allowed along with the usual white-space controls.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1A)
      return fail("not a text file (byte " + std::to_string(c) + " at offset " + std::to_string(i) + ")");
  }
  return text;
}

bool IniFile::has_section(std::string_view section) const { return sections_.count(lower(section)) != 0; }

IniFile IniFile::load(const std::filesystem::path& path) {
  // A FIFO or a device in its place reads as a missing file, never as a hang.
  const FileRead r = read_file(path, kMaxDescriptionBytes);
  // Any failed read gives an empty IniFile, so every getter then reports its key missing.
  if (!r.ok()) return {};
  const auto text =
      decode_text(std::string_view(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size()), nullptr);
  // Text that decode_text refuses also gives an empty IniFile; the reason is not kept.
  return text ? parse(*text) : IniFile{};
}

std::optional<std::string> IniFile::get_string(std::string_view section, std::string_view key,
                                               std::size_t max_chars) const {
  const auto s = sections_.find(lower(section));
  if (s == sections_.end()) return std::nullopt;
  const auto k = s->second.find(lower(key));
  if (k == s->second.end()) return std::nullopt;
  // max_chars counts bytes of the stored UTF-8 value; a shorter value comes back whole.
  return k->second.substr(0, max_chars);
}

long IniFile::get_int(std::string_view section, std::string_view key, long fallback) const {
  // The integer reader works on a short buffer, as the Windows one does.
  const auto v = get_string(section, key, 29);
  // Values were trimmed when parsed, so a value of only spaces is already empty and yields
  // fallback.
  if (!v || v->empty()) return fallback;
  std::string_view s = *v;
  std::size_t i = 0;
  while (i < s.size() && is_space(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  int base = 10;
  // A prefix is taken only when a character follows the 0, so "0" stays decimal. "0x" alone reads
  // as hex with no digits and gives 0.
  if (i + 1 < s.size() && s[i] == '0') {
    const char p = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i + 1])));
    if (p == 'x') base = 16;
    if (p == 'o') base = 8;
    if (p == 'b') base = 2;
    if (base != 10) i += 2;
  }
  unsigned long value = 0;
  for (; i < s.size(); ++i) {
    const int d = digit_value(s[i]);
    // The first character that is not a digit of the base ends the number, so "12abc" gives 12 and
    // "0b102" gives 2.
    if (d >= base) break;
    value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(d);
  }
  // The reader yields a 32-bit value.
  auto v32 = static_cast<std::uint32_t>(value);
  if (negative) v32 = static_cast<std::uint32_t>(0u - v32);
  return static_cast<std::int32_t>(v32);
}

std::size_t scan_values(std::string_view text, std::string_view format, long* out, std::size_t capacity) {
  std::size_t ti = 0, fi = 0, converted = 0;
  while (fi < format.size()) {
    const char fc = format[fi];
    if (fc != '%') {
      if (is_space(fc)) {  // whitespace in the format skips any amount of input whitespace
        while (ti < text.size() && is_space(text[ti])) ++ti;
        ++fi;
        continue;
      }
      if (ti >= text.size() || text[ti] != fc) break;
      ++ti;
      ++fi;
      continue;
    }
    ++fi;
    // The field width counts the sign, the 0x prefix and the digits together, so "%02x" on "1A2"
    // reads only 1A and gives 26.
    std::size_t width = 0;
    while (fi < format.size() && format[fi] >= '0' && format[fi] <= '9')
      width = width * 10 + static_cast<std::size_t>(format[fi++] - '0');
    if (fi >= format.size()) break;
    const char conv = format[fi++];
    if (conv != 'x' && conv != 'd') break;
    // A width of 0 means no limit, because the width becomes the largest size_t.
    if (width == 0) width = static_cast<std::size_t>(-1);
    while (ti < text.size() && is_space(text[ti])) ++ti;
    std::size_t used = 0;
    bool negative = false;
    if (ti < text.size() && used < width && (text[ti] == '+' || text[ti] == '-')) {
      negative = text[ti] == '-';
      ++ti;
      ++used;
    }
    const int base = conv == 'x' ? 16 : 10;
    // For %x a leading 0x is skipped when the width leaves room for it. It counts toward the width
    // but not toward the digits, so "0x" alone converts nothing.
    if (base == 16 && used + 1 < width && ti + 1 < text.size() && text[ti] == '0' &&
        (text[ti + 1] == 'x' || text[ti + 1] == 'X')) {
      ti += 2;
      used += 2;
    }
    unsigned long value = 0;
    std::size_t digits = 0;
    while (ti < text.size() && used < width && digit_value(text[ti]) < base) {
      value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit_value(text[ti]));
      ++ti;
      ++used;
      ++digits;
    }
    // A conversion with no digits stops the scan, and so does a full out. A number read after
    // capacity is reached is consumed but not stored.
    if (digits == 0) break;
    if (converted >= capacity) break;
    // Both conversions wrap to 32 bits. %d then sign-extends through int32_t, so "-1" gives -1,
    // while %x converts the unsigned 32-bit value.
    const auto v32 = static_cast<std::uint32_t>(negative ? 0u - value : value);
    out[converted++] = conv == 'd' ? static_cast<long>(static_cast<std::int32_t>(v32)) : static_cast<long>(v32);
  }
  // Example: "1A-0003" with "%02x-%04x" reads 1A as 26, matches the dash, reads 0003 as 3 and
  // returns 2; any text after the format is ignored.
  return converted;
}

}  // namespace tarn
