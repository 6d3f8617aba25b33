/*
 * Tests ConfigStore, RecordLibrary and write_file_atomic against real files, each test in a fresh
 * TempDir. profile.bin holds consecutive cfg::kSize configuration records, and Data.bin an 8-byte
 * global record. A first load writes both files, and a short trailing record is zero-filled,
 * brought into range and reported as a warning. Saves go through write_file_atomic, which writes
 * new content and then renames it over the old file. The tests cover byte-exact round trips,
 * fallbacks for bad selections, unique names and the list limit, saves killed mid-way or run from
 * several threads, and file modes and owners.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <random>
#include <thread>

#include "store/files.hpp"
#include "store/library.hpp"
#include "store/store.hpp"
#include "store/stored_values.hpp"
#include "support/temp_dir.hpp"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using test::file_bytes;
using test::write_bytes;

// Deterministic for a given seed, so a failing round trip reproduces. Each byte is the low 8 bits
// of one mt19937 draw.
std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// Loads for sensor 3389 with the given name prefixes. The names a first start creates are
// one-based: "Profile 1" for the first configuration, and "Onboard 5" for onboard profile index 4.
bool load(ConfigStore& s, StoreError* e = nullptr) { return s.load(3389, u"Profile ", u"Onboard ", e); }

TEST(StoreFiles, FirstStartCreatesDataBinAndOneConfiguration) {
  for (const bool folder_exists : {true, false}) {
    TempDir dir;
    if (folder_exists) fs::create_directories(dir / "Data");
    ConfigStore s(dir / "Data");
    ASSERT_TRUE(load(s)) << folder_exists;
    EXPECT_EQ(file_bytes(dir / "Data" / "Data.bin"), std::vector<std::uint8_t>(8, 0));
    const auto profile = file_bytes(dir / "Data" / "profile.bin");
    ASSERT_EQ(profile.size(), cfg::kSize);
    ASSERT_EQ(s.configurations.size(), 1u);
    EXPECT_EQ(s.configurations[0].name(), u"Profile 1");
    EXPECT_EQ(s.configurations[0].profile(4).get(prof::profile_name), u"Onboard 5");
    EXPECT_FALSE(fs::exists(dir / "Data" / "macro.bin"));
    EXPECT_FALSE(fs::exists(dir / "Data" / "gun.bin"));
    // What was written is what is in memory.
    EXPECT_TRUE(ConfigRecord(ConstBytes(profile)) == s.configurations[0]);
  }
}

// Constructing the store and adding a configuration in memory touch nothing on disk; the folder
// appears only when save_configurations runs.
TEST(StoreFiles, LoadingAloneDoesNotCreateTheFolderButTheFirstSaveDoes) {
  TempDir dir;
  ConfigStore s(dir / "Data");
  s.configurations.emplace_back();
  EXPECT_FALSE(fs::exists(dir / "Data"));
  ASSERT_TRUE(s.save_configurations());
  EXPECT_TRUE(fs::is_directory(dir / "Data"));
}

TEST(StoreFiles, RoundTripsAreByteExact) {
  for (const std::size_t count : {1u, 3u}) {
    TempDir dir;
    // Random bytes everywhere: reserved bytes and text after the name terminators included;
    // only the values the store brings into range are made valid.
    auto original = random_bytes(count * cfg::kSize, static_cast<unsigned>(count));
    for (std::size_t c = 0; c < count; ++c) {
      ConfigRecord r{ConstBytes(original.data() + c * cfg::kSize, cfg::kSize)};
      // Clamping first makes original equal to what load itself produces. Any difference after the
      // save then shows a byte the store lost or changed, not a value it brought into range.
      clamp_stored_values(r, 3389);
      std::copy(r.bytes().begin(), r.bytes().end(), original.begin() + static_cast<std::ptrdiff_t>(c * cfg::kSize));
    }
    const auto global = random_bytes(8, 99);
    write_bytes(dir / "Data" / "profile.bin", original);
    write_bytes(dir / "Data" / "Data.bin", global);
    ConfigStore s(dir / "Data");
    ASSERT_TRUE(load(s));
    ASSERT_EQ(s.configurations.size(), count);
    // Both files are removed before saving, so the comparison checks bytes the save wrote rather
    // than files left over from before.
    fs::remove(dir / "Data" / "profile.bin");
    fs::remove(dir / "Data" / "Data.bin");
    ASSERT_TRUE(s.save_configurations());
    ASSERT_TRUE(s.save_global());
    EXPECT_EQ(file_bytes(dir / "Data" / "profile.bin"), original) << count;
    EXPECT_EQ(file_bytes(dir / "Data" / "Data.bin"), global);
  }
}

TEST(StoreFiles, ConfigurationsLoadInFileOrder) {
  TempDir dir;
  std::vector<std::uint8_t> bytes;
  for (const char16_t* name : {u"first", u"second", u"third"}) {
    ConfigRecord r;
    r.set_name(name);
    bytes.insert(bytes.end(), r.bytes().begin(), r.bytes().end());
  }
  write_bytes(dir / "Data" / "profile.bin", bytes);
  ConfigStore s(dir / "Data");
  ASSERT_TRUE(load(s));
  ASSERT_EQ(s.configurations.size(), 3u);
  EXPECT_EQ(s.configurations[0].name(), u"first");
  EXPECT_EQ(s.configurations[2].name(), u"third");
}

// The second record is cut to 1000 bytes. Load must still count it as a record, pad it with zeros,
// clamp it and report a warning.
TEST(StoreFiles, PartialTrailingRecordIsZeroFilled) {
  TempDir dir;
  ConfigRecord a, b;
  initialise_configuration(a, 3389, u"P");
  initialise_configuration(b, 3389, u"Q");
  std::vector<std::uint8_t> bytes(a.bytes().begin(), a.bytes().end());
  bytes.insert(bytes.end(), b.bytes().begin(), b.bytes().begin() + 1000);
  write_bytes(dir / "Data" / "profile.bin", bytes);
  ConfigStore s(dir / "Data");
  ASSERT_TRUE(load(s));
  ASSERT_EQ(s.configurations.size(), 2u);
  // The bytes found, then zeros, with the values a zero-filled record has out of range (a DPI
  // level count of 0) brought into it.
  ConfigRecord expected{ConstBytes(bytes.data() + cfg::kSize, 1000)};
  // A non-empty clamp report proves the zero-filled record really had out-of-range values, so the
  // equality below also checks that the store clamped it.
  EXPECT_FALSE(clamp_stored_values(expected, 3389).empty());
  EXPECT_TRUE(s.configurations[1] == expected);
  EXPECT_FALSE(s.warnings().empty());
}

// An empty profile.bin is handled like a missing one: one configuration is made, and the file is
// written back at full record size.
TEST(StoreFiles, EmptyProfileBinGetsAFirstConfiguration) {
  TempDir dir;
  write_bytes(dir / "Data" / "profile.bin", {});
  ConfigStore s(dir / "Data");
  ASSERT_TRUE(load(s));
  ASSERT_EQ(s.configurations.size(), 1u);
  EXPECT_EQ(s.configurations[0].name(), u"Profile 1");
  EXPECT_EQ(file_bytes(dir / "Data" / "profile.bin").size(), cfg::kSize);
}

// Two all-zero records are present, so only 0 and 1 are valid selections. The first four bytes of
// Data.bin hold the selection as a little-endian int32, and 2, -1 and 1000 all fall back to 0.
TEST(StoreFiles, SelectedConfigurationOutsideTheListFallsBackToTheFirst) {
  TempDir dir;
  std::vector<std::uint8_t> two(2 * cfg::kSize, 0);
  write_bytes(dir / "Data" / "profile.bin", two);
  for (const std::int32_t selected : {1, 2, -1, 1000}) {
    std::vector<std::uint8_t> global(8, 0);
    store_le<std::int32_t>(global.data(), selected);
    write_bytes(dir / "Data" / "Data.bin", global);
    ConfigStore s(dir / "Data");
    ASSERT_TRUE(load(s));
    EXPECT_EQ(s.selected(), selected == 1 ? 1u : 0u) << selected;
  }
}

// A 2-byte Data.bin sets only the start of the global record; byte 2 keeps the 0x7F set before the
// load. So a short Data.bin is not zero-padded, unlike a short profile record.
TEST(StoreFiles, ShortDataBinKeepsTheRestOfTheRecord) {
  TempDir dir;
  write_bytes(dir / "Data" / "Data.bin", {1, 0});
  ConfigStore s(dir / "Data");
  s.global.view().set(glob::selected_configuration, 0x7F7F7F7F);
  ASSERT_TRUE(load(s));
  EXPECT_EQ(s.global.bytes()[0], 1);
  EXPECT_EQ(s.global.bytes()[2], 0x7F);
}

// Two failing cases: a folder where profile.bin should be, and a file with no permissions. In
// both, load returns false, the error names the file, and nothing is written over it.
TEST(StoreFiles, UnreadableFilesAreErrorsAndNothingIsOverwritten) {
  TempDir dir;
  fs::create_directories(dir / "Data" / "profile.bin");  // a folder where the file should be
  ConfigStore s(dir / "Data");
  StoreError e;
  EXPECT_FALSE(load(s, &e));
  EXPECT_NE(e.message.find("profile.bin"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(dir / "Data" / "profile.bin"));

  TempDir dir2;
  write_bytes(dir2 / "Data" / "profile.bin", std::vector<std::uint8_t>(cfg::kSize, 0xAB));
  fs::permissions(dir2 / "Data" / "profile.bin", fs::perms::none);
  // Root can read the file whatever its mode, so the permission case only shows up for other
  // users.
  if (::geteuid() != 0) {  // root reads anything
    ConfigStore s2(dir2 / "Data");
    EXPECT_FALSE(load(s2, &e));
  }
  // Permissions are given back so that file_bytes can read the file and prove its content was not
  // changed.
  fs::permissions(dir2 / "Data" / "profile.bin", fs::perms::owner_all);
  EXPECT_EQ(file_bytes(dir2 / "Data" / "profile.bin"), std::vector<std::uint8_t>(cfg::kSize, 0xAB));
}

// A file shorter than cfg::kSize is rejected, and default_image stays a default ConfigRecord. A
// missing file is rejected too. From a longer file only the first cfg::kSize bytes are taken.
TEST(StoreFiles, DefaultImageIsTakenWholeOrNotAtAll) {
  TempDir dir;
  ConfigStore s(dir / "Data");
  write_bytes(dir / "short.pbin", std::vector<std::uint8_t>(100, 1));
  EXPECT_FALSE(s.load_default_image(dir / "short.pbin"));
  EXPECT_TRUE(s.default_image == ConfigRecord());
  EXPECT_FALSE(s.load_default_image(dir / "missing.pbin"));
  auto image = random_bytes(cfg::kSize + 10, 3);
  write_bytes(dir / "long.pbin", image);
  EXPECT_TRUE(s.load_default_image(dir / "long.pbin"));
  image.resize(cfg::kSize);
  EXPECT_TRUE(s.default_image == ConfigRecord(ConstBytes(image)));
}

// Names are compared without regard to case. "PROFILE 1" clashes with "Profile 1" and gets _1;
// "profile 1" clashes with both and gets _2. add_configuration returns the new index, or nothing
// when the list is full.
TEST(StoreFiles, AddingUsesTheFirstFreeName) {
  TempDir dir;
  ConfigStore s(dir / "Data");
  ConfigRecord image;
  EXPECT_EQ(s.configurations[*s.add_configuration(image, u"Profile 1")].name(), u"Profile 1");
  EXPECT_EQ(s.configurations[*s.add_configuration(image, u"PROFILE 1")].name(), u"PROFILE 1_1");
  EXPECT_EQ(s.configurations[*s.add_configuration(image, u"profile 1")].name(), u"profile 1_2");
  // The list stops at its limit: a list that could not be loaded again is never made.
  while (!s.full()) ASSERT_TRUE(s.add_configuration(image, u"more"));
  EXPECT_EQ(s.configurations.size(), kMaxConfigurations);
  EXPECT_FALSE(s.add_configuration(image, u"one too many"));
  EXPECT_EQ(s.configurations.size(), kMaxConfigurations);
}

// Saving an empty library leaves a zero-byte file rather than the record saved before it. Loading
// that empty file, or a file that is missing, succeeds and clears the records that were in memory.
TEST(StoreFiles, EmptyLibraryLeavesAnEmptyFileAndLoadsEmpty) {
  TempDir dir;
  RecordLibrary<FixedRecord<16>> library;
  library.records.emplace_back();
  ASSERT_TRUE(library.save(dir / "Data" / "macro.bin"));
  library.records.clear();
  ASSERT_TRUE(library.save(dir / "Data" / "macro.bin"));
  EXPECT_EQ(fs::file_size(dir / "Data" / "macro.bin"), 0u);
  library.records.emplace_back();
  ASSERT_TRUE(library.load(dir / "Data" / "macro.bin", 10, "records"));
  EXPECT_TRUE(library.records.empty());
  ASSERT_TRUE(library.load(dir / "Data" / "missing.bin", 10, "records"));
  EXPECT_TRUE(library.records.empty());
}

// A process killed between writing the new content and renaming it over the old file leaves the
// old file whole and loadable.
TEST(StoreFiles, SaveKilledBeforeTheRenameLeavesTheOldFile) {
  TempDir dir;
  ConfigStore s(dir / "Data");
  ConfigRecord a;
  a.set_name(u"old");
  s.configurations.push_back(a);
  ASSERT_TRUE(s.save_configurations());
  const auto before = file_bytes(dir / "Data" / "profile.bin");

  // The save runs in a forked child, so the SIGKILL raised by the hook ends only the child. The
  // hook is installed only there, so the parent's saves are unaffected.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    set_before_rename_hook([](const fs::path&) { ::raise(SIGKILL); });
    s.configurations.push_back(a);
    s.configurations[0].set_name(u"new");
    s.save_configurations();
    ::_exit(0);  // not reached
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Confirms the child died from the signal rather than reaching _exit, which shows the hook
  // really ran before the rename.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  // profile.bin must still hold exactly the one record named "old"; neither the second record nor
  // the rename was written.
  EXPECT_EQ(file_bytes(dir / "Data" / "profile.bin"), before);
  ConfigStore reloaded(dir / "Data");
  ASSERT_TRUE(load(reloaded));
  ASSERT_EQ(reloaded.configurations.size(), 1u);
  EXPECT_EQ(reloaded.configurations[0].name(), u"old");
}

// Four threads each save the same file 20 times, each filling 200000 bytes with its own thread
// number. If two writes had interleaved, the final file would mix those values, so every byte must
// equal the first one.
TEST(StoreFiles, ConcurrentSavesOfOneFileNeverTear) {
  TempDir dir;
  const fs::path file = dir / "f.bin";
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const std::vector<std::uint8_t> content(200000, static_cast<std::uint8_t>(t));
      for (int i = 0; i < 20; ++i) ASSERT_TRUE(write_file_atomic(file, content));
    });
  }
  for (auto& t : threads) t.join();
  const auto bytes = file_bytes(file);
  ASSERT_EQ(bytes.size(), 200000u);
  for (auto b : bytes) ASSERT_EQ(b, bytes[0]);
  // no temporary files left behind
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A new file follows the umask as any program's would; a file that is there keeps its mode and,
// where the saving user may give it, its owner (root saving through sudo does not take a user's
// file away from them).
TEST(StoreFiles, SavesFollowTheUmaskAndKeepTheOwner) {
  // A new file gets 0666 with the umask bits removed: 077 gives 0600, 022 gives 0644, 002 gives
  // 0664 and 027 gives 0640.
  TempDir dir;
  const std::vector<std::uint8_t> content(10, 1);
  const struct {
    mode_t mask;
    mode_t want;
  } cases[] = {{077, 0600}, {022, 0644}, {002, 0664}, {027, 0640}};
  for (const auto& c : cases) {
    const fs::path file = dir / ("new-" + std::to_string(c.mask));
    // The umask belongs to the whole process, so it is put back right after the save and before
    // any assertion that could return early.
    const mode_t old = ::umask(c.mask);
    const bool saved = write_file_atomic(file, content);
    ::umask(old);
    ASSERT_TRUE(saved);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.want) << "umask " << std::oct << c.mask;
    // Saved again under another umask, the file keeps the mode it has.
    ::chmod(file.c_str(), 0640);
    const mode_t old2 = ::umask(0);
    ASSERT_TRUE(write_file_atomic(file, content));
    ::umask(old2);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }

  // Giving a file to another user needs root, so runs as any other user stop here.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const fs::path owned = dir / "owned.bin";
  ASSERT_TRUE(write_file_atomic(owned, content));
  ASSERT_EQ(::chown(owned.c_str(), 4242, 4343), 0);
  ASSERT_TRUE(write_file_atomic(owned, content));
  struct stat st {};
  ASSERT_EQ(::stat(owned.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_EQ(st.st_gid, 4343u);
  // A new file in a folder of another user's is that user's.
  const fs::path folder = dir / "theirs";
  fs::create_directory(folder);
  ASSERT_EQ(::chown(folder.c_str(), 4242, 4343), 0);
  // The folder belongs to another user, so a file newly created in it must get that folder's owner
  // and group.
  ASSERT_TRUE(write_file_atomic(folder / "new.bin", content));
  ASSERT_EQ(::stat((folder / "new.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_EQ(st.st_gid, 4343u);
}

}  // namespace
}  // namespace tarn
