// tarnctl show, tarnctl list

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands.hpp"
#include "store/functions.hpp"
#include "store/sensor.hpp"
#include "store/settings_rules.hpp"
#include "workspace.hpp"

namespace tarn::cli {

namespace {

using nlohmann::json;

std::string utf8(std::u16string_view s) { return utf16_to_utf8(s); }

json button_json(const Workspace& ws, ConstView b, std::size_t index) {
  const std::uint8_t code = b.get(btn::function_code);
  json j;
  j["button"] = index + 1;
  j["code"] = code;
  j["function"] = menu_item_from_code(code).value_or("code_" + std::to_string(code));
  j["label"] = utf8(function_label(b, [&](std::string_view k) { return ws.language.text(k); }));
  return j;
}

json profile_json(const Workspace& ws, ConstProfileView p, std::size_t index) {
  const int sensor = ws.description.sensor;
  json j;
  j["index"] = index;
  j["name"] = utf8(p.get(prof::profile_name));
  const int count = p.get(prof::dpi_level_count);
  j["dpi_level_count"] = count;
  j["dpi_level"] = p.get(prof::dpi_level);
  json levels = json::array();
  for (std::size_t i = 0; i < prof::kLevels; ++i) {
    const int step = p.get(prof::dpi_value, i);
    json level;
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
  j["lift_off"] = {{"enabled", p.get(prof::lift_off_enabled) != 0}, {"distance", p.get(prof::lift_off_distance)}};
  j["key_response_ms"] = p.get(prof::key_response);
  j["sensitivity"] = {{"x", p.get(prof::sensitivity_x)}, {"y", p.get(prof::sensitivity_y)}};
  json buttons = json::array();
  for (std::size_t b = 0; b < prof::kButtons; ++b) buttons.push_back(button_json(ws, p.button(b), b));
  j["buttons"] = buttons;
  return j;
}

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
  cj["active_profile"] = c.view().get(cfg::active_profile);
  json profiles = json::array();
  for (std::size_t p = 0; p < cfg::kProfiles; ++p) profiles.push_back(profile_json(ws, c.profile(p), p));
  cj["profiles"] = profiles;
  j["configuration"] = cj;
  j["sensor"] = ws.description.sensor;
  return j;
}

void print_show(const json& j) {
  std::cout << "Configurations:\n";
  for (const auto& c : j["configurations"])
    std::cout << (c["index"] == j["selected"] ? "  * " : "    ") << c["index"].get<int>() << "  "
              << c["name"].get<std::string>() << "\n";
  const auto& c = j["configuration"];
  std::cout << "\nConfiguration " << c["index"].get<int>() << " \"" << c["name"].get<std::string>()
            << "\", onboard profile in use: " << c["active_profile"].get<int>() + 1 << "\n";
  for (const auto& p : c["profiles"]) {
    std::cout << "\n  " << p["index"].get<int>() + 1 << ". " << p["name"].get<std::string>()
              << (p["index"] == c["active_profile"] ? "  [active]" : "") << "\n";
    std::cout << "     DPI:";
    const int count = p["dpi_level_count"].get<int>();
    for (int i = 0; i < count && i < 8; ++i) {
      const auto& l = p["dpi_levels"][static_cast<std::size_t>(i)];
      std::cout << (i == p["dpi_level"].get<int>() ? " [" : " ");
      if (l["dpi"].is_null())
        std::cout << "step " << l["step"].get<int>();
      else
        std::cout << l["dpi"].get<int>();
      std::cout << (i == p["dpi_level"].get<int>() ? "]" : "");
    }
    std::cout << "\n     Report rate: " << p["report_rate_hz"].get<int>() << " Hz\n";
    std::cout << "     Lighting: mode " << p["lighting"]["mode"].get<int>() << ", brightness "
              << p["lighting"]["brightness"].get<int>() << ", colour " << p["lighting"]["colour"].get<std::string>()
              << "\n     Buttons:\n";
    for (const auto& b : p["buttons"]) {
      std::printf("       %2d  %-18s %s\n", b["button"].get<int>(), b["function"].get<std::string>().c_str(),
                  b["label"].get<std::string>().c_str());
      std::fflush(stdout);
    }
  }
}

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
  if (!loose.empty()) j["without_folder"] = loose;
  return j;
}

void print_library(const char* title, const json& j) {
  std::cout << "\n" << title << ":";
  if (j["folders"].empty() && !j.contains("without_folder")) std::cout << " (none)";
  std::cout << "\n";
  for (const auto& f : j["folders"]) {
    std::cout << "  " << f["name"].get<std::string>() << "/\n";
    for (const auto& i : f["items"])
      std::cout << "    " << i["name"].get<std::string>() << (i["locked"].get<bool>() ? "  (protected)" : "") << "\n";
  }
  if (j.contains("without_folder"))
    for (const auto& i : j["without_folder"])
      std::cout << "  ?" << i["folder"].get<std::string>() << "/" << i["name"].get<std::string>() << "\n";
}

}  // namespace

void register_show_commands(CLI::App& app, Options& options) {
  auto* show = app.add_subcommand("show", "Show the configurations and the profiles of one of them");
  auto json_out = std::make_shared<bool>(false);
  auto config = std::make_shared<int>(-1);
  show->add_flag("--json", *json_out, "Print JSON");
  show->add_option("--config", *config, "Configuration index (default: the selected one)");
  show->callback([&options, json_out, config] {
    options.run = [&options, json_out, config] {
      Workspace ws;
      std::string error;
      if (!ws.open(options.home, &error)) {
        std::fprintf(stderr, "tarnctl: %s\n", error.c_str());
        return 1;
      }
      std::size_t index = ws.store.selected();
      if (*config >= 0) {
        if (static_cast<std::size_t>(*config) >= ws.store.configurations.size()) {
          std::fprintf(stderr, "tarnctl: there is no configuration %d (there are %zu)\n", *config,
                       ws.store.configurations.size());
          return 1;
        }
        index = static_cast<std::size_t>(*config);
      }
      const json j = show_json(ws, index);
      if (*json_out)
        std::cout << j.dump(2) << "\n";
      else
        print_show(j);
      return 0;
    };
  });

  auto* list = app.add_subcommand("list", "List configurations, macros and recoil patterns (guns)");
  auto list_json = std::make_shared<bool>(false);
  list->add_flag("--json", *list_json, "Print JSON");
  list->callback([&options, list_json] {
    options.run = [&options, list_json] {
      Workspace ws;
      std::string error;
      if (!ws.open(options.home, &error)) {
        std::fprintf(stderr, "tarnctl: %s\n", error.c_str());
        return 1;
      }
      json j;
      json configs = json::array();
      for (std::size_t i = 0; i < ws.store.configurations.size(); ++i)
        configs.push_back({{"index", i}, {"name", utf8(ws.store.configurations[i].name())},
                           {"selected", i == ws.store.selected()}});
      j["configurations"] = configs;
      j["macros"] = library_json(ws.macros, mac::macro_name, mac::record_type, mac::locked);
      j["guns"] = library_json(ws.guns, gunrec::gun_name, gunrec::record_type, gunrec::locked);
      if (*list_json) {
        std::cout << j.dump(2) << "\n";
        return 0;
      }
      std::cout << "Configurations:\n";
      for (const auto& c : j["configurations"])
        std::cout << (c["selected"].get<bool>() ? "  * " : "    ") << c["index"].get<int>() << "  "
                  << c["name"].get<std::string>() << "\n";
      print_library("Macros", j["macros"]);
      print_library("Guns", j["guns"]);
      return 0;
    };
  });
}

}  // namespace tarn::cli
