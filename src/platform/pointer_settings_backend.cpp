#include "platform/pointer_settings_backend.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cstdio>

namespace tarn {

namespace {

constexpr const char* kMouseSchema = "org.gnome.desktop.peripherals.mouse";

// Desktops without a settings service the program knows: the request is logged, nothing changes.
class LoggedPointerSettings final : public PointerSettings {
 public:
  void set_double_click_time(int ms) override { log("double-click time", ms); }
  void set_mouse_acceleration(const std::array<int, 3>& v) override { log("pointer acceleration", v[0]); }
  void set_mouse_speed(int s) override { log("pointer speed", s); }
  void set_wheel_scroll_lines(int l) override { log("wheel scroll lines", l); }

 private:
  static void log(const char* what, int value) {
    std::fprintf(stderr, "tarn-mouse: %s %d not applied: this desktop has no settings the program knows\n", what, value);
  }
};

// GNOME: the double-click time, the pointer speed and the acceleration profile live in the
// mouse schema; GNOME has no setting for the lines a wheel notch scrolls.
class GnomePointerSettings final : public PointerSettings {
 public:
  GnomePointerSettings() : settings_(g_settings_new(kMouseSchema)) {}
  ~GnomePointerSettings() override { g_object_unref(settings_); }
  GnomePointerSettings(const GnomePointerSettings&) = delete;
  GnomePointerSettings& operator=(const GnomePointerSettings&) = delete;

  void set_double_click_time(int ms) override {
    g_settings_set_int(settings_, "double-click", ms);
    g_settings_sync();
  }
  void set_mouse_acceleration(const std::array<int, 3>& v) override {
    // Enhanced precision is acceleration that adapts to the movement; without it, a flat curve.
    g_settings_set_enum(settings_, "accel-profile", v[0] != 0 ? kAdaptive : kFlat);
    g_settings_sync();
  }
  void set_mouse_speed(int speed) override {
    g_settings_set_double(settings_, "speed", gnome_pointer_speed(speed));
    g_settings_sync();
  }
  void set_wheel_scroll_lines(int lines) override {
    std::fprintf(stderr, "tarn-mouse: wheel scroll lines %d not applied: GNOME has no such setting\n", lines);
  }

 private:
  // Values of org.gnome.desktop.GDesktopPointerAccelProfile.
  static constexpr int kFlat = 1;
  static constexpr int kAdaptive = 2;
  GSettings* settings_;
};

bool has_schema(const char* id) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return false;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
  if (!schema) return false;
  g_settings_schema_unref(schema);
  return true;
}

}  // namespace

double gnome_pointer_speed(int windows_speed) { return std::clamp((windows_speed - 10) / 10.0, -1.0, 1.0); }

std::unique_ptr<PointerSettings> make_pointer_settings() {
  if (has_schema(kMouseSchema)) return std::make_unique<GnomePointerSettings>();
  return std::make_unique<LoggedPointerSettings>();
}

}  // namespace tarn
