#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tarn::cli {

struct Options {
  std::optional<std::filesystem::path> home;
  std::string transport = "hid";  // --transport
  std::function<int()> run;  // the chosen command
};

void register_commands(CLI::App& app, Options& options);

// Prints "tarnctl: MESSAGE" on standard error; returns the exit status of a failed command.
int fail(const std::string& message);

// Checks of numbers given on the command line: what each accepts, in the words of its error.
CLI::Validator index_check(const std::string& what);  // a whole number from 0 ("a configuration index")
CLI::Validator positive_check();                      // a whole number from 1
CLI::Validator positive_seconds_check();              // a number of seconds above 0

// Writes a usage error (an unknown command names itself and lists those there are) and returns
// the exit status of usage errors, 2.
int usage_error(CLI::App& app, const CLI::ParseError& e);

// What a running virtual mouse holds, in a few lines (the full decoding is `virtual dump`).
void print_virtual_summary(const nlohmann::json& state);

// Each family of commands registers itself.
void register_show_commands(CLI::App& app, Options& options);     // show, list
void register_library_commands(CLI::App& app, Options& options);  // macro ..., gun ...
void register_device_commands(CLI::App& app, Options& options);   // apply, device, watch
void register_virtual_commands(CLI::App& app, Options& options);  // virtual ...
void register_json_commands(CLI::App& app, Options& options);     // export --json, import --json
void register_setting_commands(CLI::App& app, Options& options);  // get, set

// A full write of configuration `config` to the mouse, as `apply --config` does.
int apply_configuration(Options& options, int config);

}  // namespace tarn::cli
