// tarnctl: the configurator's command-line tool, on the same core as the desktop program.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <iostream>
#include <nlohmann/json.hpp>

#include "commands.hpp"

int main(int argc, char** argv) {
  CLI::App app{"Tarn Mouse Configurator command-line tool", "tarnctl"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("tarnctl ") + TARN_VERSION);
  tarn::cli::Options options;
  app.add_option("--home", options.home,
                 "Application folder (holds Data.ini and Data/); default $TARN_MOUSE_HOME or the program's folder");
  app.add_option("--transport", options.transport, "How to reach the mouse: hid (default) or virtual")
      ->check(CLI::IsMember({"hid", "virtual"}));
  tarn::cli::register_commands(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return tarn::cli::usage_error(app, e);
  }
  try {
    return options.run ? options.run() : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarnctl: %s\n", e.what());
    return 1;
  }
}
