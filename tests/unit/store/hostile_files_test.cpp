// Store files that are not what they should be: other kinds of file, huge ones, links, damaged
// ones, and what interrupted saves leave behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "store/files.hpp"
#include "store/library.hpp"
#include "store/sensor.hpp"
#include "store/store.hpp"
#include "store/stored_values.hpp"
#include "support/temp_dir.hpp"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using test::file_bytes;
using test::write_bytes;

// Every test loads with the same sensor, 3389, and the same two name strings, so only the files on
// disk differ between cases; the error goes to e when one is given.
bool load(ConfigStore& s, StoreError* e = nullptr) { return s.load(3389, u"Profile ", u"Onboard ", e); }

// Builds the bytes of a profile.bin holding count freshly initialised configurations back to back,
// each cfg::kSize long, named C0, C1 and so on; the digit comes from u'0' + i, so names stay
// single digits only up to ten records.
std::vector<std::uint8_t> initialised(std::size_t count) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < count; ++i) {
    ConfigRecord c;
    initialise_configuration(c, 3389, u"Onboard ");
    c.set_name(u"C" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
    out.insert(out.end(), c.bytes().begin(), c.bytes().end());
  }
  return out;
}

// The files of a folder, but for the store's own lock file, which every writer makes.
std::vector<fs::path> entries(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename() != kStoreWriteLockName) out.push_back(e.path().filename());
  // directory_iterator gives no set order, so sorting lets tests compare against a literal list.
  std::sort(out.begin(), out.end());
  return out;
}

// Things that are not regular files, made at `path`; false when this machine does not allow one.
struct Kind {
  // Used in failure messages, and to pick out the socket case when a path is too long.
  const char* name;
  const char* message;  // what the error says about it
  std::function<bool(const fs::path&)> make;
};

