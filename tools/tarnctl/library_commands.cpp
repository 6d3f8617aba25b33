// tarnctl macro ..., tarnctl gun ...

#include "commands.hpp"

namespace tarn::cli {

void register_library_commands(CLI::App&, Options&) {}

}  // namespace tarn::cli
