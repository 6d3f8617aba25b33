#pragma once
// The desktop's pointer settings backend for this platform.

#include <memory>

#include "device/pointer_settings.hpp"

namespace tarn {

// GNOME's mouse settings (org.gnome.desktop.peripherals.mouse) when the desktop has the schema;
// otherwise a backend that only logs what a profile asks for.
std::unique_ptr<PointerSettings> make_pointer_settings();

// GNOME's pointer speed for a Windows speed 1..20 (10 is the middle of both scales).
double gnome_pointer_speed(int windows_speed);

}  // namespace tarn
