// tarnctl get KEY..., tarnctl set KEY=VALUE...
//
// A key names a member of the JSON form of a configuration (docs/configuration-json.md):
// "profile.2.dpi.3" is /profiles/1/dpi/levels/2/dpi. Per-profile keys without "profile.N." are
// those of the active profile, the one the pages show. A set goes through the JSON form, so its
// values are checked as an import checks them, and then through the rules of the pages.

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.hpp"
#include "settings/config_json.hpp"
#include "show_format.hpp"
#include "store/button_rules.hpp"
#include "store/functions.hpp"
#include "store/settings_rules.hpp"
#include "store/stored_values.hpp"
#include "workspace.hpp"

namespace tarn::cli {

namespace {

using json = Json;

// Maps dotted keys onto JSON pointers into a configuration's JSON form, and reads and writes
// settings through that form. parse_key turns a key into a Setting that holds the pointer, a kind
// that decides how a VALUE is read, and the profile, button or level index. Keys without
// "profile.N." go to the active profile. get converts the chosen configuration to JSON and prints
// the value at each key's pointer, or at every known key when none is given. set runs each
// assignment through set_one on a copy of the record, and stores and saves the copy only when
// every assignment and the DPI step check pass.
enum class Kind { integer, flag, text, function, dpi, step };

// One key resolved: where its value sits in the JSON form, and which profile, button or DPI level
// it touches, counted from 0.
struct Setting {
  std::string pointer;  // in the JSON form
  Kind kind;
  int profile = -1;  // 0..4 for per-profile keys
  int button = -1;   // 0..15 for buttons
  int level = -1;    // 0..7 for DPI levels
};

// Splits at every dot and keeps empty parts: "profile.2.dpi.3" gives profile, 2, dpi, 3, and
// "a..b" gives a, an empty part, b. The last substr runs with npos and takes the rest of the key.
std::vector<std::string> split(const std::string& key) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = key.find('.', start);
    out.push_back(key.substr(start, dot - start));
    if (dot == std::string::npos) return out;
    start = dot + 1;
  }
}