// Every test case runs through all four kinds, and each must be refused by load,
// write_file_atomic, read_file and RecordLibrary::load alike.
const Kind kKinds[] = {
    {"FIFO", "FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
    {"device node", "character device",
     [](const fs::path& p) {
       // /dev/zero never ends; reached through a link when mknod needs privileges we lack.
       return ::mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0 || ::symlink("/dev/zero", p.c_str()) == 0;
     }},
    {"socket", "socket",
     [](const fs::path& p) {
       // A socket file appears at p only once bind succeeds; closing the descriptor afterwards
       // leaves that file in place, which is all the test needs.
       const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
       sockaddr_un addr{};
       addr.sun_family = AF_UNIX;
       // snprintf cuts a path longer than sun_path, which is why the test skips sockets whose path
       // would not fit.
       std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", p.c_str());
       const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
       ::close(fd);
       return ok;
     }},
    {"directory", "directory", [](const fs::path& p) { return fs::create_directory(p); }},
};

TEST(HostileFiles, WhatIsNotARegularFileIsRefusedAtOnceAndLeftAlone) {
  for (const Kind& kind : kKinds) {
    for (const char* file : {"profile.bin", "Data.bin"}) {
      TempDir dir;
      fs::create_directories(dir / "Data");
      const fs::path at = dir / "Data" / file;
      // sun_path must also hold the terminating zero, so a path of sun_path's size or longer
      // cannot be bound; such cases are skipped rather than failed.
      if (std::string(kind.name) == "socket" && at.string().size() >= sizeof(sockaddr_un::sun_path)) continue;
      ASSERT_TRUE(kind.make(at)) << kind.name;
      // symlink_status reports the entry itself, so when the device was made through a link its
      // type stays a symlink and is compared as such.
      const auto type = fs::symlink_status(at).type();
      ConfigStore s(dir / "Data");
      StoreError e;
      EXPECT_FALSE(load(s, &e)) << kind.name << " " << file;
      // The error names both the file and its kind in kind.message's words, for example "character
      // device" rather than the test's own "device node".
      EXPECT_NE(e.message.find(file), std::string::npos) << e.message;
      EXPECT_NE(e.message.find(kind.message), std::string::npos) << e.message;
      // Nothing was made in its place, and no other file was written.
      EXPECT_EQ(fs::symlink_status(at).type(), type) << kind.name;
      // Only the hostile entry remains: load created neither the other store file beside it nor
      // any temporary.
      EXPECT_EQ(entries(dir / "Data"), std::vector<fs::path>{file}) << kind.name;
      // A save over it is refused too.
      EXPECT_FALSE(write_file_atomic(at, std::vector<std::uint8_t>(8, 1))) << kind.name;
      EXPECT_EQ(fs::symlink_status(at).type(), type) << kind.name;

      // The 1 << 20 byte limit is no obstacle here, so the refusal comes from the kind of file.
      const FileRead r = read_file(at, 1u << 20);
      EXPECT_EQ(r.status, FileRead::Status::error) << kind.name;
      RecordLibrary<FixedRecord<576>> library;
      std::string error;
      // A limit of 100 records; again the failure comes from the file's kind and not from its
      // length.
      EXPECT_FALSE(library.load(at, 100, "guns", &error)) << kind.name;
    }
  }
}

TEST(HostileFiles, FilesPastTheirLimitAreRefusedFromTheirSize) {
  TempDir dir;
  fs::create_directories(dir / "Data");
  // Sparse: a gigabyte on paper, nothing on disk. Reading it whole would take seconds and gigabytes.
  for (const char* file : {"profile.bin", "gun.bin"}) {
    const fs::path at = dir / "Data" / file;
    { std::ofstream(at).flush(); }
    fs::resize_file(at, std::uint64_t{1} << 30);
  }
  ConfigStore s(dir / "Data");
  StoreError e;
  EXPECT_FALSE(load(s, &e));
  // 1 << 30 is 1,073,741,824 bytes, while 256 configurations of 347,664 bytes come to 89,001,984,
  // so the size alone exceeds the cap; the message gives both figures with digit grouping.
  EXPECT_NE(e.message.find("1,073,741,824 bytes, more than the 256 configurations"), std::string::npos) << e.message;
  RecordLibrary<FixedRecord<576>> guns;
  std::string error;
  // kMaxGunRecords caps gun.bin; the message states the cap as 10,000 and uses the caller's
  // wording, "gun records".
  EXPECT_FALSE(guns.load(dir / "Data" / "gun.bin", kMaxGunRecords, "gun records", &error));
  EXPECT_NE(error.find("more than the 10,000 gun records"), std::string::npos) << error;
  // The refused file keeps its full size; nothing truncated it.
  EXPECT_EQ(fs::file_size(dir / "Data" / "profile.bin"), std::uint64_t{1} << 30);

  // Exactly at the limit is fine; one byte more is not.
  const fs::path f = dir / "f.bin";
  write_bytes(f, std::vector<std::uint8_t>(100, 7));
  // 100 bytes pass with a limit of 100 and fail with 99, so the limit is inclusive.
  EXPECT_TRUE(read_file(f, 100).ok());
  EXPECT_FALSE(read_file(f, 99).ok());
  // read_file_head returns only the first 8 bytes but reports the whole file's size, 100, in size.
  const FileRead head = read_file_head(f, 8);
  ASSERT_TRUE(head.ok());
  EXPECT_EQ(head.bytes.size(), 8u);
  EXPECT_EQ(head.size, 100u);
}

TEST(HostileFiles, LinksAreFollowedAndStayLinks) {
  TempDir dir;
  fs::create_directories(dir / "Data");
  fs::create_directories(dir / "dotfiles");
  write_bytes(dir / "dotfiles" / "profile.bin", initialised(2));
  // A relative link, resolved against Data; the second link has an absolute target that does not
  // exist yet.
  fs::create_symlink("../dotfiles/profile.bin", dir / "Data" / "profile.bin");
  fs::create_symlink(dir / "dotfiles" / "Data.bin", dir / "Data" / "Data.bin");  // dangling

  ConfigStore s(dir / "Data");
  // Loading goes through the profile.bin link and finds the two records from initialised(2).
  ASSERT_TRUE(load(s));
  ASSERT_EQ(s.configurations.size(), 2u);
  // The missing Data.bin was created where its link points.
  EXPECT_TRUE(fs::is_symlink(dir / "Data" / "Data.bin"));
  // The created Data.bin holds glob::kSize, eight, zero bytes.
  EXPECT_EQ(file_bytes(dir / "dotfiles" / "Data.bin"), std::vector<std::uint8_t>(8, 0));

  // With one of the two records dropped, the save writes a profile.bin of a single record through
  // the link.
  s.configurations.pop_back();
  ASSERT_TRUE(s.save_configurations());
  EXPECT_TRUE(fs::is_symlink(dir / "Data" / "profile.bin"));
  // The target shrank to one record, so the save wrote to where the link points instead of
  // replacing the link.
  EXPECT_EQ(fs::file_size(dir / "dotfiles" / "profile.bin"), cfg::kSize);
  // The temporary file lived and died in the target's folder.
  EXPECT_EQ(entries(dir / "dotfiles"), (std::vector<fs::path>{"Data.bin", "profile.bin"}));
  // Only the two links remain in Data; no temporary was left there either.
  EXPECT_EQ(entries(dir / "Data"), (std::vector<fs::path>{"Data.bin", "profile.bin"}));
}

TEST(HostileFiles, DamagedFilesAreToldAndKeptAsFoundBeforeTheFirstSave) {
  const std::vector<std::uint8_t> one = initialised(1);
  std::vector<std::uint8_t> out_of_range = initialised(2);
  // Writes 1000 into dpi_level of profile index 1 in the second record; warnings number profiles
  // from one, so it reads "profile 2", and the value is clamped to the top of 0..7.
  store_le<std::int32_t>(out_of_range.data() + cfg::kSize + cfg::profile_offset(1) + prof::dpi_level.offset, 1000);
  struct Case {
    const char* name;
    const char* file;
    std::vector<std::uint8_t> bytes;
    const char* told;
  };
  std::vector<std::uint8_t> truncated = initialised(2);
  // Keeps the first record whole and only 5,000 bytes of the second, which the warning reports as
  // the last one's size.
  truncated.resize(cfg::kSize + 5000);
  std::vector<std::uint8_t> extended = one;
  // One whole record plus 1,000 bytes of 0x5A; a partial trailing record is reported the same way
  // as a cut one.
  extended.resize(cfg::kSize + 1000, 0x5A);
  const Case cases[] = {
      {"truncated", "profile.bin", truncated, "the last one has only 5,000 bytes"},
      {"extended", "profile.bin", extended, "the last one has only 1,000 bytes"},
      {"out of range", "profile.bin", out_of_range, "profile 2: dpi_level 1000 is outside 0..7; 7 is used"},
      {"short Data.bin", "Data.bin", {3, 0, 0}, "3 bytes where 8 are expected"},
      {"long Data.bin", "Data.bin", std::vector<std::uint8_t>(12, 0), "only the first 8 are used"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // For Data.bin cases a valid profile.bin is written first, so that only Data.bin is damaged.
    if (std::string(c.file) == "Data.bin") write_bytes(dir / "Data" / "profile.bin", one);
    write_bytes(dir / "Data" / c.file, c.bytes);
    ConfigStore s(dir / "Data");
    ASSERT_TRUE(load(s)) << c.name;
    std::string told;
    for (const auto& w : s.warnings()) told += w + "\n";
    EXPECT_NE(told.find(c.told), std::string::npos) << c.name << ": " << told;
    // Each warning also names the copy that will be kept, which begins with the file's name and
    // ".damaged-".
    EXPECT_NE(told.find(std::string(c.file) + ".damaged-"), std::string::npos) << told;
    // Loading alone changes nothing.
    EXPECT_EQ(file_bytes(dir / "Data" / c.file), c.bytes) << c.name;
    // Two entries: the damaged file and the other store file, with no copy made yet.
    EXPECT_EQ(entries(dir / "Data").size(), 2u) << c.name;

    // Both saves are called because the damaged file may be either one; the copy of the bytes as
    // found appears with this first round.
    ASSERT_TRUE(s.save_global());
    ASSERT_TRUE(s.save_configurations());
    std::vector<fs::path> copies;
    for (const auto& e : fs::directory_iterator(dir / "Data"))
      if (e.path().filename().string().find(".damaged-") != std::string::npos) copies.push_back(e.path());
    ASSERT_EQ(copies.size(), 1u) << c.name;
    // rfind from position 0 checks that the copy's name starts with the damaged file's name.
    EXPECT_EQ(copies[0].filename().string().rfind(std::string(c.file) + ".damaged-", 0), 0u);
    EXPECT_EQ(file_bytes(copies[0]), c.bytes) << c.name;
    // The file is whole again, and the next save keeps no second copy.
    EXPECT_EQ(fs::file_size(dir / "Data" / c.file) % (std::string(c.file) == "Data.bin" ? 8 : cfg::kSize), 0u);
    ASSERT_TRUE(s.save_global());
    ASSERT_TRUE(s.save_configurations());
    // Three entries: the two store files and the single copy; the second round of saves made no
    // other.
    EXPECT_EQ(entries(dir / "Data").size(), 3u) << c.name;
  }
}

TEST(HostileFiles, StaleTemporariesGoOnlyWhenNoOtherProgramHoldsTheStore) {
  TempDir dir;
  const fs::path data = dir / "Data";
  write_bytes(data / "profile.bin", initialised(1));
  // A store file's name, ".tmp-" and six letters or digits form the pattern the lock treats as a
  // left-over temporary.
  write_bytes(data / "profile.bin.tmp-a1B2c3", std::vector<std::uint8_t>(100, 1));
  write_bytes(data / "gun.bin.tmp-XyZ987", std::vector<std::uint8_t>(100, 1));
  // Not ours: another name, another pattern, a user's backup.
  for (const char* keep : {"profile.bin.backup", "profile.bin.tmp-abc", "profile.bin.tmp-abc!ef", "notes.tmp-abcdef"})
    write_bytes(data / keep, {1});
  // The store files whose temporaries the lock may remove.
  const fs::path files[] = {data / "Data.bin", data / "profile.bin", data / "macro.bin", data / "gun.bin"};

  {
    const StoreLock other(data, files);  // another program at work: it clears first, then holds
    // The first holder is alone and has already removed the two stale temporaries, as the final
    // listing shows.
    EXPECT_TRUE(other.alone());
    write_bytes(data / "macro.bin.tmp-Qq1234", {1});  // a save of that program, under way
    // A second lock taken while the first is held still reports held(), but not alone(), and
    // removes nothing, so the other program's save under way survives.
    const StoreLock second(data, files);
    EXPECT_TRUE(second.held());
    EXPECT_FALSE(second.alone());
    EXPECT_TRUE(fs::exists(data / "macro.bin.tmp-Qq1234"));
  }
  // Both earlier locks ended with their block, so this one is alone and removes the one temporary
  // left, the macro.bin one.
  const StoreLock alone(data, files);
  EXPECT_TRUE(alone.alone());
  EXPECT_EQ(alone.removed().size(), 1u);
  // Every name that does not fit the pattern stays; entries leaves out the lock file itself.
  EXPECT_EQ(entries(data), (std::vector<fs::path>{"notes.tmp-abcdef", "profile.bin", "profile.bin.backup",
                                                  "profile.bin.tmp-abc", "profile.bin.tmp-abc!ef"}));
  // A first start: the folder is made, so that the program holds it from its first save on.
  EXPECT_TRUE(StoreLock(dir / "none", files).held());
  EXPECT_TRUE(fs::is_directory(dir / "none"));
}

// Another program's hold of the store, as a separate open of the lock file gives it.
struct OtherWriter {
  int fd;
  explicit OtherWriter(const fs::path& data) {
    fs::create_directories(data);
    // flock locks belong to an open file description, so this separate open conflicts with the
    // store's lock even inside this one process; O_CREAT lets it work before the store has made
    // the file.
    fd = ::open((data / std::string(kStoreWriteLockName)).c_str(), O_RDWR | O_CREAT, 0644);
    EXPECT_EQ(::flock(fd, LOCK_EX), 0);
  }
  // Closing the descriptor releases the lock.
  ~OtherWriter() { ::close(fd); }
};

TEST(HostileFiles, AWriterWaitsABoundedTimeForTheStoreAndNestsWithinItsOwnProgram) {
  TempDir dir;
  const fs::path data = dir / "Data";
  {
    StoreWriteLock mine;
    // A zero wait succeeds only if the lock is free at once.
    ASSERT_TRUE(mine.acquire(data, std::chrono::milliseconds(0), nullptr));
    StoreWriteLock again;  // this program's own saves under its hold
    // A nested acquire in the same program succeeds at once while mine is still held.
    EXPECT_TRUE(again.acquire(data, std::chrono::milliseconds(0), nullptr));
  }
  ConfigStore s(data);
  ASSERT_TRUE(load(s));
  const auto before = file_bytes(data / "profile.bin");
  s.configurations[0].set_name(u"mine");
  {
    const OtherWriter other(data);
    std::string error;
    StoreWriteLock lock;
    // With the other open holding the flock, a 50 ms wait ends in failure with an "is busy" error.
    EXPECT_FALSE(lock.acquire(data, std::chrono::milliseconds(50), &error));
    EXPECT_NE(error.find("is busy"), std::string::npos) << error;
    ::setenv("TARN_MOUSE_STORE_WAIT_MS", "50", 1);
    StoreError save_error;
    // The save takes its wait from TARN_MOUSE_STORE_WAIT_MS, set to 50 just above, so it gives up
    // quickly; the variable is removed right after.
    EXPECT_FALSE(s.save_configurations(&save_error));
    ::unsetenv("TARN_MOUSE_STORE_WAIT_MS");
    EXPECT_NE(save_error.message.find("is busy"), std::string::npos) << save_error.message;
    // The refused save left profile.bin as it was before the rename.
    EXPECT_EQ(file_bytes(data / "profile.bin"), before);
  }
  // Once other is destroyed and its descriptor closed, the same unsaved change goes through.
  EXPECT_TRUE(s.save_configurations());
}

TEST(HostileFiles, ASaveNeverGoesOverWhatAnotherProgramSavedSinceTheLoad) {
  TempDir dir;
  const fs::path data = dir / "Data";
  ConfigStore window(data);
  ASSERT_TRUE(load(window));
  RecordLibrary<FixedRecord<576>> macros;
  ASSERT_TRUE(macros.load(data / "macro.bin", 10, "records"));
  // Right after its own load the window sees no outside change.
  EXPECT_FALSE(window.changed_on_disk());

  // Another program adds a configuration and a macro record, saved properly.
  ConfigStore other(data);
  ASSERT_TRUE(load(other));
  // The other program adds one configuration, based on the first and named "theirs".
  other.add_configuration(other.configurations[0], u"theirs");
  ASSERT_TRUE(other.save_configurations());
  RecordLibrary<FixedRecord<576>> other_macros;
  ASSERT_TRUE(other_macros.load(data / "macro.bin", 10, "records"));
  other_macros.records.emplace_back();
  ASSERT_TRUE(other_macros.save(data / "macro.bin"));
  const auto theirs = file_bytes(data / "profile.bin");
  const auto their_macros = file_bytes(data / "macro.bin");

  // Both the window's configurations and its macro library now notice the other program's saves.
  EXPECT_TRUE(window.changed_on_disk());
  EXPECT_TRUE(macros.changed_on_disk(data / "macro.bin"));
  window.configurations[0].set_name(u"mine");
  StoreError error;
  // The save is refused, and error.changed_on_disk tells this cause apart from other failures.
  EXPECT_FALSE(window.save_configurations(&error));
  EXPECT_TRUE(error.changed_on_disk);
  EXPECT_NE(error.message.find("another program"), std::string::npos) << error.message;
  EXPECT_EQ(file_bytes(data / "profile.bin"), theirs);
  // The macro save is refused as well; changed_on_disk_refusal reports why afterwards.
  EXPECT_FALSE(macros.save(data / "macro.bin"));
  EXPECT_TRUE(macros.changed_on_disk_refusal());
  EXPECT_EQ(file_bytes(data / "macro.bin"), their_macros);
  // Data.bin was not touched by the other program: it still saves.
  EXPECT_TRUE(window.save_global());

  // Loaded again, the change goes onto theirs.
  ASSERT_TRUE(load(window));
  // Loading again takes in the current files, so the change check starts afresh.
  EXPECT_FALSE(window.changed_on_disk());
  // Two configurations: the window's original and the other program's "theirs".
  ASSERT_EQ(window.configurations.size(), 2u);
  window.configurations[0].set_name(u"mine");
  // The rename now saves on top of their addition, which survives as the second configuration.
  EXPECT_TRUE(window.save_configurations());
  ConfigStore after(data);
  ASSERT_TRUE(load(after));
  ASSERT_EQ(after.configurations.size(), 2u);
  EXPECT_EQ(after.configurations[0].name(), u"mine");
  EXPECT_EQ(after.configurations[1].name(), u"theirs");
}

TEST(HostileFiles, ANameAsLongAsAllowedStillSavesAndItsTemporariesAreKnown) {
  TempDir dir;
  // 255 bytes: the longest name, with a three-byte character across the place the cut would go.
  std::string name(240, 'a');
  while (name.size() < 255) name += "\xE2\x82\xAC";  // €
  // 240 bytes plus five three-byte characters make 255 exactly, so (255 - 240) % 3 is 0 and the
  // resize keeps all 255 bytes; with other counts it would drop a partial character.
  name.resize(255 - (255 - 240) % 3);
  const fs::path file = dir / name;
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  std::string error;
  // A temporary for this name cannot be the whole name plus the suffix, so the save must use the
  // shortened base and still succeed.
  ASSERT_TRUE(write_file_atomic(file, bytes, &error)) << error;
  EXPECT_EQ(file_bytes(file), bytes);
  // Only the saved file remains, so the shortened temporary was renamed or removed.
  EXPECT_EQ(entries(dir.path()).size(), 1u);
  const std::string base = temporary_base(name);
  EXPECT_LT(base.size(), name.size());
  // A byte whose top two bits are 10 continues a UTF-8 character, so the cut must land at the
  // start of one.
  EXPECT_NE(static_cast<unsigned char>(name[base.size()]) & 0xC0, 0x80);  // not inside a character
  // is_temporary_of recognises the shortened base, kTemporarySuffix and six letters or digits as
  // belonging to the long name, just as it does for a short name kept in full.
  EXPECT_TRUE(is_temporary_of(base + std::string(kTemporarySuffix) + "Ab12cd", name));
  EXPECT_TRUE(is_temporary_of("profile.bin.tmp-Ab12cd", "profile.bin"));
}

TEST(HostileFiles, ASaveThatFailsInAStoreNoFolderCanTakeNamesTheFoldersTried) {
  TempDir dir;
  // A plain file sits where the Data folder should be, so no store file can be made inside it.
  write_bytes(dir / "Data", {1});  // a file where the folder should be
  // The note registered for this store folder is added to later save errors, in parentheses.
  note_unwritable_store(dir / "Data", "neither A nor B can be written");
  GuardedSave guard;
  const std::vector<std::uint8_t> bytes{1};
  const ConstBytes parts[] = {bytes};
  std::string error;
  // save_store_file takes the file's bytes as a list of parts, here a single one-byte part.
  EXPECT_FALSE(save_store_file(dir / "Data" / "profile.bin", parts, guard, &error));
  EXPECT_NE(error.find("(neither A nor B can be written)"), std::string::npos) << error;
}

TEST(HostileFiles, RootMakingAStoreInAUsersFolderLeavesItToThatUser) {
  // Giving a folder to another user needs root; for anyone else the test is skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder away";
  TempDir dir;
  const fs::path home = dir / "home";
  fs::create_directories(home);
  ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
  // The store lies two folders below home, and neither exists yet; load creates them.
  ConfigStore s(home / "share" / "Data");
  ASSERT_TRUE(load(s));
  for (const fs::path& made : {home / "share", home / "share" / "Data"}) {
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    // Both created folders belong to the owner of home, not to root.
    EXPECT_EQ(st.st_uid, 65534u) << made;
  }
}

TEST(StoredValues, OutOfRangeValuesAreClampedAndNamed) {
  // The sensors include -1 and sensors without their own DPI steps; a fresh record for any of them
  // needs no clamping.
  for (const int sensor : {3050, 3212, 3310, 3325, 3327, 3360, 3370, 3389, 3395, 5050, -1}) {
    ConfigRecord fresh;
    initialise_configuration(fresh, sensor, u"P");
    EXPECT_TRUE(clamp_stored_values(fresh, sensor).empty()) << "initial values of sensor " << sensor;
  }
  ConfigRecord c;
  initialise_configuration(c, 3389, u"P");
  // Pushes values past their ranges: active profile 9 of 0..4, colour index 200 of 0..7 at index
  // 3, then several fields of profile index 2.
  c.view().set(cfg::active_profile, 9);
  c.view().set(cfg::dpi_color_index, 3, 200);
  ProfileView p = c.profile(2);
  p.set(prof::dpi_level, 1000);
  p.set(prof::dpi_level_count, 0);
  p.set(prof::double_click_speed, 50000000);
  p.set(prof::dpi_value, 4, 50000000);
  p.set(prof::dpi_value, 5, -3);
  // Notes come in field order, configuration fields first; profile fields carry the profile number
  // counted from one, and DPI levels are counted from one too, so index 4 reads "level 5". A value
  // above its range becomes the top, one below it the bottom.
  const auto notes = clamp_stored_values(c, 3389);
  const std::vector<std::string> expected = {
      "active_profile 9 is outside 0..4; 0 is used",
      "dpi_color_index of level 4 200 is outside 0..7; 0 is used",
      "profile 3: dpi_level 1000 is outside 0..7; 7 is used",
      "profile 3: dpi_level_count 0 is outside 1..8; 1 is used",
      "profile 3: double_click_speed 50000000 is outside 0..10; 10 is used",
      "profile 3: DPI step of level 5 50000000 is outside 1..320 for sensor 3389; 320 is used",
      "profile 3: DPI step of level 6 -3 is outside 1..320 for sensor 3389; 1 is used",
  };
  EXPECT_EQ(notes, expected);
  EXPECT_EQ(c.profile(2).get(prof::dpi_level), 7);
  EXPECT_EQ(c.profile(2).get(prof::dpi_value, 4), 320);
  // Clamping writes the values back, so a second pass finds nothing to change.
  EXPECT_TRUE(clamp_stored_values(c, 3389).empty());
  // A figure is never made from a step outside the range.
  EXPECT_EQ(dpi_figure(3389, 50000000), std::nullopt);
  EXPECT_EQ(dpi_figure(3370, -50000000), std::nullopt);
  // The top step of 1..320 for sensor 3389 gives the figure 16000.
  EXPECT_EQ(dpi_figure(3389, 320), 16000);
}

}  // namespace
}  // namespace tarn
