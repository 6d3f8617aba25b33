#pragma once
// Picks a transport backend by name: "hid" (the real mouse) or "virtual" (tarn-virtual-mouse).

#include <memory>
#include <string>
#include <string_view>

#include "device/transport.hpp"

namespace tarn {

// nullptr with `error` set for an unknown name.
std::unique_ptr<Transport> make_transport(std::string_view kind, std::string* error = nullptr);

// The backend the desktop program uses: TARN_MOUSE_TRANSPORT, or "hid".
std::string default_transport_kind();

}  // namespace tarn
