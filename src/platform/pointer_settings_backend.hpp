#pragma once
// The desktop's pointer settings backend for this platform.

#include <memory>

#include "device/pointer_settings.hpp"

namespace tarn {

// GNOME's settings when the desktop has them; otherwise a backend that only logs what a
// profile asks for.
std::unique_ptr<PointerSettings> make_pointer_settings();

}  // namespace tarn
