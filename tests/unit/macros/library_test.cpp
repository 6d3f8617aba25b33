// The macro and gun libraries: folders, files and button copies. Both libraries share one
// implementation, so every test runs for both.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include "guns/gun_library.hpp"
#include "macros/macro_library.hpp"
#include "store/files.hpp"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// The library file's name under Data and the extensions used for single-item and folder export
// files, one specialisation per library kind.
template <typename Library>
struct Kind;
template <>
struct Kind<MacroLibrary> {
  static constexpr const char* file = "macro.bin";
  static constexpr const char* item_ext = ".mbin";
  static constexpr const char* folder_ext = ".mbins";
};
template <>
struct Kind<GunLibrary> {
  static constexpr const char* file = "gun.bin";
  static constexpr const char* item_ext = ".gbin";
  static constexpr const char* folder_ext = ".gbins";
};

template <typename Library>
class LibraryTest : public ::testing::Test {
 protected:
  using Traits = typename Library::traits_type;
  using Record = typename Library::Record;

  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tarn-library-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    library.set_file(dir / "Data" / Kind<Library>::file);
    ASSERT_TRUE(library.load());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Export files sit in the temporary directory's root, named base plus the item or folder
  // extension.
  fs::path file(const std::string& base, bool folder = false) const {
    return dir / (base + (folder ? Kind<Library>::folder_ext : Kind<Library>::item_ext));
  }

  // A folder with items whose content differs, so that copies can be told apart.
  void make_folder(std::u16string_view folder, std::initializer_list<std::u16string_view> items) {
    // The folder record comes first and each item follows it. For example, make_folder(u"F",
    // {u"Source"}) gives F at index 0 and Source at 1 with a last byte of 2.
    ASSERT_TRUE(library.add_folder(folder).ok());
    for (auto name : items) {
      const Added a = library.add_item(folder, name);
      ASSERT_TRUE(a.ok()) << a.error;
      library.records()[a.index].bytes()[Record::kSize - 1] = static_cast<std::uint8_t>(a.index + 1);
    }
    ASSERT_TRUE(library.save().ok());
  }

  // items() yields record indices, in the order the library keeps them.
  std::vector<std::u16string> names(std::u16string_view folder) const {
    std::vector<std::u16string> out;
    for (std::size_t i : library.items(folder)) out.push_back(library.name_of(i));
    return out;
  }

  // What is on disk, read back through a fresh library.
  std::vector<Record> on_disk() const {
    // A second library on the same file, loaded independently of the one under test.
    Library fresh(library.file());
    EXPECT_TRUE(fresh.load());
    return fresh.records();
  }

  fs::path dir;
  Library library;
};

using Libraries = ::testing::Types<MacroLibrary, GunLibrary>;
TYPED_TEST_SUITE(LibraryTest, Libraries);

// Item 1 (Source, last byte 2) is exported as N and imported three times into u"f", which matches
// folder F whatever the case. The first copy takes the file's name N; the later ones become N_1
// and N_2 and are appended at 2, 3 and 4.
TYPED_TEST(LibraryTest, ImportIntoFolderNumbersTakenNames) {
  this->make_folder(u"F", {u"Source"});
  ASSERT_TRUE(this->library.export_item(1, this->file("N"), false).ok());
  std::vector<std::size_t> indices;
  for (int i = 0; i < 3; ++i) {
    const Imported r = this->library.import_item(this->file("N"), u"f");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_FALSE(r.new_folder);
    EXPECT_EQ(r.folder, u"F");
    indices.push_back(r.item);
  }
  EXPECT_EQ(indices, (std::vector<std::size_t>{2, 3, 4}));
  EXPECT_EQ(this->names(u"F"), (std::vector<std::u16string>{u"Source", u"N", u"N_1", u"N_2"}));
  // The content comes from the file; only the names are the library's.
  EXPECT_EQ(this->library.records()[4].bytes().back(), 2);
  EXPECT_EQ(this->on_disk(), this->library.records());
}

