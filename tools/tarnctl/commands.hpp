#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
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

// Each family of commands registers itself.
void register_show_commands(CLI::App& app, Options& options);     // show, list
void register_library_commands(CLI::App& app, Options& options);  // macro ..., gun ...
void register_device_commands(CLI::App& app, Options& options);   // apply, device, watch
void register_virtual_commands(CLI::App& app, Options& options);  // virtual ...

}  // namespace tarn::cli
