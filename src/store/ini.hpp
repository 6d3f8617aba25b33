#pragma once
// A reader for Windows-style .ini files with the semantics of the Windows profile readers:
// section and key names ignore case, the first occurrence wins, values are trimmed and one pair
// of surrounding quotes is removed, lines starting with ';' are comments.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

class IniFile {
 public:
  // Lines end with LF, CRLF or a lone CR (an old Mac or a Windows editor's file).
  static IniFile parse(std::string_view text);
  // A missing or unreadable file reads as an empty one.
  static IniFile load(const std::filesystem::path& path);
  // The text of a file as a Windows editor may have saved it: UTF-16 (either order) with its
  // byte-order mark becomes UTF-8, a UTF-8 mark is dropped. nullopt with `error` for what is no
  // such text: bytes a text file never holds (NUL and other controls), UTF-16 that does not decode.
  static std::optional<std::string> decode_text(std::string_view bytes, std::string* error);

  bool has_section(std::string_view section) const;

  // The value as the string reader returns it (at most `max_chars` characters); nullopt when
  // the section or key is missing.
  std::optional<std::string> get_string(std::string_view section, std::string_view key,
                                        std::size_t max_chars = 4095) const;
  // The integer reader: `fallback` when the key is missing or its value empty, otherwise the
  // leading number of the value (decimal, or with a 0x, 0o or 0b prefix; optional sign;
  // 0 when there are no digits).
  long get_int(std::string_view section, std::string_view key, long fallback) const;

 private:
  std::map<std::string, std::map<std::string, std::string>> sections_;
};

// A small scanf-style parser for the value formats of the device description: "%02x", "%04x"
// and "%d" conversions separated by literal characters. Conversions fill `out` in order and stop
// at the first mismatch; returns how many were converted.
std::size_t scan_values(std::string_view text, std::string_view format, long* out, std::size_t capacity);

}  // namespace tarn