// Without a folder argument, the record's own folder name is used. Rifles is taken, so the folder
// becomes Rifles_1, with its folder record at 2 and the item at 3. The item keeps the record's
// name AK rather than the file's.
TYPED_TEST(LibraryTest, ImportWithoutFolderMakesFolderFromRecordsOwnName) {
  this->make_folder(u"Rifles", {u"AK"});
  ASSERT_TRUE(this->library.export_item(1, this->file("anything"), false).ok());
  const Imported r = this->library.import_item(this->file("anything"), std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.new_folder);
  EXPECT_EQ(r.folder, u"Rifles_1");
  EXPECT_EQ(r.name, u"AK");
  EXPECT_EQ(r.first, 2u);
  EXPECT_EQ(r.item, 3u);
  EXPECT_EQ(this->library.folders(), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(this->names(u"Rifles_1"), std::vector<std::u16string>{u"AK"});
}

// Record 0 is a folder record written out as an item file. Imported into F, it becomes an item
// named after the file, and no folder is added.
TYPED_TEST(LibraryTest, ImportedFolderRecordBecomesAnItem) {
  this->make_folder(u"F", {});
  ASSERT_TRUE(write_file_atomic(this->file("Lone"), this->library.records()[0].bytes()));
  const Imported r = this->library.import_item(this->file("Lone"), u"F");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(this->library.folders(), std::vector<std::size_t>{0});
  EXPECT_EQ(this->names(u"F"), std::vector<std::u16string>{u"Lone"});
}

// The export of u"rifles" holds three records: the folder, AK and M4. The import names its folder
// after the file base. Old is taken, so it becomes Old_1, appended from index 4 after Rifles, AK,
// M4 and Old. new_folder is false here because the file brought its own folder record.
TYPED_TEST(LibraryTest, FolderImportTakesTheFilesBaseName) {
  this->make_folder(u"Rifles", {u"AK", u"M4"});
  this->make_folder(u"Old", {});
  ASSERT_TRUE(this->library.export_folder(u"rifles", this->file("Old", true), false).ok());
  const Imported r = this->library.import_folder(this->file("Old", true));
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.folder, u"Old_1");
  EXPECT_FALSE(r.new_folder);
  EXPECT_EQ(r.first, 4u);
  EXPECT_EQ(r.count, 3u);
  EXPECT_TRUE(this->library.is_folder(4));
  EXPECT_EQ(this->names(u"Old_1"), (std::vector<std::u16string>{u"AK", u"M4"}));
  for (std::size_t i = 0; i < 3; ++i) {  // same records apart from the folder name
    auto expected = this->library.records()[i];
    expected.view().set(lib::folder_name, u"Old_1");
    EXPECT_EQ(this->library.records()[4 + i], expected) << i;
  }
}

// The file holds one item record with folder F and no folder record. The library adds a folder
// record named after the file (G, not F) and reports new_folder.
TYPED_TEST(LibraryTest, FolderFileWithoutFolderRecordStillShowsAsFolder) {
  typename TestFixture::Record a;
  a.view().set(lib::folder_name, u"F");
  a.view().set(TestFixture::Traits::item_name, u"A");
  ASSERT_TRUE(write_file_atomic(this->file("G", true), a.bytes()));
  const Imported r = this->library.import_folder(this->file("G", true));
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.new_folder);
  EXPECT_EQ(this->library.folder_of(this->library.folders().back()), u"G");
  EXPECT_EQ(this->names(u"G"), std::vector<std::u16string>{u"A"});
}

