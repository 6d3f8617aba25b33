#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
#include <optional>

namespace tarn::cli {

struct Options {
  std::optional<std::filesystem::path> home;
  std::function<int()> run;  // the chosen command
};

void register_commands(CLI::App& app, Options& options);

// Each family of commands registers itself.
void register_show_commands(CLI::App& app, Options& options);     // show, list
void register_library_commands(CLI::App& app, Options& options);  // macro ..., gun ...

}  // namespace tarn::cli
