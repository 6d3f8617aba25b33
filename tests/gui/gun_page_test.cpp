// The gun page driven by control name: bullet boxes, step buttons, the bullet count, protected
// guns, deletes and renames, and the buttons that carry a gun.

#include "library_pages_support.hpp"

namespace tarn {
namespace {

using test::LibraryPageTest;
using test::pump;

// Builds a known gun library in gun.bin before the window opens, so every test starts from the
// same folders, guns and bullet values. on_disk rereads the file, so a check sees what an edit
// saved and not only what the window holds in memory.
class GunPageTest : public LibraryPageTest {
 protected:
  // Folder "Rifles" with AK, M4 and SG (bullet j of gun g moves (g + 1, j + 1)), folder "Pistols"
  // with a protected P1; the window starts with them, the first folder selected.
  void start_with_guns() {
    GunLibrary lib(data() / "gun.bin");
    ASSERT_TRUE(lib.load());
    ASSERT_TRUE(lib.add_folder(u"Rifles").ok());
    int g = 0;
    // g counts the guns in order, so AK moves x 1, M4 x 2 and SG x 3, and bullet j moves y j + 1.
    // For example, M4's third row (j = 2) shows x 2 and y 3, as the first test expects.
    for (const char16_t* name : {u"AK", u"M4", u"SG"}) {
      const Added a = lib.add_item(u"Rifles", name);
      ASSERT_TRUE(a.ok());
      // Every bullet up to kMaxBullets is filled, not only those a count would show, so a later
      // test can see that bullets past a shortened count keep their values.
      for (std::size_t j = 0; j < gunrec::kMaxBullets; ++j) {
        gun_bullet(*lib.at(a.index), j).set(bullet::move_x, g + 1);
        gun_bullet(*lib.at(a.index), j).set(bullet::move_y, static_cast<int>(j) + 1);
      }
      ++g;
    }
    ASSERT_TRUE(lib.add_folder(u"Pistols").ok());
    const Added p = lib.add_item(u"Pistols", u"P1");
    // Only P1's locked field is set and its bullets get no values; the protected-gun tests rely on
    // this lock.
    lib.at(p.index)->view().set(gunrec::locked, 1);
    // The library is saved before start_on creates the window, so the window starts with these
    // guns.
    ASSERT_TRUE(lib.save().ok());
    start_on("gun_btn");
  }
  // Library indices: 0 Rifles, 1 AK, 2 M4, 3 SG, 4 Pistols, 5 P1.
  ConstView bullet_of(std::size_t gun, std::size_t j) { return gun_bullet(*guns().at(gun), j); }
  // The load is checked with EXPECT rather than ASSERT because gtest's ASSERT macros can only be
  // used in functions returning void.
  GunLibrary on_disk() {
    GunLibrary lib(data() / "gun.bin");
    EXPECT_TRUE(lib.load());
    return lib;
  }
  // gun is a library index as listed above, for example 2 for M4, and b is the button of profile 0
  // of the current configuration.
  void give_button(std::size_t b, std::int32_t gun) {
    assign_gun(store().current().profile(0).button(b), b, guns(), gun, 0, 255);
  }
};

TEST_F(GunPageTest, FirstFolderIsListedWithNoGunLoaded) {
  start_with_guns();
  EXPECT_EQ(items("gun_combo"), (std::vector<std::u16string>{u"Rifles", u"Pistols"}));
  EXPECT_EQ(items("gun_list"), (std::vector<std::u16string>{u"AK", u"M4", u"SG"}));
  // Until a gun is picked, the count combo has no selection and no bullet row shows.
  EXPECT_EQ(find("zidan_combo").current_index(), -1);
  EXPECT_FALSE(find("ver_zidan_num_1").visible());
  find("gun_list").select(1);
  EXPECT_EQ(find("edit_gun_name").text(), u"M4");
  // The combo index is the bullet count minus one, so 29 means 30 bullets, which is why row 30 is
  // visible. The delay of 10 in row 3 was never set by start_with_guns.
  EXPECT_EQ(find("zidan_combo").current_index(), 29);
  EXPECT_TRUE(find("ver_zidan_num_30").visible());
  EXPECT_EQ(find("edit_zidan_x_3").text(), u"2");
  EXPECT_EQ(find("edit_zidan_y_3").text(), u"3");
  EXPECT_EQ(find("edit_zidan_delay_3").text(), u"10");
}

TEST_F(GunPageTest, TypedValuesAreFilteredWhileTypingAndClampedOnLeaving) {
  start_with_guns();
  find("gun_list").select(0);  // AK, index 1
  struct Case {
    const char* box;
    const char* typed;
    std::u16string while_typing;  // after the last key
    std::u16string after;         // after leaving the field
    std::size_t bullet;
    Scalar<std::int32_t> field;
    int stored;
  };
  // Move boxes drop non-digit keys as they arrive and hold the magnitude to 127. "2a00" loses the
  // a, so 200 shows as 127. "abc" leaves the box empty, and it becomes 0 once the field is left.
  // Box numbers count from 1, so edit_zidan_x_2 is bullet 1.
  const Case moves[] = {
      {"edit_zidan_x_2", "2a00", u"127", u"127", 1, bullet::move_x, 127},
      {"edit_zidan_y_2", "-3x00", u"-127", u"-127", 1, bullet::move_y, -127},
      {"edit_zidan_x_4", "-12", u"-12", u"-12", 3, bullet::move_x, -12},
      {"edit_zidan_y_4", "abc", u"", u"0", 3, bullet::move_y, 0},
  };
  for (const auto& c : moves) {
    SCOPED_TRACE(c.typed);
    type(c.box, c.typed);
    EXPECT_EQ(find(c.box).text(), c.while_typing);
    focus_out(c.box);
    EXPECT_EQ(find(c.box).text(), c.after);
    // gun.bin is read anew for each case, so leaving the field must already have saved the value.
    EXPECT_EQ(gun_bullet(*on_disk().at(1), c.bullet).get(c.field), c.stored);
  }
  // Delays have no typing filter; leaving the field keeps them within 10..1270.
  const std::pair<const char*, int> delays[] = {{"5", 10}, {"5000", 1270}, {"300", 300}};
  // Unlike moves, a typed delay shows verbatim until the field is left. Row 7 is bullet 6.
  for (const auto& [typed, stored] : delays) {
    type("edit_zidan_delay_7", typed);
    EXPECT_EQ(find("edit_zidan_delay_7").text(), utf8_to_utf16(typed));
    focus_out("edit_zidan_delay_7");
    EXPECT_EQ(find("edit_zidan_delay_7").text(), utf8_to_utf16(std::to_string(stored)));
    EXPECT_EQ(gun_bullet(*on_disk().at(1), 6).get(bullet::delay), stored);
  }
}

TEST_F(GunPageTest, StepButtonsStopAtWhatTheMouseCanTake) {
  start_with_guns();
  find("gun_list").select(0);
  struct Case {
    const char* box;
    const char* start;
    const char* button;
    std::u16string shown;
  };
  // Each case writes the start text directly and clicks once, so the cases do not depend on one
  // another. Moves stop at ±127, and the delay buttons step by one up to 2550, past the 1270 that
  // typing allows.
  const Case cases[] = {
      {"edit_zidan_x_1", "0", "zidan_x_down_btn_1", u"1"},  // the X pair runs the other way
      {"edit_zidan_x_1", "0", "zidan_x_up_btn_1", u"-1"},
      {"edit_zidan_x_1", "127", "zidan_x_down_btn_1", u"127"},  // never -128 on the wire
      {"edit_zidan_x_1", "-127", "zidan_x_up_btn_1", u"-127"},
      {"edit_zidan_y_1", "127", "zidan_y_up_btn_1", u"127"},
      {"edit_zidan_y_1", "5", "zidan_y_down_btn_1", u"4"},
      {"edit_zidan_delay_1", "1", "zidan_delay_down_btn_1", u"1"},
      {"edit_zidan_delay_1", "1270", "zidan_delay_up_btn_1", u"1271"},  // beyond typing, still sent right
      {"edit_zidan_delay_1", "2550", "zidan_delay_up_btn_1", u"2550"},  // 255 units of 10 ms
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    find(c.box).set_text(utf8_to_utf16(c.start));
    find(c.button).click();
    EXPECT_EQ(find(c.box).text(), c.shown);
  }
  // All the cases edit bullet 0 of AK, so the file keeps the last value of each field: x -127, y 4
  // and delay 2550.
  GunLibrary disk = on_disk();
  const ConstView b = gun_bullet(*disk.at(1), 0);
  EXPECT_EQ(b.get(bullet::move_x), -127);
  EXPECT_EQ(b.get(bullet::move_y), 4);
  EXPECT_EQ(b.get(bullet::delay), 2550);
}

TEST_F(GunPageTest, BulletCountShowsRowsAndKeepsTheOthers) {
  start_with_guns();
  find("gun_list").select(2);  // SG, index 3
  // Combo index 4 means five bullets, so rows 1 to 5 show and row 6 is hidden.
  find("zidan_combo").select(4);
  EXPECT_TRUE(find("ver_zidan_num_5").visible());
  EXPECT_FALSE(find("ver_zidan_num_6").visible());
  GunLibrary disk = on_disk();
  EXPECT_EQ(disk.at(3)->view().get(gunrec::bullet_count), 5);
  // Bullet 30 (index 29) still has move_y 30, so a shorter count hides rows without clearing their
  // bullets.
  EXPECT_EQ(gun_bullet(*disk.at(3), 29).get(bullet::move_y), 30);
  // The plot shows the five bullets' path.
  const std::vector<ui::PlotPoint> path = find("gun_plot").plot();
  // Plot points are running sums of the moves. SG moves x 3 per bullet, so after five bullets x is
  // 15 and y is 1 + 2 + 3 + 4 + 5.
  ASSERT_EQ(path.size(), 5u);
  EXPECT_EQ(path[4].x, 15);
  EXPECT_EQ(path[4].y, 1 + 2 + 3 + 4 + 5);
}

TEST_F(GunPageTest, PlotFollowsEveryEdit) {
  start_with_guns();
  find("gun_list").select(0);
  // Three bullets of AK end at y 1 + 2 + 3 = 6. The up button on row 2 adds one to bullet 1's y,
  // giving 7.
  find("zidan_combo").select(2);
  EXPECT_EQ(find("gun_plot").plot().back().y, 6);
  find("zidan_y_up_btn_2").click();
  EXPECT_EQ(find("gun_plot").plot().back().y, 7);
  // The last point is AK's x of 1 for each of the first two bullets plus the typed -20, so a typed
  // value reaches the plot before the field is left.
  type("edit_zidan_x_3", "-20");  // before it is stored
  EXPECT_EQ(find("gun_plot").plot().back().x, 1 + 1 - 20);
  focus_out("edit_zidan_x_3");
  EXPECT_EQ(find("gun_plot").plot().back().x, -18);
  // Picking M4 redraws the plot for its 30 bullets, not the 3 set for AK.
  find("gun_list").select(1);
  EXPECT_EQ(find("gun_plot").plot().size(), 30u);
}

TEST_F(GunPageTest, ProtectedGunShowsNothingAndTakesNoEdit) {
  start_with_guns();
  // The file's bytes are kept whole, so any write caused by the locked gun would show as a
  // difference.
  const auto before = read_file(data() / "gun.bin", 64u << 20).bytes;
  find("gun_combo").select(1);
  find("gun_list").select(0);  // P1
  EXPECT_EQ(find("edit_gun_name").text(), u"");
  EXPECT_EQ(find("zidan_combo").current_index(), -1);
  EXPECT_FALSE(find("ver_zidan_num_1").visible());
  EXPECT_TRUE(find("gun_locked_label").visible());
  EXPECT_NE(find("gun_list").item_image(0).find("skins/lock.png"), std::string::npos);
  // Even with a count chosen and a step button clicked, a locked gun keeps its rows hidden and
  // gun.bin stays byte for byte the same.
  find("zidan_combo").select(4);
  find("zidan_x_down_btn_1").click();
  EXPECT_FALSE(find("ver_zidan_num_1").visible());
  EXPECT_EQ(read_file(data() / "gun.bin", 64u << 20).bytes, before);
}

TEST_F(GunPageTest, RenamingAProtectedGunSavesAndRefreshesAtOnce) {
  start_with_guns();
  // Button 6 carries P1 (index 5), so the new name can be seen reaching the button's stored item
  // name.
  give_button(6, 5);
  find("gun_combo").select(1);
  find("gun_list").select(0);
  const int redraws_before = redraws;
  name_next(u"P2");
  menu("rename_gun");
  EXPECT_EQ(items("gun_list"), std::vector<std::u16string>{u"P2"});
  EXPECT_EQ(on_disk().name_of(5), u"P2");
  EXPECT_EQ(on_disk().is_locked(5), true);
  EXPECT_EQ(button(6).get(btn::item_name), u"P2");
  // redraws counts refresh calls on the counting button page, so a rise shows that the rename
  // asked it to redraw.
  EXPECT_GT(redraws, redraws_before);
  EXPECT_EQ(find("edit_gun_name").text(), u"") << "a protected gun still shows nothing";
}

TEST_F(GunPageTest, ThePageReopensWithThePatternLastEdited) {
  start_with_guns();
  find("gun_list").select(1);  // M4
  name_next(u"M16");
  menu("rename_gun");
  // Destroying the window and starting it again checks that the selected row and the new name are
  // both restored from what was saved.
  window.reset();
  start_on("gun_btn");
  EXPECT_EQ(find("gun_list").current_index(), 1);
  EXPECT_EQ(find("edit_gun_name").text(), u"M16");
}

TEST_F(GunPageTest, EditsReachTheButtonsThatCarryTheGun) {
  start_with_guns();
  give_button(3, 2);  // M4
  give_button(4, 1);  // AK
  find("gun_list").select(1);
  const int redraws_before = redraws;
  // One step up on M4's row 1 raises bullet 0's y from 1 to 2 in the bullets button 3 holds.
  // Button 4, with AK, keeps 1, and the button page redraws exactly once.
  find("zidan_y_up_btn_1").click();
  EXPECT_EQ(button_gun_bullet(button(3), 0).get(bullet::move_y), 2);
  EXPECT_EQ(button_gun_bullet(button(4), 0).get(bullet::move_y), 1);
  EXPECT_EQ(redraws, redraws_before + 1);
}

TEST_F(GunPageTest, ADeletedGunLeavesTheEditorForItsNeighbour) {
  start_with_guns();
  // Button 3 holds SG, whose library index drops from 3 to 2 once M4 is gone.
  give_button(2, 2);  // M4, to be deleted
  give_button(3, 3);  // SG
  find("gun_list").select(1);
  confirm_next();
  find("btn_delete_gun").click();
  // M4 went; the editor shows SG, the row that took its place.
  EXPECT_EQ(items("gun_list"), (std::vector<std::u16string>{u"AK", u"SG"}));
  EXPECT_EQ(find("gun_list").current_index(), 1);
  EXPECT_EQ(find("edit_gun_name").text(), u"SG");
  EXPECT_EQ(find("edit_zidan_x_1").text(), u"3");
  // The button that carried the deleted gun goes back to its default function.
  EXPECT_EQ(button(2).get(btn::function_code), default_function(2));
  EXPECT_EQ(button(3).get(btn::gun_index), 2) << "the button follows SG to its new index";
  // An edit now changes SG (index 2 now) and no other gun.
  find("zidan_x_down_btn_1").click();
  GunLibrary disk = on_disk();
  EXPECT_EQ(disk.name_of(2), u"SG");
  EXPECT_EQ(gun_bullet(*disk.at(2), 0).get(bullet::move_x), 4);
  EXPECT_EQ(gun_bullet(*disk.at(1), 0).get(bullet::move_x), 1);
  EXPECT_EQ(button_gun_bullet(button(3), 0).get(bullet::move_x), 4);
  // The last row: the one before it is shown. The only one: nothing is.
  confirm_next();
  find("btn_delete_gun").click();
  EXPECT_EQ(find("edit_gun_name").text(), u"AK");
  confirm_next();
  find("btn_delete_gun").click();
  EXPECT_TRUE(items("gun_list").empty());
  EXPECT_EQ(find("edit_gun_name").text(), u"");
  EXPECT_FALSE(find("ver_zidan_num_1").visible());
  EXPECT_EQ(items("gun_combo"), (std::vector<std::u16string>{u"Rifles", u"Pistols"}));
  // With no gun shown, choosing a count must not write gun.bin.
  const auto before = read_file(data() / "gun.bin", 64u << 20).bytes;
  find("zidan_combo").select(3);
  EXPECT_EQ(read_file(data() / "gun.bin", 64u << 20).bytes, before);
}

TEST_F(GunPageTest, DeletingTheFolderShowsTheNextOne) {
  start_with_guns();
  find("gun_list").select(0);
  confirm_next();
  // Deleting Rifles removes its three guns, so Pistols is shown. Its only gun, P1, is locked, so
  // the name field stays empty.
  find("btn_delete_gun_floder").click();
  EXPECT_EQ(items("gun_combo"), std::vector<std::u16string>{u"Pistols"});
  EXPECT_EQ(items("gun_list"), std::vector<std::u16string>{u"P1"});
  EXPECT_EQ(find("edit_gun_name").text(), u"");
  // Declined: nothing goes.
  confirm_next("cancel_btn");
  find("btn_delete_gun_floder").click();
  // Size 2 counts Pistols and P1, because folders take library indices too.
  EXPECT_EQ(guns().size(), 2u);
}

TEST_F(GunPageTest, FoldersAndGunsAreAddedAndRenamedThroughTheNameDialog) {
  start_with_guns();
  name_next(u"Snipers");
  find("btn_add_gun_floder").click();
  // The new folder is the third combo entry and is selected straight away, with no guns.
  EXPECT_EQ(find("gun_combo").current_index(), 2);
  EXPECT_TRUE(items("gun_list").empty());
  name_next(u"AWP");
  find("btn_add_gun").click();
  EXPECT_EQ(items("gun_list"), std::vector<std::u16string>{u"AWP"});
  EXPECT_EQ(find("edit_gun_name").text(), u"AWP");
  // A new gun starts with 30 bullets, and its last row has a delay of 10.
  EXPECT_EQ(find("zidan_combo").current_index(), 29);
  EXPECT_EQ(find("edit_zidan_delay_30").text(), u"10");
  // Renaming by leaving the name field offers what was typed.
  ui::seam::answer_modal("EditMacroName", [](ui::Window& w) {
    EXPECT_EQ(w.find("edit_name").text(), u"Scout");
    w.find("ok_btn").click();
  });
  enter("edit_gun_name", "Scout");
  EXPECT_EQ(items("gun_list"), std::vector<std::u16string>{u"Scout"});
  name_next(u"Long");
  menu("rename_gun_dir");
  // The last library entry is Scout, so this checks that its folder, Snipers, became Long.
  EXPECT_EQ(on_disk().folder_of(on_disk().size() - 1), u"Long");
  // The log holds one entry per dialog, in the order they opened, each titled by its text key.
  // disable_window_ver is hidden again after the last one closes.
  const auto log = ui::seam::take_modal_log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].title, "add_gun_dir_text");
  EXPECT_EQ(log[1].title, "add_gun_text");
  EXPECT_EQ(log[2].title, "rename_gun_text");
  EXPECT_EQ(log[3].title, "rename_gun_dir_text");
  EXPECT_FALSE(find("disable_window_ver").visible());
}