// A file made elsewhere follows the rules the library keeps for its own records.
TYPED_TEST(LibraryTest, ImportsFollowTheLibrarysOwnRules) {
  using Record = typename TestFixture::Record;
  using Traits = typename TestFixture::Traits;
  // The record layouts differ, so the count field is picked at compile time for each library.
  constexpr bool macro = std::is_same_v<TypeParam, MacroLibrary>;
  auto item = [](std::u16string_view name, unsigned count) {
    Record r;
    r.view().set(Traits::item_name, name);
    if constexpr (macro)
      r.view().set(mac::action_count, count);
    else
      r.view().set(gunrec::bullet_count, count);
    return r;
  };
  auto count_of = [&](std::size_t i) -> unsigned {
    if constexpr (macro)
      return this->library.records()[i].view().get(mac::action_count);
    else
      return this->library.records()[i].view().get(gunrec::bullet_count);
  };
  // A name of 50 characters and no terminator, as a field read to its end gives it.
  Record unterminated;
  // Fills every one of the name field's kNameUnits units, leaving no room for a terminator.
  for (std::size_t u = 0; u < kNameUnits; ++u)
    store_le<std::uint16_t>(unterminated.bytes().data() + Traits::item_name.offset + 2 * u, u'x');
  const unsigned too_many = macro ? 999 : 200;
  // With an empty library, r.first is the folder record. Then r.first + 1 is Spray, + 2 is SPRAY
  // renamed SPRAY_1 as a case-blind duplicate, + 3 is spray_2 with the oversized count, + 4 is the
  // blank Record() named after the file (Pack), and + 5 is the unterminated name cut to
  // kNameMaxChars.
  std::vector<Record> records = {item(u"Spray", 1), item(u"SPRAY", 1), item(u"spray", too_many), Record(),
                                 unterminated};
  ASSERT_TRUE(write_file_atomic(this->file("Pack", true), join_records(records)));
  const Imported r = this->library.import_folder(this->file("Pack", true));
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(this->names(u"Pack"), (std::vector<std::u16string>{u"Spray", u"SPRAY_1", u"spray_2", u"Pack",
                                                               std::u16string(kNameMaxChars, u'x')}));
  // The oversized count is lowered to the library's maximum. The blank record keeps 0 actions as a
  // macro, while a gun count goes up to 1.
  EXPECT_EQ(count_of(r.first + 3), macro ? mac::kMaxActions : gunrec::kMaxBullets);
  EXPECT_EQ(count_of(r.first + 4), macro ? 0u : 1u);  // an all-zero gun still has a bullet
  EXPECT_FALSE(r.notes.empty());
  EXPECT_EQ(this->on_disk(), this->library.records());

  // One item without a folder: the record has no names at all, so the file gives them.
  ASSERT_TRUE(write_file_atomic(this->file("Blank"), Record().bytes()));
  // Both the folder and the item take the file's base name.
  const Imported blank = this->library.import_item(this->file("Blank"), std::nullopt);
  ASSERT_TRUE(blank.ok()) << blank.error;
  EXPECT_EQ(blank.folder, u"Blank");
  EXPECT_EQ(blank.name, u"Blank");
  // And the unterminated name is cut, the count brought within its limit.
  Record wide = unterminated;
  wide.view().set(lib::folder_name, u"Wide");
  if constexpr (macro)
    wide.view().set(mac::action_count, 60000);
  else
    wide.view().set(gunrec::bullet_count, 0);
  ASSERT_TRUE(write_file_atomic(this->file("Wide"), wide.bytes()));
  // The name is cut to kNameMaxChars. A macro count of 60000 is brought down to kMaxActions and a
  // gun count of 0 up to 1, and the one change leaves one note.
  const Imported w = this->library.import_item(this->file("Wide"), std::nullopt);
  ASSERT_TRUE(w.ok()) << w.error;
  EXPECT_EQ(this->library.name_of(w.item), std::u16string(kNameMaxChars, u'x'));
  EXPECT_EQ(count_of(w.item), macro ? mac::kMaxActions : 1u);
  EXPECT_EQ(w.notes.size(), 1u);
}

