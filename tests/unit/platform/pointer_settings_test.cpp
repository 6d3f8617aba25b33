/*
 * Checks how a Windows-scale pointer speed maps onto GNOME's speed, and that the backend from
 * make_pointer_settings writes a profile's double-click time, speed and acceleration into GNOME's
 * mouse schema.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/pointer_settings_backend.hpp"

namespace tarn {
namespace {

TEST(PointerSpeed, WindowsScaleMapsOntoGnomes) {
  // The cases fit (windows − 10) / 10 held within −1 and 1: 14 gives 0.4, 1 gives −0.9, and 0, −5
  // and 40 land on the ends.
  const std::pair<int, double> cases[] = {{10, 0.0}, {20, 1.0}, {1, -0.9}, {14, 0.4}, {0, -1.0}, {-5, -1.0}, {40, 1.0}};
  for (const auto& [windows, gnome] : cases) EXPECT_DOUBLE_EQ(gnome_pointer_speed(windows), gnome) << windows;
}

// GNOME's mouse settings, in GLib's in-memory settings backend so the desktop is not touched.
TEST(GnomePointerSettings, AProfilesSettingsReachTheMouseSchema) {
  // This must come before any settings object is made, so that GLib picks its in-memory backend.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.peripherals.mouse", TRUE) : nullptr;
  // g_settings_new aborts on a schema that is not installed, so the test skips instead.
  if (!schema) GTEST_SKIP() << "the GNOME mouse schema is not installed";
  g_settings_schema_unref(schema);

  auto backend = make_pointer_settings();
  backend->set_double_click_time(550);
  backend->set_mouse_speed(16);
  backend->set_mouse_acceleration({1, 6, 10});
  backend->set_wheel_scroll_lines(7);  // GNOME has no such setting: logged only

  GSettings* s = g_settings_new("org.gnome.desktop.peripherals.mouse");
  EXPECT_EQ(g_settings_get_int(s, "double-click"), 550);
  // Speed 16 maps to (16 − 10) / 10 = 0.6.
  EXPECT_DOUBLE_EQ(g_settings_get_double(s, "speed"), 0.6);
  EXPECT_EQ(g_settings_get_enum(s, "accel-profile"), 2);  // adaptive
  backend->set_mouse_acceleration({0, 0, 0});
  EXPECT_EQ(g_settings_get_enum(s, "accel-profile"), 1);  // flat
  g_object_unref(s);
}

}  // namespace
}  // namespace tarn
