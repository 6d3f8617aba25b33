/*
 * Builds a Transport backend from its name, "hid" or "virtual", and reads from the environment
 * which backend the desktop program should use.
 */
#include "transport/factory.hpp"

#include <cstdlib>

#include "transport/hid_transport.hpp"
#include "transport/virtual_transport.hpp"

namespace tarn {

std::unique_ptr<Transport> make_transport(std::string_view kind, std::string* error) {
  if (kind == "hid") return std::make_unique<HidTransport>();
  if (kind == "virtual") return std::make_unique<VirtualTransport>();
  if (error) *error = "unknown transport '" + std::string(kind) + "' (use hid or virtual)";
  return nullptr;
}

std::string default_transport_kind() {
  const char* env = std::getenv("TARN_MOUSE_TRANSPORT");
  // An empty TARN_MOUSE_TRANSPORT counts as unset and falls back to "hid".
  return (env && *env) ? env : "hid";
}

}  // namespace tarn