// Files that are not files, or far too large, are refused before anything is read or changed.
TYPED_TEST(LibraryTest, HostileImportFilesAreRefusedAtOnce) {
  // The test uses two FIFOs and a 1 GiB file grown by resize_file. The errors name the FIFO and
  // give the size 2^30 with digit grouping. Nothing changes, in memory or on disk.
  this->make_folder(u"F", {u"A"});
  const auto before = this->library.records();
  ASSERT_EQ(::mkfifo(this->file("pipe").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(this->file("pipe", true).c_str(), 0644), 0);
  { std::ofstream(this->file("huge", true)).flush(); }
  fs::resize_file(this->file("huge", true), std::uint64_t{1} << 30);
  const Imported results[] = {this->library.import_item(this->file("pipe"), u"F"),
                              this->library.import_folder(this->file("pipe", true)),
                              this->library.import_folder(this->file("huge", true))};
  for (const Imported& r : results) EXPECT_FALSE(r.ok());
  EXPECT_NE(results[0].error.find("FIFO"), std::string::npos) << results[0].error;
  EXPECT_NE(results[2].error.find("1,073,741,824 bytes, more than"), std::string::npos) << results[2].error;
  EXPECT_EQ(this->library.records(), before);
  EXPECT_EQ(this->on_disk(), before);
}

// The library stays in memory with no file. It is filled with a folder record F followed by
// all-zero records up to kMaxGunRecords. Adding a folder, an item, or an import from bytes is
// refused, and the size does not move. A buffer with one more record is refused by load_from, with
// an error message.
TEST(LibraryLimits, AFullLibraryRefusesMore) {
  GunLibrary library;  // in memory
  std::vector<GunRecord> full(kMaxGunRecords);
  full[0].view().set(gunrec::record_type, lib::kFolderRecord);
  full[0].view().set(lib::folder_name, u"F");
  ASSERT_TRUE(library.load_from(join_records(full)));
  EXPECT_EQ(library.size(), kMaxGunRecords);
  EXPECT_NE(library.add_folder(u"G").error.find("pass the limit of 10,000"), std::string::npos);
  EXPECT_FALSE(library.add_item(u"F", u"one more").ok());
  EXPECT_FALSE(library.import_folder(GunRecord().bytes(), u"G").ok());
  EXPECT_EQ(library.size(), kMaxGunRecords);
  // One record more than the limit is not loaded at all.
  full.emplace_back();
  std::string error;
  EXPECT_FALSE(library.load_from(join_records(full), &error));
  EXPECT_NE(error.find("more than the 10,000 gun records"), std::string::npos) << error;
}

// Exporting with protection on leaves records 0 to 2 (F, A, B) unlocked, both in memory and on
// disk. Whatever is imported from either file comes in locked.
TYPED_TEST(LibraryTest, ProtectedExportLeavesLibraryUnlockedAndImportsLocked) {
  this->make_folder(u"F", {u"A", u"B"});
  ASSERT_TRUE(this->library.export_item(1, this->file("P"), true).ok());
  ASSERT_TRUE(this->library.export_folder(u"F", this->file("PF", true), true).ok());
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(this->library.is_locked(i));
    EXPECT_EQ(this->on_disk()[i].view().get(TestFixture::Traits::locked), 0u);
  }
  const Imported one = this->library.import_item(this->file("P"), u"F");
  ASSERT_TRUE(one.ok()) << one.error;
  EXPECT_TRUE(this->library.is_locked(one.item));
  const Imported all = this->library.import_folder(this->file("PF", true));
  ASSERT_TRUE(all.ok()) << all.error;
  for (std::size_t i = all.first; i < all.first + all.count; ++i) EXPECT_TRUE(this->library.is_locked(i)) << i;
}

// u"a" finds folder A whatever the case. count is 3: the folder record plus its two items. Both
// the in-memory and the on-disk records are checked.
TYPED_TEST(LibraryTest, RenameFolderRenamesEveryMember) {
  this->make_folder(u"A", {u"one", u"two"});
  this->make_folder(u"B", {u"three"});
  const Renamed r = this->library.rename_folder(u"a", u"C");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.count, 3u);
  const std::vector<std::u16string> expected{u"C", u"C", u"C", u"B", u"B"};
  for (const auto& records : {this->library.records(), this->on_disk()})
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(records[i].view().get(lib::folder_name), expected[i]) << i;
  EXPECT_FALSE(this->library.rename_folder(u"C", u"b").ok());  // taken, whatever the case
}