// Only plain decimal digits are accepted, with no sign and at most three of them, so the value
// stays at or below 999 and cannot overflow. Leading zeros are allowed: "007" gives 7.
std::optional<int> number_in(const std::string& s, int lo, int hi) {
  if (s.empty() || s.size() > 3) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

// The setting of a key; nullopt with the reason in `error`.
std::optional<Setting> parse_key(const std::string& key, int active_profile, std::string* error) {
  std::vector<std::string> t = split(key);
  int profile = -1;
  // "profile" counts as a prefix only when a second part follows. "profile.2..." sets profile 1,
  // counted from 0, and both parts are removed so the rest matches like an unprefixed key.
  if (t.size() >= 2 && t[0] == "profile") {
    const auto p = number_in(t[1], 1, 5);
    if (!p) {
      *error = key + ": profiles are numbered 1..5";
      return std::nullopt;
    }
    profile = *p - 1;
    t.erase(t.begin(), t.begin() + 2);
  }
  // Matches the remaining parts against the words, where "#" accepts any part. The part counts
  // must be equal, so light.cycle.3 matches light, cycle, # but light.cycle does not.
  const auto is = [&](std::initializer_list<const char*> words) {
    if (t.size() != words.size()) return false;
    std::size_t i = 0;
    for (const char* w : words)
      if (std::string(w) != "#" && t[i++] != w)
        return false;
      else if (std::string(w) == "#")
        ++i;
    return true;
  };
  // Reads the part at `at` as 1..hi and returns it counted from 0; when it fails, it also writes
  // the reason, such as "buttons are numbered 1..16".
  const auto numbered = [&](std::size_t at, int hi, const char* what) -> std::optional<int> {
    const auto n = number_in(t[at], 1, hi);
    if (!n) *error = key + ": " + what + " are numbered 1.." + std::to_string(hi);
    return n ? std::optional<int>(*n - 1) : std::nullopt;
  };
  // Configuration-wide keys match only without a profile prefix, so "profile.1.name" falls through
  // to the profile's name.
  if (profile < 0) {
    if (is({"name"})) return Setting{"/name", Kind::text};
    if (is({"active_profile"})) return Setting{"/active_profile", Kind::integer};
    if (is({"light", "color_mode"})) return Setting{"/lighting/color_mode", Kind::integer};
    if (is({"light", "fixed_color"})) return Setting{"/lighting/fixed_color", Kind::text};
    if (is({"light", "cycle", "#"})) {
      const auto n = numbered(2, 8, "cycle colours");
      if (!n) return std::nullopt;
      return Setting{"/lighting/cycle_colors/" + std::to_string(*n), Kind::text};
    }
    if (is({"dpi", "palette", "#"})) {
      const auto n = numbered(2, 8, "DPI levels");
      if (!n) return std::nullopt;
      return Setting{"/dpi_palette/" + std::to_string(*n), Kind::integer};
    }
    // Every other unprefixed key refers to the profile the record marks as active.
    profile = active_profile;
  }
  const std::string base = "/profiles/" + std::to_string(profile);
  Setting s{"", Kind::integer, profile};
  // Returns a copy of s that carries the pointer and kind, keeping any profile, level or button
  // already set.
  const auto simple = [&](const std::string& member, Kind kind) {
    s.pointer = base + member;
    s.kind = kind;
    return s;
  };
  if (is({"name"})) return simple("/name", Kind::text);
  if (is({"rate"})) return simple("/report_rate", Kind::integer);
  if (is({"dpi", "count"})) return simple("/dpi/count", Kind::integer);
  if (is({"dpi", "current"})) return simple("/dpi/current", Kind::integer);
  if (is({"key_response"})) return simple("/key_response", Kind::integer);
  if (is({"lift_off", "enabled"})) return simple("/lift_off/enabled", Kind::flag);
  if (is({"lift_off", "distance"})) return simple("/lift_off/distance", Kind::integer);
  for (const char* m : {"x", "y"})
    if (is({"sensitivity", m})) return simple(std::string("/sensitivity/") + m, Kind::integer);
  if (is({"sensitivity", "sync"})) return simple("/sensitivity/sync", Kind::flag);
  for (const char* m : {"speed", "scroll_lines", "double_click_speed"})
    if (is({"pointer", m})) return simple(std::string("/pointer/") + m, Kind::integer);
  for (const char* m : {"enhance_precision", "scroll_one_page"})
    if (is({"pointer", m})) return simple(std::string("/pointer/") + m, Kind::flag);
  if (is({"light", "mode"})) return simple("/lighting/mode", Kind::text);
  if (is({"light", "brightness"})) return simple("/lighting/brightness", Kind::integer);
  if (is({"light", "color"})) return simple("/lighting/color", Kind::text);
  if (is({"light", "speed", "#"})) {
    const auto n = numbered(2, 3, "light speeds");
    if (!n) return std::nullopt;
    return simple("/lighting/speeds/" + std::to_string(*n), Kind::integer);
  }
  // Handles dpi.N, dpi.N.step and dpi.N.color. dpi.count and dpi.current also have two parts, so
  // they must be matched before this point, or they would fail here as DPI level numbers.
  if (t.size() >= 2 && t.size() <= 3 && t[0] == "dpi" && (t.size() == 2 || t[2] == "step" || t[2] == "color")) {
    const auto n = numbered(1, 8, "DPI levels");
    if (!n) return std::nullopt;
    s.level = *n;
    const std::string level = "/dpi/levels/" + std::to_string(*n);
    if (t.size() == 2) return simple(level + "/dpi", Kind::dpi);
    return simple(level + "/" + t[2], t[2] == "step" ? Kind::step : Kind::text);
  }
  if (is({"button", "#"})) {
    const auto n = numbered(1, 16, "buttons");
    if (!n) return std::nullopt;
    s.button = *n;
    return simple("/buttons/" + std::to_string(*n), Kind::function);
  }
  // A reason already in error is kept; callers clear it first, as get does for each key.
  if (error->empty()) *error = key + ": no such setting (see tarnctl get for the names)";
  return std::nullopt;
}

// Strings print bare. A single-member object prints as "key:X" or "code:N", or as "k:F/N" when its
// member holds a folder and a name. Anything else prints as compact JSON.
std::string value_text(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_object() && v.size() == 1) {
    const std::string k = v.begin().key();
    const json& inner = v.begin().value();
    if (k == "key") return "key:" + inner.get<std::string>();
    if (k == "code") return "code:" + inner.dump();
    if (inner.is_object() && inner.contains("folder") && inner.contains("name"))
      return k + ":" + value_text(inner["folder"]) + "/" + value_text(inner["name"]);
  }
  return v.dump();
}

