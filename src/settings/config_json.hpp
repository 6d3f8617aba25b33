#pragma once
// The JSON form of a configuration (docs/configuration-json.md, with its schema beside it): every
// setting by name, and the bytes no member names in one "raw" member, so that a configuration
// goes to JSON and back byte for byte.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "store/records.hpp"

namespace tarn {

// Members keep the order they are written in, so that a document reads top-down and diffs well.
using Json = nlohmann::ordered_json;

inline constexpr const char* kConfigurationFormat = "tarn-mouse-configuration";
inline constexpr int kConfigurationFormatVersion = 1;

struct JsonFormError {
  std::string path;  // JSON Pointer of the member at fault; empty for the document as a whole
  std::string message;
  // "PATH: MESSAGE", or the message alone for the whole document.
  std::string text() const;
};

// The document of a configuration; `sensor` (of Data.ini) gives the DPI figures. It fails only
// when the document would not read back as the same bytes, a fault of this code that must not
// reach a file.
bool configuration_to_json(const ConfigRecord& config, int sensor, Json* out, std::string* error);

// Reads a document into `out`. The DPI figures are read with the document's "sensor", or with
// `sensor` when it names none. On failure `out` is left as it was and `error` names the first
// member at fault.
bool configuration_from_json(const Json& doc, int sensor, ConfigRecord* out, JsonFormError* error);

// Reads `text` as one JSON document. Refused, beside syntax errors (with their line and column):
// a number too large for a double, and a key or string holding U+0000; the error's path then
// names the member at fault.
bool parse_json_text(std::string_view text, Json* out, JsonFormError* error);

// The same from text; a syntax error is reported with its line and column.
bool configuration_from_json_text(std::string_view text, int sensor, ConfigRecord* out, JsonFormError* error);

// The record every document starts from before "raw" and the named members are applied: a
// configuration initialised as on a first start, for no sensor, with empty names.
const ConfigRecord& json_form_base();

// "ctrl+shift+c": the modifier bits 0..3 of `modifiers` by name, then the key's name (key_text).
std::string shortcut_text(std::uint8_t modifiers, std::uint8_t key);
// The reverse; nullopt when a part is not a modifier or key name.
struct Shortcut {
  std::uint8_t modifiers = 0;
  std::uint8_t key = 0;
};
std::optional<Shortcut> shortcut_from_text(std::string_view text);

}  // namespace tarn