// The removed indices are reported in ascending order, and B's folder record moves down to index
// 0.
TYPED_TEST(LibraryTest, DeleteFolderRemovesFolderAndItsItems) {
  this->make_folder(u"A", {u"one"});
  this->make_folder(u"B", {u"two"});
  const Removed r = this->library.delete_folder(u"A");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.indices, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(this->on_disk().size(), 2u);
  EXPECT_EQ(this->library.folder_of(0), u"B");
}

// Refused: a name that differs from A only in case, an empty name, a 50-character name, a missing
// folder, and folder u"f" next to F. A 49-character name is accepted, so the disk holds F, A and
// the new item.
TYPED_TEST(LibraryTest, NewItemsAndRefusedNames) {
  this->make_folder(u"F", {u"A"});
  struct Case {
    std::u16string folder, name;
  };
  const std::u16string fifty(50, u'x');
  for (const Case& c : {Case{u"F", u"a"}, Case{u"F", u""}, Case{u"F", fifty}, Case{u"Nope", u"B"}})
    EXPECT_FALSE(this->library.add_item(c.folder, c.name).ok()) << utf16_to_utf8(c.name);
  EXPECT_FALSE(this->library.add_folder(u"f").ok());
  EXPECT_TRUE(this->library.add_item(u"F", std::u16string(49, u'x')).ok());
  EXPECT_EQ(this->on_disk().size(), 3u);
}

// New items are as the test's name says: a macro loops once with no actions, and a gun has 30
// bullets of delay 10 with no movement.
TEST(NewItems, MacroPlaysOnceGunHasThirtyBulletsOf10ms) {
  MacroRecord m;
  MacroLibraryTraits::init_item(m.view());
  EXPECT_EQ(m.view().get(mac::loop_count), 1);
  EXPECT_EQ(m.view().get(mac::action_count), 0);
  GunRecord g;
  GunLibraryTraits::init_item(g.view());
  EXPECT_EQ(g.view().get(gunrec::bullet_count), 30);
  for (std::size_t j = 0; j < 30; ++j) {
    EXPECT_EQ(gun_bullet(g, j).get(bullet::delay), 10);
    EXPECT_EQ(gun_bullet(g, j).get(bullet::move_x), 0);
    EXPECT_EQ(gun_bullet(g, j).get(bullet::move_y), 0);
  }
}

// Import files that are not whole records are refused before anything changes.
TYPED_TEST(LibraryTest, TruncatedImportIsRefusedAndChangesNothing) {
  // No size used here is a whole number of records: k - 1, k + 1 and 2k - 2 all fall between
  // multiples of k, and 0 is empty. A missing file is refused too.
  this->make_folder(u"F", {u"A"});
  const auto before = this->library.records();
  const std::size_t k = TestFixture::Record::kSize;
  struct Case {
    std::size_t bytes;
    bool folder_file;
  };
  for (const Case& c : {Case{0, false}, Case{k - 1, false}, Case{0, true}, Case{k - 1, true}, Case{k + 1, true},
                        Case{2 * k - 2, true}}) {
    const fs::path f = this->file("T", c.folder_file);
    ASSERT_TRUE(write_file_atomic(f, std::vector<std::uint8_t>(c.bytes, 0x41)));
    const Imported r = c.folder_file ? this->library.import_folder(f) : this->library.import_item(f, u"F");
    EXPECT_FALSE(r.ok()) << c.bytes;
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(this->library.records(), before);
    EXPECT_EQ(this->on_disk(), before);
  }
  EXPECT_FALSE(this->library.import_item(this->dir / "missing.bin", u"F").ok());
}