TEST_F(GunPageTest, MenusOpenBelowTheirButtonsAndFilesComeAndGo) {
  start_with_guns();
  find("btn_menu_gun").click();
  ASSERT_TRUE(window->menu_open());
  EXPECT_EQ(window->menu_items(),
            (std::vector<std::string>{"rename_gun", "import_gun", "export_gun", "export_pw_gun"}));
  find("btn_menu_gun_floder").click();
  EXPECT_EQ(window->menu_items(),
            (std::vector<std::string>{"rename_gun_dir", "import_gun_dir", "export_gun_dir", "export_pw_gun_dir"}));
  window->close_menu();
  // A protected export of AK imported twice into the folder: named after the file, locked.
  find("gun_list").select(0);
  // export_pw_gun writes a protected file but leaves AK itself unlocked in the library.
  const auto file = home.path() / "AK.gbin";
  ui::seam::answer_file_dialog(file);
  menu("export_pw_gun");
  EXPECT_FALSE(guns().is_locked(1));
  // Each import of the same file appends a copy named after the file with a suffix, AK_1 then
  // AK_2. The last import is selected and shown locked, with an empty name field.
  for (int i = 0; i < 2; ++i) {
    ui::seam::answer_file_dialog(file);
    menu("import_gun");
  }
  EXPECT_EQ(items("gun_list"), (std::vector<std::u16string>{u"AK", u"M4", u"SG", u"AK_1", u"AK_2"}));
  EXPECT_EQ(find("gun_list").current_index(), 4);
  EXPECT_NE(find("gun_list").item_image(4).find("skins/lock.png"), std::string::npos);
  EXPECT_EQ(find("edit_gun_name").text(), u"");
  // There are three dialogs: the export's save, then two opens. The save offers Gun Data files
  // ending in gbin, starting in the data folder.
  const auto requests = ui::seam::take_file_dialog_log();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(requests[0].save);
  EXPECT_EQ(requests[0].filters[0].name, "Gun Data");
  EXPECT_EQ(requests[0].filters[0].patterns, "*.gbin;*.GBIN");
  EXPECT_EQ(requests[0].default_suffix, "gbin");
  EXPECT_EQ(requests[0].folder, data());
  EXPECT_FALSE(requests[1].save);
}

}  // namespace
}  // namespace tarn
