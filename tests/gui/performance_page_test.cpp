/*
 * Drives the performance page of the main window through PageTest: each test starts the window on
 * the page, then clicks, drags, types or answers modal windows, and checks both the widgets and
 * the active profile or configuration record behind them. change_and_refresh alters the record and
 * makes the page reload it. set_ini changes Data.ini keys that the window reads when it starts.
 * Modal windows are answered by registering a handler with answer_modal before the click that
 * opens them, and the fixture's destructor expects every registered answer to have been used.
 */
#include <cstdint>

#include "pages_support.hpp"

// Qt last: its keywords (slots, emit) are names in the headers above.
#include <QTest>
#include <QWidget>

namespace tarn {
namespace {

using test::drag_slider;
using test::pump;
using test::release_slider;
using ui::seam::answer_modal;

class PerformancePageTest : public test::PageTest {
 protected:
  // Widget names count levels from 1, so figure(4) reads the field of the fourth level, whose
  // stored value is dpi_value index 3.
  std::u16string figure(int n) { return find(("mouse_dpi_value_" + std::to_string(n)).c_str()).text(); }
  bool row_shown(int n) { return find(("dpi_setting_ver_" + std::to_string(n)).c_str()).visible(); }
};

// The combo's item index is the level count minus one, and the level buttons count from 1 while
// dpi_level counts from 0, so button 6 is level 5. Item 2 gives three levels, so level 5 no longer
// exists and is pulled to 2, the last of them. Growing back to eight levels keeps level 2.
TEST_F(PerformancePageTest, ThreeLevelsWithLevelIndexFiveCurrentPullTheLevelToTwoAndHideTheRest) {
  start_on("performance_btn");
  find("mouse_dpi_btn_6").click();
  EXPECT_EQ(profile().get(prof::dpi_level), 5);
  find("max_dpi_combo").select(2);
  pump();
  EXPECT_EQ(profile().get(prof::dpi_level_count), 3);
  EXPECT_EQ(profile().get(prof::dpi_level), 2);
  EXPECT_TRUE(find("mouse_dpi_btn_3").selected());
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(row_shown(n), n <= 3) << n;

  find("max_dpi_combo").select(7);
  pump();
  EXPECT_EQ(profile().get(prof::dpi_level_count), 8);
  EXPECT_EQ(profile().get(prof::dpi_level), 2);
  EXPECT_TRUE(find("mouse_dpi_btn_3").selected());
  for (int n = 1; n <= 8; ++n) EXPECT_TRUE(row_shown(n)) << n;

  // Loading a profile with four levels shows four rows and selects the fourth item.
  change_and_refresh([](ConfigRecord& c) { c.active_profile().set(prof::dpi_level_count, 4); });
  // Four levels select item 3, the count minus one.
  EXPECT_EQ(find("max_dpi_combo").current_index(), 3);
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(row_shown(n), n <= 4) << n;
}

// Option n stores index n - 1: the fourth option stores 3 and the first stores 0.
TEST_F(PerformancePageTest, ReportRateOptionsStoreTheirIndexAndShowWhatAWriteSends) {
  start_on("performance_btn");
  find("prate_4_option").click();
  EXPECT_EQ(profile().get(prof::report_rate_index), 3);
  find("prate_1_option").click();
  EXPECT_EQ(profile().get(prof::report_rate_index), 0);
  // An index no option has is sent as 500 Hz, so that is the option shown; the record keeps it.
  change_and_refresh([](ConfigRecord& c) { c.active_profile().set(prof::report_rate_index, 7); });
  // Index 7 matches no option, so the third option (index 2) is selected, but index 2 is not
  // written back.
  EXPECT_TRUE(find("prate_3_option").selected());
  EXPECT_EQ(profile().get(prof::report_rate_index), 7);
}

// Each Sensor value in Data.ini gives the DPI slider its own step range and its own figure for
// each step. The figures are not always a fixed multiple of the step: for 3370, steps 200 and 201
// show 10000 and 10100, yet step 290 shows 19000.
TEST_F(PerformancePageTest, DpiFiguresFollowTheSensorTableWhileDragging) {
  const struct {
    const char* sensor;
    int min, max;
    const char16_t *left, *right;
    std::vector<std::pair<int, const char16_t*>> steps;  // dragged to -> stored step's figure
  } cases[] = {
      {"3370", 1, 290, u"50", u"19000", {{200, u"10000"}, {201, u"10100"}, {290, u"19000"}}},
      {"3050", 1, 12, u"250", u"4000", {{4, u"1000"}, {9, u"2500"}}},
      {"3325", 2, 100, u"200", u"10000", {{51, u"5100"}, {1, u"200"}}},
      {"5050", 1, 17, u"125", u"2750", {{17, u"2750"}, {12, u"1500"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sensor);
    // The window is dropped before set_ini so that the next start reads the changed Sensor key.
    window.reset();
    set_ini({{"Sensor", c.sensor}});
    start_on("performance_btn");
    auto slider = find("mouse_dpi4_slider");
    EXPECT_EQ(slider.minimum(), c.min);
    EXPECT_EQ(slider.maximum(), c.max);
    EXPECT_EQ(find("label_dpi_left_4").text(), c.left);
    EXPECT_EQ(find("label_dpi_right_8").text(), c.right);
    for (const auto& [step, shown] : c.steps) {
      drag_slider(slider, step);
      pump();
      EXPECT_EQ(figure(4), shown) << step;
      // A step below the slider's minimum is stored as the minimum: for 3325, dragging to 1 stores
      // 2, which shows as 200.
      EXPECT_EQ(profile().get(prof::dpi_value, 3), std::max(step, c.min)) << "stored while dragging, " << step;
      release_slider(slider);
    }
  }
}

// Each case starts from the step the previous case left. At 50 DPI a step the figure snaps to the
// nearest step within the range. 824 / 50 = 16.48 gives step 16 (800), and 826 / 50 = 16.52 gives
// step 17 (850). 99999 is held at step 320 (16000), and 12 gives step 1 (50). "abc" leaves step
// 16, the one the first case stored.
TEST_F(PerformancePageTest, ATypedFigureSnapsToTheNearestStep) {
  start_on("performance_btn");  // sensor 3389: 50 DPI a step
  const struct {
    const char* typed;
    int step;
    const char16_t* shown;
  } cases[] = {
      {"824", 16, u"800"}, {"abc", 16, u"800"}, {"826", 17, u"850"}, {"99999", 320, u"16000"}, {"12", 1, u"50"}};
  auto field = find("mouse_dpi_value_3");
  for (const auto& c : cases) {
    // Typing alone must not store anything; the value is committed when the focus leaves the
    // field.
    const int before = profile().get(prof::dpi_value, 2);
    test::type_text(field, c.typed);
    pump();
    EXPECT_EQ(profile().get(prof::dpi_value, 2), before) << "nothing is stored while typing";
    test::leave_field(field);
    pump();
    EXPECT_EQ(profile().get(prof::dpi_value, 2), c.step) << c.typed;
    EXPECT_EQ(find("mouse_dpi3_slider").value(), c.step) << c.typed;
    EXPECT_EQ(field.text(), c.shown) << c.typed;
  }
}

// Return in a figure field commits the figure and leaves the focus where it is, to type again.
TEST_F(PerformancePageTest, ReturnInAFigureCommitsAndKeepsTheFocus) {
  start_on("performance_btn");
  window->show();
  auto field = find("mouse_dpi_value_2");
  auto* edit = static_cast<QWidget*>(field.widget());
  // Keyboard focus needs an active window; without this wait, focused() could be false before
  // Return is pressed.
  ASSERT_TRUE(test::pump_until([&] { return edit->window()->isActiveWindow(); }));
  test::type_text(field, "1234");
  ASSERT_TRUE(field.focused());
  QTest::keyClick(edit, Qt::Key_Return);
  pump();
  // 1234 / 50 = 24.68, which rounds to step 25, shown as 1250.
  EXPECT_EQ(profile().get(prof::dpi_value, 1), 25);
  EXPECT_EQ(field.text(), u"1250");
  EXPECT_TRUE(field.focused());
}

// Sync is turned off in the record first so that X and Y can hold different values. Turning sync
// on copies X (80) into Y, and while sync is on, dragging Y moves X with it.
TEST_F(PerformancePageTest, SyncedSensitivityMovesBothAxes) {
  start_on("performance_btn");
  change_and_refresh([](ConfigRecord& c) {
    ProfileView p = c.active_profile();
    p.set(prof::xy_sync, 0);
    p.set(prof::sensitivity_x, 80);
    p.set(prof::sensitivity_y, 120);
  });
  EXPECT_EQ(find("mouse_y_value").text(), u"120%");
  find("checkbox_xy_sync").click();
  pump();
  EXPECT_EQ(profile().get(prof::xy_sync), 1u);
  EXPECT_EQ(profile().get(prof::sensitivity_y), 80);
  EXPECT_EQ(find("mouse_y_slider").value(), 80);
  EXPECT_EQ(find("mouse_y_value").text(), u"80%");

  drag_slider(find("mouse_y_slider"), 90);
  pump();
  EXPECT_EQ(profile().get(prof::sensitivity_x), 90) << "X follows Y while dragging";
  EXPECT_EQ(find("mouse_x_slider").value(), 90);
  EXPECT_EQ(find("mouse_x_value").text(), u"90%");
  release_slider(find("mouse_y_slider"));

  // Without sync, Y moves alone.
  find("checkbox_xy_sync").click();
  // The click above turned sync off again, so only Y takes 150 and X keeps 90.
  drag_slider(find("mouse_y_slider"), 150);
  release_slider(find("mouse_y_slider"));
  pump();
  EXPECT_EQ(profile().get(prof::sensitivity_y), 150);
  EXPECT_EQ(profile().get(prof::sensitivity_x), 90);
}

// The lift-off distance, pointer speed, scroll lines and double-click speed sliders store their
// value only on release; key response stores during the drag.
TEST_F(PerformancePageTest, LiftOffAndPointerSlidersStoreOnlyWhenLetGo) {
  start_on("performance_btn");
  // A fresh profile holds distance 16, beyond Data.ini's 0..7: turning the option on takes the
  // distance the slider shows, so that the mouse gets what the page shows.
  EXPECT_EQ(profile().get(prof::lift_off_distance), 16);
  // The slider cannot show 16, so it sits at its maximum of 7 until the option is turned on.
  EXPECT_EQ(find("lift_of_distance_slider").value(), 7);
  find("distance_checkbox").click();
  pump();
  EXPECT_EQ(profile().get(prof::lift_off_enabled), 1u);
  EXPECT_EQ(profile().get(prof::lift_off_distance), 7);
  EXPECT_TRUE(find("distance_slider_ver").visible());
  const struct {
    const char* slider;
    Scalar<std::int32_t> field;
    int value;
  } cases[] = {{"lift_of_distance_slider", prof::lift_off_distance, 5},
               {"mouse_move_speed_slider", prof::pointer_speed, 9},
               {"scroll_speed_slider", prof::scroll_lines, 7},
               {"double_click_speed_slider", prof::double_click_speed, 10}};
  for (const auto& c : cases) {
    const int before = profile().get(c.field);
    drag_slider(find(c.slider), c.value);
    pump();
    EXPECT_EQ(profile().get(c.field), before) << c.slider << " changed while dragging";
    release_slider(find(c.slider));
    pump();
    EXPECT_EQ(profile().get(c.field), c.value) << c.slider;
  }
  // Key response shows and stores while dragging.
  drag_slider(find("key_response_slider"), 12);
  pump();
  EXPECT_EQ(profile().get(prof::key_response), 12);
  EXPECT_EQ(find("label_key_respsonse").text(), u"12 ms");
  release_slider(find("key_response_slider"));
  find("distance_checkbox").click();
  EXPECT_FALSE(find("distance_slider_ver").visible());
}

// With DPIColorType set to 2, the swatches show palette indexes from the configuration record.
// Index 9 lies outside the palette, so level 2 shows red and the page writes 0 back to the record;
// index 7 shows orange.
TEST_F(PerformancePageTest, APaletteIndexOutsideThePaletteShowsRedAndIsStoredBackAsZero) {
  set_ini({{"DPIColorType", "2"}});
  start_on("performance_btn");
  change_and_refresh([](ConfigRecord& c) {
    c.view().set(cfg::dpi_color_index, 1, 9);
    c.view().set(cfg::dpi_color_index, 2, 7);
  });
  EXPECT_EQ(find("mouse_dpi_color2").color(), 0xFFFF0000u);
  EXPECT_EQ(config().view().get(cfg::dpi_color_index, 1), 0);
  EXPECT_EQ(find("mouse_dpi_color3").color(), 0xFFFF7F00u);

  // The swatch opens the palette picker on the level's index; OK stores the chosen one.
  answer_modal("SelectDPIColorWnd", [this](ui::Window& w) {
    // While the picker is open, the main window shows its disabling overlay. The picker's buttons
    // count from 1, so index 7 selects button 8, and clicking button 5 stores index 4.
    EXPECT_TRUE(find("disable_window_ver").visible());
    EXPECT_TRUE(w.find("btn_dpi_color_8").selected());
    w.find("btn_dpi_color_5").click();
    w.find("ok_btn").click();
  });
  find("mouse_dpi_color3").click();
  pump();
  EXPECT_FALSE(find("disable_window_ver").visible());
  EXPECT_EQ(config().view().get(cfg::dpi_color_index, 2), 4);
  EXPECT_EQ(find("mouse_dpi_color3").color(), 0xFF00FFFFu);
}

// A free colour is stored with red, green and blue from the lowest byte up, and the page shows it
// as ARGB with alpha FF. For example, 0x00007FFF holds R FF, G 7F and B 00, so it shows as
// 0xFFFF7F00.
TEST_F(PerformancePageTest, FreeDpiColoursConvertBetweenTheStoredAndTheArgbForm) {
  start_on("performance_btn");
  change_and_refresh([](ConfigRecord& c) { c.active_profile().set(prof::dpi_color, 2, 0x00007FFFu); });
  EXPECT_EQ(find("mouse_dpi_color3").color(), 0xFFFF7F00u) << "stored FF 7F 00 00 shows as orange";

  answer_modal("SelectColorWnd", [](ui::Window& w) {
    EXPECT_EQ(w.find("r_edit").text(), u"255");
    EXPECT_EQ(w.find("g_edit").text(), u"127");
    EXPECT_EQ(w.find("b_edit").text(), u"0");
    // The blue field takes decimal text, so 16 is byte 10 in hexadecimal; Cancel must drop it.
    test::type_text(w.find("b_edit"), "16");
    w.find("cancel_btn").click();
  });
  find("mouse_dpi_color3").click();
  pump();
  EXPECT_EQ(profile().get(prof::dpi_color, 2), 0x00007FFFu) << "cancel keeps the colour";

  // The same edit confirmed with OK is stored.
  answer_modal("SelectColorWnd", [](ui::Window& w) {
    test::type_text(w.find("b_edit"), "16");
    w.find("ok_btn").click();
  });
  find("mouse_dpi_color3").click();
  pump();
  // 0xFFFF7F10 is stored as the bytes FF 7F 10 00.
  EXPECT_EQ(profile().get(prof::dpi_color, 2), 0x00107FFFu);
  EXPECT_EQ(find("mouse_dpi_color3").color(), 0xFFFF7F10u);
}

}  // namespace
}  // namespace tarn