// blocker is a regular file, so dir/blocker cannot be made a folder and no save can succeed. None
// of the three changes stays in memory.
TYPED_TEST(LibraryTest, FailedSaveChangesNothing) {
  this->make_folder(u"F", {u"A"});
  const auto before = this->library.records();
  ASSERT_TRUE(write_file_atomic(this->dir / "blocker", std::vector<std::uint8_t>{1}));
  this->library.set_file(this->dir / "blocker" / "lib.bin");  // a folder that cannot exist
  EXPECT_FALSE(this->library.add_folder(u"G").ok());
  EXPECT_FALSE(this->library.rename_folder(u"F", u"H").ok());
  EXPECT_FALSE(this->library.delete_item(1).ok());
  EXPECT_EQ(this->library.records(), before);
}

// A file that failed to load may hold the user's library; even when it could be written later,
// the empty list is not saved over it.
TYPED_TEST(LibraryTest, UnreadableFileIsNeverOverwritten) {
  // A folder at the file's path makes the load fail. After the folder is removed, adds and saves
  // are still refused and no file appears. A later successful load of the now-missing file enables
  // changes again.
  fs::create_directories(this->library.file());  // exists, cannot be read as a file
  EXPECT_FALSE(this->library.load());
  fs::remove(this->library.file());  // now it could be written
  EXPECT_FALSE(this->library.add_folder(u"F").ok());
  EXPECT_FALSE(this->library.save().ok());
  EXPECT_FALSE(fs::exists(this->library.file()));
  EXPECT_EQ(this->library.size(), 0u);
  EXPECT_TRUE(this->library.load());
  EXPECT_TRUE(this->library.add_folder(u"F").ok());
}

// ---- button copies ------------------------------------------------------------------------------

template <typename Library>
class CopyTest : public LibraryTest<Library> {
 protected:
  using Traits = typename Library::traits_type;

  // Three configurations are initialised with sensor 3389 and name P, and folder F holds A at 1
  // and B at 2.
  void SetUp() override {
    LibraryTest<Library>::SetUp();
    configs.resize(3);
    for (auto& c : configs) initialise_configuration(c, 3389, u"P");
    this->make_folder(u"F", {u"A", u"B"});
  }
  // The returned View writes into configs, as the checks after each assign_item show.
  View button(std::size_t c, std::size_t p, std::size_t b) { return configs[c].profile(p).button(b); }

  std::vector<ConfigRecord> configs;
};
TYPED_TEST_SUITE(CopyTest, Libraries);

// The first 50 units of record 1 are overwritten; the folder the button receives shows that these
// are the folder name. The button held a 49-character name, and after the copy, unit 1 after A
// reads 0, so the old name's tail is cleared, not left behind.
TYPED_TEST(CopyTest, AssignCopiesItemAndTerminatesNames) {
  auto& rec = this->library.records()[1];
  const std::u16string long_folder(50, u'f');  // no terminator in the field
  for (std::size_t i = 0; i < 50; ++i) store_le<std::uint16_t>(rec.bytes().data() + 2 * i, u'f');
  View b = this->button(0, 0, 4);
  b.set(btn::item_name, std::u16string(49, u'z'));
  EXPECT_EQ(assign_item(b, 4, this->library, 1), TestFixture::Traits::function);
  EXPECT_EQ(b.get(btn::function_code), TestFixture::Traits::function);
  EXPECT_EQ(b.get(TestFixture::Traits::button_index), 1);
  EXPECT_EQ(b.get(btn::item_folder), long_folder.substr(0, 49));
  EXPECT_EQ(b.get(btn::item_name), u"A");
  EXPECT_EQ(load_le<std::uint16_t>(b.bytes().data() + btn::item_name.offset + 2), 0);  // old name gone

  // An index that names no item gives the default function and copies nothing.
  for (std::int32_t index : {-1, 0, 3}) {
    View other = this->button(0, 0, 5);
    EXPECT_EQ(assign_item(other, 5, this->library, index), default_function(5)) << index;
    EXPECT_EQ(other.get(btn::item_name), u"") << index;
  }
}

