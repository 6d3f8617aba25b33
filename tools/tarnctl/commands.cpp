#include "commands.hpp"

#include <cstdio>

namespace tarn::cli {

int fail(const std::string& message) {
  std::fprintf(stderr, "tarnctl: %s\n", message.c_str());
  return 1;
}

void register_commands(CLI::App& app, Options& options) {
  register_show_commands(app, options);
  register_library_commands(app, options);
  register_device_commands(app, options);
  register_virtual_commands(app, options);
}

}  // namespace tarn::cli
