/*
 * Drives the two colour dialogs the way a user would and checks what each hands back. The RGB
 * picker is opened on a packed colour and read through its edit boxes and swatches. Typed text,
 * then dragging on the palette, changes that colour, and the test checks what color() gives after
 * OK. The DPI picker is opened on a stored index and read through which of its eight buttons is
 * selected. A queued answer_modal callback acts on each dialog while run_modal blocks, and
 * run_modal's result tells OK (1) from cancel or exit (0).
 */
#include <gtest/gtest.h>

#include "dialogs/modal.hpp"
#include "dialogs/select_color.hpp"
#include "gui_input.hpp"
#include "gui_support.hpp"
#include "store/text.hpp"

namespace tarn {
namespace {

using ui::seam::answer_modal;

class ColourPickerTest : public ::testing::Test {
 protected:
  // Fails the test if any queued answer was never used, then clears the answers and the modal log
  // so the next test starts from nothing.
  ~ColourPickerTest() override {
    EXPECT_FALSE(ui::seam::pending_answers());
    ui::seam::clear_answers();
    ui::seam::take_modal_log();
  }
  // Joins the three component boxes with commas, so an orange opened as 0xFFFF7F00 reads
  // "255,127,0".
  static std::u16string boxes(ui::Window& w) {
    return w.find("r_edit").text() + u"," + w.find("g_edit").text() + u"," + w.find("b_edit").text();
  }
};

TEST_F(ColourPickerTest, OpensOnTheGivenColourAndOkGivesItBackCancelDoesNot) {
  // Pairs each closing button with the result run_modal must give: only OK gives 1.
  const std::pair<const char*, int> cases[] = {{"ok_btn", 1}, {"cancel_btn", 0}, {"exit_btn", 0}};
  for (const auto& [button, result] : cases) {
    CSelectColorWnd picker(0xFFFF7F00u);
    // The binding is copied by an init-capture because a lambda cannot capture a structured
    // binding before C++20.
    answer_modal("SelectColorWnd", [button = button](ui::Window& w) {
      EXPECT_EQ(boxes(w), u"255,127,0");
      EXPECT_EQ(w.find("color_Pallet").color(), 0xFFFF7F00u);
      EXPECT_EQ(w.find("current_color_control").color(), 0xFFFF7F00u);
      // Typing 64 into green changes the colour to 0xFFFF4000 (0x40 is 64) before the button is
      // pressed, whichever button it is.
      test::type_text(w.find("g_edit"), "64");
      w.find(button).click();
    });
    EXPECT_EQ(run_modal(picker, nullptr, "SelectColorWnd", false), result) << button;
    // The dialog object keeps what the user did; the caller reads it only after OK.
    EXPECT_EQ(picker.color(), 0xFFFF4000u) << button;
  }
}

// The start colour 0x00102030 splits into red 16, green 32 and blue 48, and alpha always comes
// back as 0xFF. Out-of-range numbers are clamped in the box itself: 999 and 256 show 255, and -7
// shows 0. Text that is not a number stays as typed, and the colour then uses 0 for that
// component.
TEST_F(ColourPickerTest, TypedComponentsAreKeptToABytePaletteAndSwatchFollow) {
  const struct {
    const char* box;
    const char* typed;
    const char16_t* shown;
    std::uint32_t colour;
  } cases[] = {
      {"b_edit", "999", u"255", 0xFF1020FFu}, {"r_edit", "256", u"255", 0xFFFF2030u},
      {"g_edit", "-7", u"0", 0xFF100030u},    {"g_edit", "abc", u"abc", 0xFF100030u},
      {"r_edit", "200", u"200", 0xFFC82030u},
  };
  for (const auto& c : cases) {
    CSelectColorWnd picker(0x00102030u);  // no alpha given: the picker works with an opaque colour
    answer_modal("SelectColorWnd", [&c](ui::Window& w) {
      test::type_text(w.find(c.box), c.typed);
      EXPECT_EQ(w.find(c.box).text(), c.shown) << c.box << " " << c.typed;
      EXPECT_EQ(w.find("color_Pallet").color(), c.colour) << c.typed;
      EXPECT_EQ(w.find("current_color_control").color(), c.colour) << c.typed;
      w.find("ok_btn").click();
    });
    ASSERT_EQ(run_modal(picker, nullptr, "SelectColorWnd", false), 1);
    EXPECT_EQ(picker.color(), c.colour) << c.box << " " << c.typed;
  }
}

// Only presses and moves on the palette without a release, so the swatch, the green box and the
// returned colour must all follow the move alone.
TEST_F(ColourPickerTest, MovingOnThePaletteWithoutLettingGoAlreadyChangesTheColour) {
  CSelectColorWnd picker(0xFFFF0000u);
  std::uint32_t seen = 0;
  answer_modal("SelectColorWnd", [&](ui::Window& w) {
    auto palette = w.find("color_Pallet");
    test::drag_on(palette, QPoint(5, 5), QPoint(120, 40));  // towards green, still pressed
    seen = palette.color();
    EXPECT_NE(seen, 0xFFFF0000u);
    EXPECT_EQ(w.find("current_color_control").color(), seen);
    // The green box must show the decimal value of bits 8 to 15 of the new colour.
    EXPECT_EQ(w.find("g_edit").text(), utf8_to_utf16(std::to_string((seen >> 8) & 0xFF)));
    w.find("ok_btn").click();
  });
  ASSERT_EQ(run_modal(picker, nullptr, "SelectColorWnd", false), 1);
  EXPECT_EQ(picker.color(), seen);
}

// Stored index n selects button n+1. An index outside 0 to 7, such as 9 or -2, selects the first
// button and returns 0. Clicking the eighth button returns 7. Cancel and exit return 0 even after
// another button was clicked.
TEST_F(ColourPickerTest, DpiPickerPreselectsTheStoredIndexOrTheFirstAndReturnsTheChosenOne) {
  const struct {
    int stored;
    int preselected;
    const char* click;  // then OK
    int chosen;
  } cases[] = {{3, 3, nullptr, 3}, {9, 0, nullptr, 0}, {-2, 0, nullptr, 0}, {0, 0, "btn_dpi_color_8", 7}};
  for (const auto& c : cases) {
    CSelectDPIColorWnd picker(c.stored);
    answer_modal("SelectDPIColorWnd", [&c](ui::Window& w) {
      for (int n = 1; n <= 8; ++n) EXPECT_EQ(w.find("btn_dpi_color_%d", n).selected(), n == c.preselected + 1) << n;
      if (c.click) w.find(c.click).click();
      w.find("ok_btn").click();
    });
    ASSERT_EQ(run_modal(picker, nullptr, "SelectDPIColorWnd", false), 1) << c.stored;
    EXPECT_EQ(picker.index(), c.chosen) << c.stored;
  }
  for (const char* button : {"cancel_btn", "exit_btn"}) {
    CSelectDPIColorWnd picker(2);
    answer_modal("SelectDPIColorWnd", [button](ui::Window& w) {
      w.find("btn_dpi_color_6").click();
      w.find(button).click();
    });
    EXPECT_EQ(run_modal(picker, nullptr, "SelectDPIColorWnd", false), 0) << button;
  }
}

}  // namespace
}  // namespace tarn
