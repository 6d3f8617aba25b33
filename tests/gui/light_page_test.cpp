/*
 * Drives the lighting page through its controls. Choosing a mode shows or hides the brightness,
 * breathing, colour and speed groups. Sliders show their values while dragged and store them on
 * release. The RGB boxes and the palette change the stored colour, and the colour pickers edit the
 * cycle and fixed colours that all profiles share. Modes passed to choose_mode count from 0, while
 * option names count from 1. The last test follows a typed effect colour through Apply into the
 * bytes of the mouse's global memory block.
 */
#include <array>
#include <cstdint>

#include "pages_support.hpp"
#include "store/text.hpp"

namespace tarn {
namespace {

using test::pump;
using ui::seam::answer_modal;

class LightPageTest : public test::PageTest {
 protected:
  // Mode m is option m + 1, so choose_mode(3) clicks light_mode_option_4. pump lets the page react
  // before the test looks.
  void choose_mode(int mode) {
    find(("light_mode_option_" + std::to_string(mode + 1)).c_str()).click();
    pump();
  }
  // Which of brightness_ver, breathing_ver, color_ver and the three speed sliders are shown.
  std::array<bool, 6> groups() {
    return {find("brightness_ver").visible(),     find("breathing_ver").visible(),
            find("color_ver").visible(),          find("frequency_slider_1").visible(),
            find("frequency_slider_2").visible(), find("frequency_slider_3").visible()};
  }
};

TEST_F(LightPageTest, ModesShowTheirGroupsAndFourAndElevenLeaveSomeAsTheyWere) {
  start_on("light_btn");
  const struct {
    int before;  // the mode selected first
    int mode;
    std::array<bool, 6> shown;
  } cases[] = {
      // Mode 4 leaves the brightness group as it was, shown or hidden.
      {1, 4, {true, true, false, false, true, false}},
      {3, 4, {false, true, false, false, true, false}},
      // Mode 11 leaves the colour group and the speed sliders as they were.
      {9, 11, {true, false, true, false, false, true}},
      {5, 11, {true, false, false, false, true, false}},
      {1, 11, {true, false, true, false, false, false}},
      {0, 0, {false, false, false, false, false, false}},
  };
  // Each case first chooses before and then mode, so a group the second mode leaves alone keeps
  // what the first mode set. For example, mode 1 then 4 shows brightness, while mode 3 then 4
  // hides it.
  for (const auto& c : cases) {
    choose_mode(c.before);
    choose_mode(c.mode);
    EXPECT_EQ(groups(), c.shown) << c.before << " then " << c.mode;
    // The stored mode is the same zero-based number that choose_mode took.
    EXPECT_EQ(profile().get(prof::light_mode), c.mode);
  }
}

// The brightness and the speed the mode runs on show their values, while dragging too.
TEST_F(LightPageTest, SlidersShowTheirValues) {
  start_on("light_btn");
  // Brightness is on a 0 to 255 scale, so 128 shows as 50% and 255 as 100%.
  change_and_refresh([](ConfigRecord& c) {
    c.active_profile().set(prof::light_brightness, 128);
    c.active_profile().set(prof::light_frequency_3, 4);
  });
  // Ripple runs on speed 3, so speed_value shows light_frequency_3.
  choose_mode(9);  // ripple: speed 3
  EXPECT_EQ(find("brightness_value").text(), u"50%");
  EXPECT_EQ(find("speed_value").text(), u"4");
  test::drag_slider(find("brightness_slider"), 255);
  pump();
  EXPECT_EQ(find("brightness_value").text(), u"100%");
  test::release_slider(find("brightness_slider"));
  // The label follows the drag at once, and the stored frequency is checked after the release.
  test::drag_slider(find("frequency_slider_3"), 9);
  pump();
  EXPECT_EQ(find("speed_value").text(), u"9");
  test::release_slider(find("frequency_slider_3"));
  pump();
  EXPECT_EQ(profile().get(prof::light_frequency_3), 9);
  // Breathing runs on speed 2, so the label switches to light_frequency_2's value.
  choose_mode(3);  // breathing: speed 2
  EXPECT_EQ(find("speed_value").text(), utf8_to_utf16(std::to_string(profile().get(prof::light_frequency_2))));
}

TEST_F(LightPageTest, RgbBoxesAreKeptToAByteAndChangeOnlyTheirComponent) {
  start_on("light_btn");
  change_and_refresh([](ConfigRecord& c) {
    c.view().set(cfg::fixed_color_red, 0x10);
    c.view().set(cfg::fixed_color_green, 0x20);
    c.view().set(cfg::fixed_color_blue, 0x30);
  });
  // 0x10 and 0x30 show in decimal, as 16 and 48.
  EXPECT_EQ(find("r_edit").text(), u"16");
  EXPECT_EQ(find("b_edit").text(), u"48");
  // Stored colours keep red in the low byte, green next and blue above. A g of 300 is held to 255,
  // giving 0x0030FF10. An r of -3 becomes 0. "x" stays shown but stores blue as 0, and 128 puts
  // 0x80 in the blue byte.
  const struct {
    const char* box;
    const char* typed;
    const char16_t* shown;
    std::uint32_t stored;
  } cases[] = {{"g_edit", "300", u"255", 0x0030FF10u},
               {"r_edit", "-3", u"0", 0x0030FF00u},
               {"b_edit", "x", u"x", 0x0000FF00u},
               {"b_edit", "128", u"128", 0x0080FF00u}};
  for (const auto& c : cases) {
    test::type_text(find(c.box), c.typed);
    pump();
    EXPECT_EQ(find(c.box).text(), c.shown) << c.box << " " << c.typed;
    EXPECT_EQ(profile().get(prof::light_color), c.stored) << c.box << " " << c.typed;
    EXPECT_EQ(find("select_color_Pallet").color(), stored_to_argb(c.stored));
    EXPECT_EQ(find("current_color_control").color(), stored_to_argb(c.stored));
  }
}

TEST_F(LightPageTest, APaletteDragPreviewsAndOnlyTheReleaseStores) {
  start_on("light_btn");
  choose_mode(1);  // a mode with the colour group
  const std::uint32_t before = profile().get(prof::light_color);
  auto palette = find("select_color_Pallet");
  // While the button is held, the palette, the current swatch and g_edit, taking green from bits 8
  // to 15 of the ARGB value, preview the colour under the pointer.
  test::drag_on(palette, QPoint(4, 4), QPoint(90, 30));
  pump();
  const std::uint32_t shown = palette.color();
  EXPECT_NE(shown, stored_to_argb(before));
  EXPECT_EQ(find("current_color_control").color(), shown);
  EXPECT_EQ(find("g_edit").text(), utf8_to_utf16(std::to_string((shown >> 8) & 0xFF)));
  EXPECT_EQ(profile().get(prof::light_color), before) << "nothing stored while the button is down";
  // Release stores the palette colour, turned back into the stored layout by argb_to_stored.
  test::release_on(palette, QPoint(90, 30));
  pump();
  EXPECT_EQ(profile().get(prof::light_color), argb_to_stored(palette.color()));
}

TEST_F(LightPageTest, CycleAndFixedColoursAreSharedByAllFiveProfiles) {
  start_on("light_btn");
  // disable_window_ver shows while the picker is open. A g of 128 added to blue 255 stores
  // 0x00FF8000 at cycle colour index 2.
  answer_modal("SelectColorWnd", [this](ui::Window& w) {
    EXPECT_TRUE(find("disable_window_ver").visible());
    EXPECT_EQ(w.find("b_edit").text(), u"255") << "cycle colour 3 starts blue";
    test::type_text(w.find("g_edit"), "128");
    w.find("ok_btn").click();
  });
  find("btn_cycle_color_3").click();
  pump();
  EXPECT_FALSE(find("disable_window_ver").visible());
  EXPECT_EQ(config().view().get(cfg::cycle_color, 2), 0x00FF8000u);

  answer_modal("SelectColorWnd", [](ui::Window& w) {
    EXPECT_EQ(w.find("r_edit").text(), u"255") << "the fixed colour starts red";
    test::type_text(w.find("b_edit"), "64");
    w.find("ok_btn").click();
  });
  find("btn_fix_color").click();
  pump();
  EXPECT_EQ(config().view().get(cfg::fixed_color_red), 255);
  EXPECT_EQ(config().view().get(cfg::fixed_color_blue), 64);

  // Another onboard profile shows the same colours; a cancelled picker changes nothing.
  find("option_wenjian_4").click();
  pump();
  EXPECT_EQ(config().active_index(), 3u);
  EXPECT_EQ(find("btn_cycle_color_3").color(), 0xFF0080FFu);
  EXPECT_EQ(find("btn_fix_color").color(), 0xFFFF0040u);
  // exit_btn closes the picker without keeping the typed r, so cycle colour 3 and its swatch stay
  // as they were.
  answer_modal("SelectColorWnd", [](ui::Window& w) {
    test::type_text(w.find("r_edit"), "1");
    w.find("exit_btn").click();
  });
  find("btn_cycle_color_3").click();
  pump();
  EXPECT_EQ(config().view().get(cfg::cycle_color, 2), 0x00FF8000u);
  EXPECT_EQ(find("btn_cycle_color_3").color(), 0xFF0080FFu);
}

// The one colour of steady, reactive, breathing, ripple and trail is the fixed colour of the
// colour set: what the effect picker shows and takes is what the write sends.
TEST_F(LightPageTest, TheEffectColourTypedInBreathingIsTheColourTheMouseGets) {
  start_on("light_btn");
  change_and_refresh([](ConfigRecord& c) {
    // With color_mode 1 and a light_color the mouse never shows, the picker must show the fixed
    // colour, red 255 and green 0, instead of 0x123456.
    c.view().set(cfg::color_mode, 1);  // the cycle colours
    c.active_profile().set(prof::light_color, 0x00123456u);
  });
  choose_mode(3);  // breathing
  // The picker shows what the mouse lights, not a colour it never gets.
  EXPECT_EQ(find("r_edit").text(), u"255");
  EXPECT_EQ(find("g_edit").text(), u"0");
  EXPECT_EQ(find("select_color_Pallet").color(), find("btn_fix_color").color());
  EXPECT_EQ(find("effect_colour_note").text(), u"effect_colour_cycle_note_text");

  test::type_text(find("r_edit"), "0");
  test::type_text(find("g_edit"), "128");
  test::type_text(find("b_edit"), "255");
  pump();
  EXPECT_EQ(config().view().get(cfg::fixed_color_red), 0);
  EXPECT_EQ(config().view().get(cfg::fixed_color_green), 128);
  EXPECT_EQ(config().view().get(cfg::fixed_color_blue), 255);
  // Typing writes the fixed colour's components, switches color_mode to 0 and mirrors the colour
  // into light_color as 0x00FF8000.
  EXPECT_EQ(config().view().get(cfg::color_mode), 0) << "choosing one colour lights with it";
  EXPECT_TRUE(find("option_color_mode_1").selected());
  EXPECT_EQ(profile().get(prof::light_color), 0x00FF8000u);
  EXPECT_EQ(find("btn_fix_color").color(), 0xFF0080FFu);
  EXPECT_EQ(find("effect_colour_note").text(), u"effect_colour_fixed_note_text");

  find("btn_apply").click();
  ASSERT_TRUE(test::pump_until([&] { return !find("ring_ver").visible(); }));
  settle();
  const Block& global = mouse->memory().global;
  // After Apply, global bytes 24 onward hold eight RGB triples, with triple i starting at 24 + 3i
  // and each one reading 0x00, 0x80 and 0xFF.
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(global[24 + 3 * i], 0x00) << i;
    EXPECT_EQ(global[25 + 3 * i], 0x80) << i;
    EXPECT_EQ(global[26 + 3 * i], 0xFF) << i;
  }

  // The fixed colour chosen on its swatch is the effect colour too.
  answer_modal("SelectColorWnd", [](ui::Window& w) {
    test::type_text(w.find("r_edit"), "7");
    w.find("ok_btn").click();
  });
  find("btn_fix_color").click();
  pump();
  EXPECT_EQ(find("r_edit").text(), u"7");
  EXPECT_EQ(find("select_color_Pallet").color(), 0xFF0780FFu);
  EXPECT_EQ(profile().get(prof::light_color), 0x00FF8007u);
}

}  // namespace
}  // namespace tarn
