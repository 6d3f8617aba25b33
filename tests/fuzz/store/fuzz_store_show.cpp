// Arbitrary bytes as the store's files, then shown and listed as tarnctl prints them: the DPI
// figures of every sensor, names of any bytes, labels of any function code. Printing must never
// crash and printed names carry no control characters.

#include <cstdint>
#include <sstream>

#include "show_format.hpp"
#include "store_input.hpp"
#include "workspace.hpp"

using namespace tarn;

namespace {

bool clean(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One workspace for every run: making its language and description anew would cost more than
  // everything the run looks at.
  static cli::Workspace ws;
  const int sensor = fuzz::load_store_input(ws.store, data, size);
  if (sensor == 0) return 0;
  ws.description.sensor = sensor;

  std::ostringstream out;
  const auto shown = cli::show_json(ws, ws.store.selected());
  cli::print_show(shown, out);
  cli::print_list(cli::list_json(ws), out);
  for (const auto& c : ws.store.configurations) fuzz::check(clean(cli::printable(c.name())));
  (void)shown.dump();
  ws.store.configurations.clear();
  return 0;
}
