// tarnctl show, tarnctl list

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands.hpp"
#include "show_format.hpp"
#include "workspace.hpp"

namespace tarn::cli {

using nlohmann::json;

void register_show_commands(CLI::App& app, Options& options) {
  auto* show = app.add_subcommand("show", "Show the configurations and the profiles of one of them");
  // CLI11 writes the parsed values through these references when it parses, but the run lambda is
  // called later, after this function has returned. Holding the values in shared_ptr copies
  // captured by value keeps them alive; options is captured by reference, so it must outlive the
  // app.
  auto json_out = std::make_shared<bool>(false);
  auto config = std::make_shared<int>(-1);
  show->add_flag("--json", *json_out, "Print JSON");
  show->add_option("--config", *config, "Configuration index, from 0 (default: the selected one)")
      ->check(index_check("a configuration index"));
  // The callback only stores the work in options.run, and the caller runs it afterwards; its
  // return value is the exit status, 1 on any failure and 0 otherwise.
  show->callback([&options, json_out, config] {
    options.run = [&options, json_out, config] {
      Workspace ws;
      std::string error;
      if (!ws.open(options.home, &error)) {
        std::fprintf(stderr, "tarnctl: %s\n", error.c_str());
        return 1;
      }
      // -1 means --config was not given, so the selected configuration is shown.
      std::size_t index = ws.store.selected();
      if (*config >= 0) {
        // show_json indexes the configurations without a check, so the bound is enforced here:
        // with 3 configurations, --config 3 fails with "there are 3".
        if (static_cast<std::size_t>(*config) >= ws.store.configurations.size()) {
          std::fprintf(stderr, "tarnctl: there is no configuration %d (there are %zu)\n", *config,
                       ws.store.configurations.size());
          return 1;
        }
        index = static_cast<std::size_t>(*config);
      }
      // Both outputs are built from the same JSON, so the text and --json forms show the same
      // data.
      const json j = show_json(ws, index);
      if (*json_out)
        std::cout << j.dump(2) << "\n";
      else
        print_show(j, std::cout);
      return 0;
    };
  });

  auto* list = app.add_subcommand("list", "List configurations, macros and recoil patterns (guns)");
  auto list_json_out = std::make_shared<bool>(false);
  list->add_flag("--json", *list_json_out, "Print JSON");
  list->callback([&options, list_json_out] {
    options.run = [&options, list_json_out] {
      Workspace ws;
      std::string error;
      if (!ws.open(options.home, &error)) {
        std::fprintf(stderr, "tarnctl: %s\n", error.c_str());
        return 1;
      }
      const json j = list_json(ws);
      if (*list_json_out)
        std::cout << j.dump(2) << "\n";
      else
        print_list(j, std::cout);
      return 0;
    };
  });
}

}  // namespace tarn::cli