// Item 2 is copied to configuration 1. Refreshing reports true only when the current
// configuration, here 1, holds a copy. The button's name and the last byte of its data blob follow
// the edit, while the folder stays as it was.
TYPED_TEST(CopyTest, EditRefreshesCopiesButKeepsFolder) {
  assign_item(this->button(1, 3, 7), 7, this->library, 2);
  ASSERT_TRUE(this->library.rename_item(2, u"B2").ok());
  this->library.records()[2].bytes()[TestFixture::Record::kSize - 1] = 0x77;
  EXPECT_TRUE(refresh_copies(this->configs, this->library, 2, 1, CopyRefresh::edited));
  EXPECT_FALSE(refresh_copies(this->configs, this->library, 2, 0, CopyRefresh::edited));
  const View b = this->button(1, 3, 7);
  EXPECT_EQ(b.get(btn::item_name), u"B2");
  EXPECT_EQ(b.get(btn::item_folder), u"F");
  const Blob data = TestFixture::Traits::function == fn::kMacro ? btn::macro_actions : btn::gun_data;
  EXPECT_EQ(b.bytes(data).back(), 0x77);
}

TYPED_TEST(CopyTest, DeleteResetsButtonsToDefaultsAndReportsCurrentConfiguration) {
  // Item 1 sits on two buttons of configuration 1; a third button once held it and now does
  // something else, and must keep doing that.
  assign_item(this->button(1, 0, 3), 3, this->library, 1);
  // This button is in configuration 1, profile 4, button 15.
  assign_item(this->button(1, 4, 15), 15, this->library, 1);
  assign_item(this->button(2, 2, 9), 9, this->library, 2);
  View changed = this->button(1, 1, 8);
  assign_item(changed, 8, this->library, 1);
  changed.set(btn::function_code, fn::kShortcut);
  ASSERT_TRUE(this->library.delete_item(1).ok());

  struct Case {
    std::size_t current;
    bool reported;
  };
  // Each case works on its own copy of configs. The buttons on item 1 return to their defaults but
  // keep button_index 1, the shortcut button is left alone, and configuration 2's copy of item 2
  // is untouched. Only current 1 reports a change.
  for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, false}}) {
    auto configs = this->configs;
    EXPECT_EQ(refresh_copies(configs, this->library, 1, c.current, CopyRefresh::deleted), c.reported) << c.current;
    EXPECT_EQ(configs[1].profile(0).button(3).get(btn::function_code), default_function(3));
    EXPECT_EQ(configs[1].profile(4).button(15).get(btn::function_code), default_function(15));
    EXPECT_EQ(configs[1].profile(0).button(3).get(TestFixture::Traits::button_index), 1);
    EXPECT_EQ(configs[1].profile(1).button(8).get(btn::function_code), fn::kShortcut);
    EXPECT_EQ(configs[2].profile(2).button(9).get(btn::function_code), TestFixture::Traits::function);
  }
}

