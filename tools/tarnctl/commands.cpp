#include "commands.hpp"

namespace tarn::cli {

void register_commands(CLI::App& app, Options& options) {
  register_show_commands(app, options);
  register_library_commands(app, options);
  register_device_commands(app, options);
  register_virtual_commands(app, options);
}

}  // namespace tarn::cli
