// tarnctl show, tarnctl list: the JSON and the text.

#include "show_format.hpp"

#include <cstdio>

#include "store/functions.hpp"
#include "store/sensor.hpp"
#include "store/settings_rules.hpp"

namespace tarn::cli {

namespace {

using nlohmann::json;

std::string utf8(std::u16string_view s) { return utf16_to_utf8(s); }

// Characters a terminal acts on instead of showing: C0 and C1 controls, DEL, the line and
// paragraph separators and the bidirectional overrides and isolates.
bool needs_escape(char32_t c) {
  // These tests run on decoded code points, so a C1 control written as two UTF-8 bytes (C2 80 to
  // C2 9F) is caught as well as a raw control byte.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// The text of one field, as the text output prints it.
std::string field(const json& j, const char* key) { return printable(j[key].get<std::string>()); }

// Buttons are numbered from 1. An unknown code still gets a function name, for example code 200
// becomes "code_200", and the label is resolved through the loaded language texts.
json button_json(const Workspace& ws, ConstView b, std::size_t index) {
  const std::uint8_t code = b.get(btn::function_code);
  json j;
  j["button"] = index + 1;
  j["code"] = code;
  j["function"] = menu_item_from_code(code).value_or("code_" + std::to_string(code));
  j["label"] = utf8(function_label(b, [&](std::string_view k) { return ws.language.text(k); }));
  return j;
}

// The profile number and the current DPI level are made one-based, but all kLevels levels are
// listed whatever dpi_level_count says, so printers must clip the list themselves. "dpi" is null
// when dpi_figure has no figure for this sensor and step.
json profile_json(const Workspace& ws, ConstProfileView p, std::size_t index) {
  const int sensor = ws.description.sensor;
  json j;
  j["profile"] = index + 1;
  j["name"] = utf8(p.get(prof::profile_name));
  const int count = p.get(prof::dpi_level_count);
  j["dpi_level_count"] = count;
  j["dpi_level"] = p.get(prof::dpi_level) + 1;
  json levels = json::array();
  for (std::size_t i = 0; i < prof::kLevels; ++i) {
    const int step = p.get(prof::dpi_value, i);
    json level;
    level["level"] = i + 1;
    level["step"] = step;
    const auto fig = dpi_figure(sensor, step);
    level["dpi"] = fig ? json(*fig) : json(nullptr);
    level["colour"] = stored_to_hex(p.get(prof::dpi_color, i));
    levels.push_back(level);
  }
  j["dpi_levels"] = levels;
  j["report_rate_index"] = p.get(prof::report_rate_index);
  j["report_rate_hz"] = rate_hz_from_index(p.get(prof::report_rate_index));
  j["lighting"] = {{"mode", p.get(prof::light_mode)},
                   {"brightness", p.get(prof::light_brightness)},
                   {"colour", stored_to_hex(p.get(prof::light_color))}};
  // Any nonzero stored value counts as enabled.
  j["lift_off"] = {{"enabled", p.get(prof::lift_off_enabled) != 0}, {"distance", p.get(prof::lift_off_distance)}};
  j["key_response_ms"] = p.get(prof::key_response);
  j["sensitivity"] = {{"x", p.get(prof::sensitivity_x)}, {"y", p.get(prof::sensitivity_y)}};
  json buttons = json::array();
  for (std::size_t b = 0; b < prof::kButtons; ++b) buttons.push_back(button_json(ws, p.button(b), b));
  j["buttons"] = buttons;
  return j;
}

// A first pass collects every folder record, so an item can find its folder wherever the folder
// sits in the records. The second pass puts each other record into the first folder whose name
// matches its folder_name under names_equal; items with no matching folder go to "without_folder"
// along with the folder name they ask for. "index" is the position in records(), folders included.
template <typename Library>
json library_json(const Library& library, Text item_field, Scalar<std::uint32_t> type_field,
                  Scalar<std::uint32_t> locked_field) {
  json folders = json::array();
  json loose = json::array();
  for (std::size_t i = 0; i < library.records().size(); ++i) {
    const auto v = library.records()[i].view();
    if (v.get(type_field) == lib::kFolderRecord) {
      folders.push_back({{"index", i}, {"name", utf8(v.get(lib::folder_name))}, {"items", json::array()}});
    }
  }
  for (std::size_t i = 0; i < library.records().size(); ++i) {
    const auto v = library.records()[i].view();
    if (v.get(type_field) == lib::kFolderRecord) continue;
    json item = {{"index", i}, {"name", utf8(v.get(item_field))}, {"locked", v.get(locked_field) == 1}};
    bool placed = false;
    for (auto& f : folders) {
      // The folder name is read back from the JSON and turned into UTF-16 again, so the comparison
      // works on the name after a UTF-8 round trip.
      if (names_equal(utf8_to_utf16(f["name"].get<std::string>()), v.get(lib::folder_name))) {
        f["items"].push_back(item);
        placed = true;
        break;
      }
    }
    if (!placed) {
      item["folder"] = utf8(v.get(lib::folder_name));
      loose.push_back(item);
    }
  }
  json j = {{"folders", folders}};
  // The key is added only when there is something to put in it; print_library tests for it with
  // contains.
  if (!loose.empty()) j["without_folder"] = loose;
  return j;
}

void print_library(const char* title, const json& j, std::ostream& out) {
  out << "\n" << title << ":";
  // "(none)" is printed only when there are no folders and no loose items; an empty folder is
  // still listed.
  if (j["folders"].empty() && !j.contains("without_folder")) out << " (none)";
  out << "\n";
  for (const auto& f : j["folders"]) {
    out << "  " << field(f, "name") << "/\n";
    for (const auto& i : f["items"])
      out << "    " << field(i, "name") << (i["locked"].get<bool>() ? "  (protected)" : "") << "\n";
  }
  if (j.contains("without_folder"))
    for (const auto& i : j["without_folder"]) out << "  ?" << field(i, "folder") << "/" << field(i, "name") << "\n";
}

}  // namespace

std::string printable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    // A sequence cut short by the end of the string has only its lead byte escaped, for example a
    // trailing C3 becomes \xc3. The loop then moves on one byte at a time.
    if (i + len > s.size()) {
      out += "\\x" + std::string(1, "0123456789abcdef"[b >> 4]) + "0123456789abcdef"[b & 0xF];
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F for 2 bytes, 0x0F for 3 and 0x07 for
    // 4. A 1-byte sequence is its own code point.
    char32_t c = len == 1 ? b : b & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (needs_escape(c)) {
      char buf[12];
      if (c < 0x80)
        std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
      else
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      // A sequence that needs no escape is copied as its original bytes, not re-encoded.
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

std::string printable(std::u16string_view name) { return printable(utf16_to_utf8(name)); }

// config must be a valid index into configurations, since it is used without a check; the list of
// every configuration is included whichever one is detailed.
json show_json(const Workspace& ws, std::size_t config) {
  json j;
  j["selected"] = ws.store.selected();
  json list = json::array();
  for (std::size_t i = 0; i < ws.store.configurations.size(); ++i)
    list.push_back({{"index", i}, {"name", utf8(ws.store.configurations[i].name())}});
  j["configurations"] = list;
  const ConfigRecord& c = ws.store.configurations[config];
  json cj;
  cj["index"] = config;
  cj["name"] = utf8(c.name());
  // The active profile is made one-based, matching the "profile" numbers, so print_show can
  // compare the two directly.
  cj["active_profile"] = c.view().get(cfg::active_profile) + 1;
  json profiles = json::array();
  for (std::size_t p = 0; p < cfg::kProfiles; ++p) profiles.push_back(profile_json(ws, c.profile(p), p));
  cj["profiles"] = profiles;
  j["configuration"] = cj;
  j["sensor"] = ws.description.sensor;
  return j;
}

void print_show(const json& j, std::ostream& out) {
  out << "Configurations:\n";
  for (const auto& c : j["configurations"])
    out << (c["index"] == j["selected"] ? "  * " : "    ") << c["index"].get<int>() << "  " << field(c, "name") << "\n";
  const auto& c = j["configuration"];
  out << "\nConfiguration " << c["index"].get<int>() << " \"" << field(c, "name")
      << "\", onboard profile in use: " << c["active_profile"].get<int>() << "\n";
  for (const auto& p : c["profiles"]) {
    out << "\n  " << p["profile"].get<int>() << ". " << field(p, "name")
        << (p["profile"] == c["active_profile"] ? "  [active]" : "") << "\n";
    out << "     DPI:";
    const int count = p["dpi_level_count"].get<int>();
    // The stored count decides how many levels are printed, capped at 8, and a count of zero or
    // less prints none.
    for (int i = 0; i < count && i < 8; ++i) {
      const auto& l = p["dpi_levels"][static_cast<std::size_t>(i)];
      // The current level is bracketed; with 3 levels and level 2 current the line reads "DPI: 400
      // [800] 1600".
      out << (i + 1 == p["dpi_level"].get<int>() ? " [" : " ");
      if (l["dpi"].is_null())
        out << "step " << l["step"].get<int>();
      else
        out << l["dpi"].get<int>();
      out << (i + 1 == p["dpi_level"].get<int>() ? "]" : "");
    }
    out << "\n     Report rate: " << p["report_rate_hz"].get<int>() << " Hz\n";
    out << "     Lighting: mode " << p["lighting"]["mode"].get<int>() << ", brightness "
        << p["lighting"]["brightness"].get<int>() << ", colour " << p["lighting"]["colour"].get<std::string>()
        << "\n     Buttons:\n";
    for (const auto& b : p["buttons"]) {
      char line[64];
      // The function name is left-aligned in 18 columns, and snprintf cuts the whole prefix at 63
      // characters.
      std::snprintf(line, sizeof line, "       %2d  %-18s ", b["button"].get<int>(),
                    b["function"].get<std::string>().c_str());
      out << line << field(b, "label") << "\n";
    }
  }
}

// The configurations carry a "selected" flag here, unlike show_json, which gives the selected
// index once. Macros and guns share library_json, each with its own name, type and locked fields.
json list_json(const Workspace& ws) {
  json j;
  json configs = json::array();
  for (std::size_t i = 0; i < ws.store.configurations.size(); ++i)
    configs.push_back(
        {{"index", i}, {"name", utf8(ws.store.configurations[i].name())}, {"selected", i == ws.store.selected()}});
  j["configurations"] = configs;
  j["macros"] = library_json(ws.macros, mac::macro_name, mac::record_type, mac::locked);
  j["guns"] = library_json(ws.guns, gunrec::gun_name, gunrec::record_type, gunrec::locked);
  return j;
}

void print_list(const json& j, std::ostream& out) {
  out << "Configurations:\n";
  for (const auto& c : j["configurations"])
    out << (c["selected"].get<bool>() ? "  * " : "    ") << c["index"].get<int>() << "  " << field(c, "name") << "\n";
  print_library("Macros", j["macros"], out);
  print_library("Guns", j["guns"], out);
}

}  // namespace tarn::cli