// Removals shift library indices; the buttons of every configuration follow them.
TYPED_TEST(CopyTest, ButtonsFollowTheirItemsWhenEarlierOnesAreRemoved) {
  using Traits = typename TestFixture::Traits;
  // The store holds copies of the configurations, and remove_item changes them under the mutex
  // passed in SharedConfigurations. Buttons above the removed index are renumbered down by one,
  // and a button on the removed item falls back to its default with index -1.
  this->make_folder(u"G", {u"C", u"D"});  // 0 F, 1 A, 2 B, 3 G, 4 C, 5 D
  ConfigStore store(this->dir / "Data");
  store.configurations = this->configs;
  std::mutex lock;
  auto button = [&](std::size_t c, std::size_t p, std::size_t b) {
    return store.configurations[c].profile(p).button(b);
  };
  assign_item(button(0, 0, 3), 3, this->library, 1);    // A
  assign_item(button(1, 2, 7), 7, this->library, 2);    // B
  assign_item(button(2, 4, 15), 15, this->library, 5);  // D
  assign_item(button(1, 0, 9), 9, this->library, 4);    // C
  const ConfigRecord untouched = store.configurations[2];

  // Item A goes: B moves to 1, D to 4; the button on A falls back and names nothing.
  const Removed r = remove_item(this->library, SharedConfigurations{store, lock, {}}, 1);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.buttons_changed);
  EXPECT_TRUE(r.current_changed);  // configuration 0 is the selected one
  EXPECT_EQ(button(0, 0, 3).get(btn::function_code), default_function(3));
  EXPECT_EQ(button(0, 0, 3).get(Traits::button_index), -1);
  EXPECT_EQ(button(1, 2, 7).get(Traits::button_index), 1);
  EXPECT_EQ(button(1, 0, 9).get(Traits::button_index), 3);
  EXPECT_EQ(button(2, 4, 15).get(Traits::button_index), 4);
  EXPECT_EQ(button(2, 4, 15).get(btn::item_name), u"D");
  // profile.bin holds the renumbered buttons.
  ConfigStore reloaded(this->dir / "Data");
  ASSERT_TRUE(reloaded.load(3389, u"P", u"O", nullptr));
  ASSERT_EQ(reloaded.configurations.size(), 3u);
  EXPECT_EQ(reloaded.configurations[2].profile(4).button(15).get(Traits::button_index), 4);

  // Editing the item now at index 1 (B) reaches B's button and no other.
  ASSERT_TRUE(this->library.rename_item(1, u"B2").ok());
  // A snapshot to show that restoring the one name makes everything equal again.
  auto before = store.configurations;
  refresh_copies(store.configurations, this->library, 1, 0, CopyRefresh::edited);
  EXPECT_EQ(button(1, 2, 7).get(btn::item_name), u"B2");
  button(1, 2, 7).set(btn::item_name, u"B");
  EXPECT_TRUE(before == store.configurations);

  // Folder G goes (2, 3, 4 by now): its buttons keep their function and copy and name no record;
  // the prompt counted them beforehand. Nothing else moves.
  EXPECT_EQ(buttons_using_folder(store.configurations, this->library, u"G"), 2u);
  EXPECT_EQ(buttons_using_folder(store.configurations, this->library, u"F"), 1u);
  const Removed f = remove_folder(this->library, SharedConfigurations{store, lock, {}}, u"G");
  ASSERT_TRUE(f.ok()) << f.error;
  EXPECT_EQ(f.indices, (std::vector<std::size_t>{2, 3, 4}));
  EXPECT_FALSE(f.current_changed);
  EXPECT_EQ(button(2, 4, 15).get(btn::function_code), Traits::function);
  EXPECT_EQ(button(2, 4, 15).get(btn::item_name), u"D");
  EXPECT_EQ(button(2, 4, 15).get(Traits::button_index), -1);
  EXPECT_EQ(button(1, 0, 9).get(btn::function_code), Traits::function);
  EXPECT_EQ(button(1, 0, 9).get(Traits::button_index), -1);
  EXPECT_EQ(button(1, 2, 7).get(Traits::button_index), 1);
  // Restoring D's old index 5 makes configuration 2 equal to its state before any removal, so only
  // that index changed.
  store.configurations[2].profile(4).button(15).set(Traits::button_index, 5);
  EXPECT_TRUE(store.configurations[2] == untouched);
  // A later edit of the record now at a removed index reaches none of them.
  ASSERT_TRUE(this->library.add_item(u"F", u"E").ok());
  // Sets D's index back to -1, so the snapshot holds the state after the folder removal.
  store.configurations[2].profile(4).button(15).set(Traits::button_index, -1);
  const auto detached = store.configurations;
  for (long long i : {2LL, 3LL, 4LL}) refresh_copies(store.configurations, this->library, i, 0, CopyRefresh::edited);
  EXPECT_TRUE(detached[1] == store.configurations[1]);
  EXPECT_TRUE(detached[2] == store.configurations[2]);

  // A save that is asked for instead of done at once.
  int saves = 0;
  // With a callback in SharedConfigurations, remove_item calls it once.
  const Removed n = remove_item(this->library, SharedConfigurations{store, lock, [&] { ++saves; }}, 1);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(saves, 1);
}

}  // namespace
}  // namespace tarn
