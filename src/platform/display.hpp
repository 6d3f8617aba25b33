#pragma once
// Whether the desktop program has a display to open windows on. The toolkit ends the process
// when it finds none; asking first lets the program say so and end properly.

#include <string>

namespace tarn {

// True when the platform the toolkit will pick can be reached: an X server at DISPLAY, a
// Wayland compositor at WAYLAND_DISPLAY, or a platform of QT_QPA_PLATFORM that needs neither
// (offscreen, vnc...). Otherwise `why` says what was tried.
bool display_available(std::string* why);

}  // namespace tarn