// The JSON value of a VALUE for a setting; nullopt with the reason in `error`.
std::optional<json> parse_value(const Setting& s, const std::string& value, std::string* error) {
  // Turns VALUE into JSON only by its shape. The ranges and the meanings of names are left to
  // configuration_from_json, which set_one runs afterwards on the whole document.
  switch (s.kind) {
    case Kind::text:
      return json(value);
    case Kind::flag:
      if (value == "on" || value == "true" || value == "1") return json(true);
      if (value == "off" || value == "false" || value == "0") return json(false);
      *error = "expected on or off, found \"" + value + "\"";
      return std::nullopt;
    case Kind::function:
      // "key:X" becomes an object with key X; "code:N" takes 0..255 written with up to three
      // digits.
      if (value.rfind("key:", 0) == 0) return json{{"key", value.substr(4)}};
      if (value.rfind("code:", 0) == 0) {
        const auto n = number_in(value.substr(5), 0, 255);
        if (!n) {
          *error = "expected code:0..255";
          return std::nullopt;
        }
        return json{{"code", *n}};
      }
      // These prefixes are refused here; any other text goes through as a string for the JSON form
      // to judge.
      if (value.rfind("macro:", 0) == 0 || value.rfind("gun:", 0) == 0) {
        *error = "macros and guns are given to buttons in the desktop program or with import --json";
        return std::nullopt;
      }
      return json(value);
    case Kind::integer:
    case Kind::dpi:
    case Kind::step: {
      try {
        std::size_t used = 0;
        // Base 10 only. used must reach the end, so "12x" is rejected; an out-of-range number
        // throws and gets the same message.
        const long long v = std::stoll(value, &used, 10);
        if (used == value.size()) return json(v);
      } catch (const std::exception&) {
      }
      *error = "expected a whole number, found \"" + value + "\"";
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Starts from the selected configuration. On a bad index, it prints the reason through fail and
// returns false, and the caller then returns 1.
bool pick_config(Workspace& ws, int config, std::size_t* index) {
  *index = ws.store.selected();
  if (config < 0) return true;
  if (static_cast<std::size_t>(config) >= ws.store.configurations.size()) {
    fail("there is no configuration " + std::to_string(config) + " (there are " +
         std::to_string(ws.store.configurations.size()) + ")");
    return false;
  }
  *index = static_cast<std::size_t>(config);
  return true;
}

const char* kAllKeys[] = {"name", "active_profile", "light.color_mode", "light.fixed_color"};

// Every value comes from one JSON conversion of the record, so a key outside that form prints
// "null" instead of failing.
int get(Options& options, int config, const std::vector<std::string>& keys) {
  Workspace ws;
  std::string error;
  if (!ws.open(options.home, &error)) return fail(error);
  std::size_t index = 0;
  if (!pick_config(ws, config, &index)) return 1;
  const ConfigRecord& record = ws.store.configurations[index];
  json doc;
  if (!configuration_to_json(record, ws.description.sensor, &doc, &error)) return fail(error);
  const int active = static_cast<int>(record.active_index());
  std::vector<std::string> wanted = keys;
  const bool all = wanted.empty();
  // With no keys, 325 are listed: the 4 global keys, 8 cycle colours and 8 palette entries, then
  // 61 for each of the five profiles. Those 61 are 4 plain keys, 24 DPI level keys, 17 others and
  // 16 buttons. Every listed key carries a profile prefix or is global, so the active profile does
  // not matter here.
  if (all) {
    for (const char* k : kAllKeys) wanted.push_back(k);
    for (int n = 1; n <= 8; ++n) wanted.push_back("light.cycle." + std::to_string(n));
    for (int n = 1; n <= 8; ++n) wanted.push_back("dpi.palette." + std::to_string(n));
    for (int p = 1; p <= 5; ++p) {
      const std::string pre = "profile." + std::to_string(p) + ".";
      for (const char* k : {"name", "rate", "dpi.count", "dpi.current"}) wanted.push_back(pre + k);
      for (int n = 1; n <= 8; ++n)
        for (const char* k : {"", ".step", ".color"}) wanted.push_back(pre + "dpi." + std::to_string(n) + k);
      for (const char* k : {"lift_off.enabled", "lift_off.distance", "key_response", "sensitivity.x", "sensitivity.y",
                            "sensitivity.sync", "pointer.speed", "pointer.enhance_precision", "pointer.scroll_lines",
                            "pointer.scroll_one_page", "pointer.double_click_speed", "light.mode", "light.brightness",
                            "light.speed.1", "light.speed.2", "light.speed.3", "light.color"})
        wanted.push_back(pre + k);
      for (int n = 1; n <= 16; ++n) wanted.push_back(pre + "button." + std::to_string(n));
    }
  }
  for (const auto& key : wanted) {
    // Cleared for each key because parse_key writes only on failure and keeps a message already
    // present.
    error.clear();
    const auto s = parse_key(key, active, &error);
    // The first unknown key ends the command, after the values of the earlier keys have already
    // been printed.
    if (!s) return fail(error);
    const json::json_pointer ptr(s->pointer);
    const std::string text = doc.contains(ptr) ? printable(value_text(doc[ptr])) : "null";
    // Listing everything prints KEY=VALUE lines; named keys print only their values, one per line,
    // in the order given.
    if (all)
      std::cout << key << "=" << text << "\n";
    else
      std::cout << text << "\n";
  }
  return 0;
}

// Applies one KEY=VALUE to `record`, as the pages would.
bool set_one(Workspace& ws, ConfigRecord& record, const std::string& assignment, std::string* error) {
  const std::size_t eq = assignment.find('=');
  // A key is required: "=5" is refused, while "name=" gives an empty value.
  if (eq == std::string::npos || eq == 0) {
    *error = assignment + ": expected KEY=VALUE";
    return false;
  }
  const std::string key = assignment.substr(0, eq);
  const std::string value = assignment.substr(eq + 1);
  // The active profile is read from the record as the earlier assignments left it, so after
  // active_profile=2, unprefixed keys that follow go to that profile.
  const auto s = parse_key(key, static_cast<int>(record.active_index()), error);
  if (!s) return false;
  const auto v = parse_value(*s, value, error);
  if (!v) {
    *error = key + ": " + *error;
    return false;
  }
  json doc;
  // Each assignment starts from a fresh JSON form of the record, carrying every earlier assignment
  // of the same call.
  if (!configuration_to_json(record, ws.description.sensor, &doc, error)) return false;
  const json::json_pointer ptr(s->pointer);
  // For configuration-wide keys this refers to the document itself; the references below are used
  // only for per-profile keys.
  json& profile = s->profile >= 0 ? doc["profiles"][static_cast<std::size_t>(s->profile)] : doc;
  if (s->kind == Kind::dpi || s->kind == Kind::step) {
    // One of the two: the other follows from it, as the slider stores the step of its figure.
    json& level = doc[ptr.parent_pointer()];
    level.erase(s->kind == Kind::dpi ? "step" : "dpi");
  }
  // The pointer may name a member missing from the form; the assignment creates it, and the parse
  // below judges it.
  doc[ptr] = *v;
  if (s->pointer.ends_with("/dpi/count")) {
    // Fewer levels: a current level beyond the last one in use becomes the last.
    const long long count = v->get<long long>();
    json& current = profile["dpi"]["current"];
    if (count >= 1 && count <= 8 && current.is_number_integer()) {
      // choose_level_count works on a level counted from 0, hence the -1 before and the +1 after.
      // A count outside 1..8 is left for the parse to reject.
      const DpiLevels l = choose_level_count(static_cast<int>(count), current.get<int>() - 1);
      current = l.level + 1;
    }
  }
  if (s->pointer.ends_with("/sensitivity/x") || s->pointer.ends_with("/sensitivity/y") ||
      s->pointer.ends_with("/sensitivity/sync")) {
    // With X and Y together, moving one moves the other; turning it on gives Y the X value.
    json& sens = profile["sensitivity"];
    // When Y is the one set, X takes its value; when X or sync is set, Y takes X. For example,
    // with sync on, sensitivity.y=40 also sets x to 40.
    if (sens["sync"] == true) {
      if (s->pointer.ends_with("/y"))
        sens["x"] = sens["y"];
      else
        sens["y"] = sens["x"];
    }
  }
  // Applies only when Data.ini describes lift-off, using the limits of the description rather than
  // those of the JSON form.
  if (s->pointer.ends_with("/lift_off/distance") && ws.description.has_lift_off()) {
    const long long d = v->get<long long>();
    if (d < ws.description.distance_min || d > ws.description.distance_max) {
      *error = key + ": out of range: " + std::to_string(d) + " is not within " +
               std::to_string(ws.description.distance_min) + ".." + std::to_string(ws.description.distance_max) +
               " (Distance_Min..Distance_Max of Data.ini)";
      return false;
    }
  }
  ConfigRecord changed;
  JsonFormError bad;
  if (!configuration_from_json(doc, ws.description.sensor, &changed, &bad)) {
    *error = key + ": " + (bad.path == s->pointer ? bad.message : bad.text());
    return false;
  }
  if (s->kind == Kind::function) {
    // The button page's rules: a profile keeps a left click, at most three guns, and the
    // profile switches go to all five profiles.
    const std::uint8_t code = std::as_const(changed)
                                  .profile(static_cast<std::size_t>(s->profile))
                                  .button(static_cast<std::size_t>(s->button))
                                  .get(btn::function_code);
    // The check works on the record before the change, with the edited profile made active,
    // together with the button index and the new code.
    ConfigRecord before = record;
    before.view().set(cfg::active_profile, s->profile);
    switch (check_assignment(before, static_cast<std::size_t>(s->button), code)) {
      case AssignCheck::ok:
        break;
      case AssignCheck::no_left_click:
        *error = key + ": profile " + std::to_string(s->profile + 1) +
                 " would have no left click on buttons 1..14; give another button the left click first";
        return false;
      case AssignCheck::gun_limit:
        *error = key + ": a configuration carries at most three gun buttons";
        return false;
    }
    // The switch function is applied with the edited profile made active for the call; the active
    // profile the parse gave is put back afterwards.
    if (is_profile_switch(code)) {
      const std::int32_t active = changed.view().get(cfg::active_profile);
      changed.view().set(cfg::active_profile, s->profile);
      set_button_function(changed, static_cast<std::size_t>(s->button), code);
      changed.view().set(cfg::active_profile, active);
    }
  }
  // The record changes only here, so a failed assignment leaves it as it was.
  record = std::move(changed);
  return true;
}

int set(Options& options, int config, bool apply, const std::vector<std::string>& assignments) {
  Workspace ws;
  std::string error;
  if (!ws.open(options.home, &error, Workspace::Access::change)) return fail(error);
  std::size_t index = 0;
  if (!pick_config(ws, config, &index)) return 1;
  ConfigRecord record = ws.store.configurations[index];
  for (const auto& a : assignments)
    if (!set_one(ws, record, a, &error)) return fail(error + "; nothing was changed");
  // The step check runs once, after all assignments, so the assignments are judged together rather
  // than one at a time.
  if (const auto step = dpi_step_outside_range(record, ws.description.sensor))
    return fail(step->pointer + ": " + step->message + "; nothing was changed");
  ws.store.configurations[index] = std::move(record);
  StoreError save_error;
  if (!ws.store.save_configurations(&save_error)) return fail(save_error.message);
  std::printf("Configuration %zu \"%s\": %zu setting%s changed\n", index,
              printable(ws.store.configurations[index].name()).c_str(), assignments.size(),
              assignments.size() == 1 ? "" : "s");
  if (!apply) return 0;
  // Flushed so the confirmation appears before anything the apply prints.
  std::fflush(stdout);
  // The write to the mouse takes seconds: others may change the store meanwhile, and the apply
  // saves only what it changed, onto the store as it is then.
  ws.release_write_lock();
  return apply_configuration(options, static_cast<int>(index));
}

}  // namespace

void register_setting_commands(CLI::App& app, Options& options) {
  struct GetArgs {
    int config = -1;
    std::vector<std::string> keys;
  };
  // Held by shared_ptr because CLI11 binds the options to the fields by reference, and the closure
  // reads them after registration.
  auto g = std::make_shared<GetArgs>();
  auto* get_cmd = app.add_subcommand("get", "Print settings by name (all of them without a name)");
  get_cmd->add_option("--config", g->config, "Configuration index, from 0 (default: the selected one)")
      ->check(index_check("a configuration index"));
  // Optional: without keys, get prints every known setting.
  get_cmd->add_option("keys", g->keys, "profile.2.dpi.3, profile.1.rate, light.mode, ...");
  get_cmd->callback([&options, g] { options.run = [&options, g] { return get(options, g->config, g->keys); }; });

  struct SetArgs {
    int config = -1;
    bool apply = false;
    std::vector<std::string> assignments;
  };
  auto s = std::make_shared<SetArgs>();
  auto* set_cmd = app.add_subcommand("set", "Change settings by name, with the rules of the pages");
  set_cmd->add_option("--config", s->config, "Configuration index, from 0 (default: the selected one)")
      ->check(index_check("a configuration index"));
  set_cmd->add_flag("--apply", s->apply, "Write the configuration to the mouse afterwards");
  set_cmd->add_option("assignments", s->assignments, "KEY=VALUE ...")->required();
  set_cmd->callback(
      [&options, s] { options.run = [&options, s] { return set(options, s->config, s->apply, s->assignments); }; });
}

}  // namespace tarn::cli
