/*
 * Runs the built tarnctl program through a shell against a temporary home folder and checks its
 * exit code, standard output, standard error and the files it leaves behind. tarnctl() builds each
 * command line, and run collects the outputs. store_hashes snapshots every file of a home so that
 * a test can prove a refused command changed nothing. Each test makes its own TempDir, so no store
 * carries over from one test to the next.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>

#include "store/records.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::run;
using test::shell_quote;
using test::TempDir;

// The program path and home are quoted, but args are not, so a test can pass several words,
// options and shell substitutions in one string.
std::string tarnctl(const fs::path& home, const std::string& args) {
  return shell_quote(std::string(TARN_APP_DIR) + "/tarnctl") + " --home " + shell_quote(home.string()) + " " + args;
}

TEST(Tarnctl, ShowOnAFreshHomeCreatesTheStoreAndPrintsTheProfiles) {
  TempDir dir;
  // Show must create the home and its Data folder itself.
  const auto home = dir / "home";  // does not exist yet
  const auto r = run(tarnctl(home, "show --json"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json j = json::parse(r.out);
  EXPECT_EQ(j["selected"], 0);
  ASSERT_EQ(j["configurations"].size(), 1u);
  EXPECT_EQ(j["configurations"][0]["name"], "Profile 1");
  const auto& profiles = j["configuration"]["profiles"];
  ASSERT_EQ(profiles.size(), 5u);
  EXPECT_EQ(profiles[0]["name"], "Onboard 1");
  EXPECT_EQ(profiles[0]["dpi_levels"][1]["dpi"], 1000);  // sensor 3389, step 20
  EXPECT_EQ(profiles[0]["report_rate_hz"], 500);
  EXPECT_EQ(profiles[0]["buttons"].size(), 16u);
  EXPECT_EQ(profiles[0]["buttons"][0]["function"], "click");
  EXPECT_EQ(profiles[0]["buttons"][6]["function"], "light_mode_switch");
  EXPECT_EQ(profiles[0]["buttons"][15]["label"], "Scroll down");
  // Even on a fresh store, profile.bin is written at the full record size cfg::kSize and Data.bin
  // at 8 bytes.
  EXPECT_EQ(fs::file_size(home / "Data" / "profile.bin"), cfg::kSize);
  EXPECT_EQ(fs::file_size(home / "Data" / "Data.bin"), 8u);

  // The text form is checked on the store the JSON run created.
  const auto text = run(tarnctl(home, "show"));
  ASSERT_EQ(text.exit_code, 0);
  EXPECT_NE(text.out.find("Onboard 5"), std::string::npos);
  EXPECT_NE(text.out.find("500 Hz"), std::string::npos);
}

TEST(Tarnctl, ListShowsConfigurationsAndEmptyLibraries) {
  TempDir dir;
  const auto r = run(tarnctl(dir.path(), "list --json"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json j = json::parse(r.out);
  EXPECT_EQ(j["configurations"][0]["selected"], true);
  EXPECT_TRUE(j["macros"]["folders"].empty());
  EXPECT_TRUE(j["guns"]["folders"].empty());
}

TEST(Tarnctl, BadInputGivesAMessageAndANonZeroExit) {
  TempDir dir;
  std::ofstream(dir / "a-file") << "x";
  // Folders sit where the store files belong, and tarnctl must fail rather than replace them; the
  // last check shows that profile.bin is still a folder.
  fs::create_directories(dir / "dirhome" / "Data" / "profile.bin");
  fs::create_directories(dir / "macrohome" / "Data" / "macro.bin");
  struct Case {
    fs::path home;
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {dir / "a-file", "show", "not a folder"},
      {dir / "dirhome", "show", "profile.bin: is a directory"},
      {dir / "macrohome", "list", "macro.bin: is a directory"},
      {dir / "fresh", "show --config 3", "no configuration 3"},
  };
  for (const auto& c : cases) {
    const auto r = run(tarnctl(c.home, c.args));
    EXPECT_NE(r.exit_code, 0) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_TRUE(fs::is_directory(dir / "dirhome" / "Data" / "profile.bin"));
}

// A name may hold anything; the text output must not let it drive the terminal or fake lines.
TEST(Tarnctl, NamesArePrintedWithControlCharactersEscaped) {
  TempDir dir;
  ASSERT_EQ(run(tarnctl(dir.path(), "list")).exit_code, 0);
  // gun.bin holds two 576-byte records. The first is a folder record named at offset 0. The second
  // is an item, with its folder's name at offset 0 and its own name at offset 100, both as UTF-16
  // little-endian.
  std::vector<std::uint8_t> gun(576 * 2, 0);
  const std::u16string folder = u"Rifles\x1b[31m";
  const std::u16string name = u"AK\nFAKE LINE\u202e";
  // Every character of the folder name is below 256, so only the low byte of each UTF-16 unit is
  // written and the high byte stays 0.
  for (std::size_t i = 0; i < folder.size(); ++i) gun[2 * i] = static_cast<std::uint8_t>(folder[i]);
  gun[208] = 1;  // a folder record
  for (std::size_t i = 0; i < folder.size(); ++i) gun[576 + 2 * i] = static_cast<std::uint8_t>(folder[i]);
  // The item name needs both bytes, for U+202E.
  for (std::size_t i = 0; i < name.size(); ++i) {
    gun[576 + 100 + 2 * i] = static_cast<std::uint8_t>(name[i] & 0xFF);
    gun[576 + 100 + 2 * i + 1] = static_cast<std::uint8_t>(name[i] >> 8);
  }
  gun[576 + 200] = 30;
  std::ofstream(dir / "Data" / "gun.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(gun.data()), static_cast<std::streamsize>(gun.size()));
  for (const char* args : {"list", "gun list"}) {
    const auto r = run(tarnctl(dir.path(), args));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << args;
    EXPECT_EQ(r.out.find("\nFAKE"), std::string::npos) << args;
    EXPECT_NE(r.out.find("Rifles\\x1b[31m/"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("AK\\x0aFAKE LINE\\u202e"), std::string::npos) << r.out;
  }
  // JSON keeps the names as they are, escaped by JSON's own rules.
  const auto j = json::parse(run(tarnctl(dir.path(), "gun list --json")).out);
  EXPECT_EQ(j["folders"][0]["items"][0]["name"], "AK\nFAKE LINE\u202e");
}

// A FIFO blocks a reader until a writer comes, and a 1 GiB file is costly to read, so tarnctl must
// refuse both by their type or size. timeout ends a run after 20 seconds with status 124, not 1,
// so a hang fails the exit-code check instead of stalling the suite.
TEST(Tarnctl, HostileImportsAndLastAppliedFilesAreRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.mbin").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.pbin").c_str(), 0644), 0);
  { std::ofstream(dir / "huge.gbins").flush(); }
  // resize_file extends the empty file to 1 GiB without the test writing any bytes.
  fs::resize_file(dir / "huge.gbins", std::uint64_t{1} << 30);
  const auto home = dir / "home";
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"macro import " + shell_quote((dir / "pipe.mbin").string()), "is a FIFO (named pipe)"},
      {"gun import " + shell_quote((dir / "huge.gbins").string()), "1,073,741,824 bytes, more than"},
      {"--transport virtual apply --last-applied " + shell_quote((dir / "pipe.pbin").string()),
       "is a FIFO (named pipe)"},
  };
  for (const auto& c : cases) {
    const auto r = run("timeout 20 " + tarnctl(home, c.args));
    EXPECT_EQ(r.exit_code, 1) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // The inputs are left as they were, and no library file is created in the home.
  EXPECT_EQ(fs::status(dir / "pipe.mbin").type(), fs::file_type::fifo);
  EXPECT_EQ(fs::file_size(dir / "huge.gbins"), std::uint64_t{1} << 30);
  EXPECT_FALSE(fs::exists(home / "Data" / "macro.bin"));
  EXPECT_FALSE(fs::exists(home / "Data" / "gun.bin"));
}

// Every file of a store, by name, with a hash of its bytes.
std::map<std::string, std::size_t> store_hashes(const fs::path& home) {
  // Keys are paths relative to home, so two snapshots compare equal only when no file was added,
  // removed or changed (up to a hash collision).
  std::map<std::string, std::size_t> out;
  for (const auto& e : fs::recursive_directory_iterator(home)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out[fs::relative(e.path(), home).string()] = std::hash<std::string>{}(bytes);
  }
  return out;
}

// Refused command lines: the exit status says usage error (2) or failed command (1), the
// message names what was wrong, and the store is left exactly as it was.
TEST(Tarnctl, RefusedCommandLinesSayWhyAndLeaveTheStoreAlone) {
  TempDir dir;
  const auto home = dir / "home";
  // A first show creates the store, so every case below runs against a store that already exists,
  // and the snapshot must hold at least two files.
  ASSERT_EQ(run(tarnctl(home, "show")).exit_code, 0);  // makes the store
  const auto before = store_hashes(home);
  ASSERT_GE(before.size(), 2u);
  struct Case {
    std::string args;
    int exit_code;
    std::string message;
  };
  // Exit 2 means text that does not parse as a command or argument. Exit 1 means a well-formed
  // request that cannot be carried out, such as configuration 3 when only one exists.
  const Case cases[] = {
      {"show --config -1", 2, "'-1' is not a configuration index (a whole number from 0)"},
      {"show --config first", 2, "'first' is not a configuration index"},
      {"show --config 3", 1, "there is no configuration 3 (there are 1)"},
      {"apply --config -1", 2, "'-1' is not a configuration index"},
      {"apply --config 0.5", 2, "'0.5' is not a configuration index"},
      {"--transport virtual apply --config 4", 1, "there is no configuration 4"},
      {"apply --no-wait", 1, "--no-wait is refused for the hid transport"},
      {"--transport virtual apply --last-applied " + shell_quote((dir / "none.pbin").string()), 1, "none.pbin"},
      {"watch --count 0", 2, "'0' is not a count (a whole number from 1)"},
      {"watch --count -2", 2, "'-2' is not a count"},
      {"watch --timeout 0", 2, "'0' is not a number of seconds above 0"},
      {"frobnicate", 2,
       "'frobnicate' is not a command of tarnctl; the commands are: show, list, macro, gun, apply, device, watch, "
       "virtual"},
      {"virtual frob", 2,
       "'frob' is not a command of tarnctl virtual; the commands are: plug, unplug, reset-counters, press, dump, "
       "packets"},
      {"macro exprt", 2, "'exprt' is not a command of tarnctl macro; the commands are: list, export, import"},
      {"", 2, "tarnctl needs a command: show, list"},
      {"--transport usb device", 2, "--transport"},
  };
  for (const auto& c : cases) {
    const auto r = run(tarnctl(home, c.args));
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    // Every case, including those that get as far as the transport, must leave each file's bytes
    // as they were.
    EXPECT_EQ(store_hashes(home), before) << c.args;
  }
}

// Only configurations count from 0; profiles, levels and buttons count from 1.
TEST(Tarnctl, JsonCountsProfilesAndLevelsFromOne) {
  TempDir dir;
  const auto r = run(tarnctl(dir.path(), "show --json"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json c = json::parse(r.out)["configuration"];
  EXPECT_EQ(c["index"], 0);  // configurations count from 0, as Data.bin and --config do
  EXPECT_EQ(c["active_profile"], 1);
  EXPECT_EQ(c["profiles"][0]["profile"], 1);
  EXPECT_EQ(c["profiles"][4]["profile"], 5);
  EXPECT_EQ(c["profiles"][0]["dpi_level"], 2);  // the initial level is the second
  EXPECT_EQ(c["profiles"][0]["dpi_levels"][0]["level"], 1);
  EXPECT_EQ(c["profiles"][0]["buttons"][0]["button"], 1);
}

// An application folder whose Data/ cannot be written sends the store to the XDG data folder,
// given as --home or as TARN_MOUSE_HOME; when neither can be written the error names both.
TEST(Tarnctl, AnUnwritableHomeFallsBackToTheDataFolder) {
  TempDir dir;
  std::ofstream(dir / "a-file") << "x";
  // Nothing can be created below a regular file, so the home's Data folder cannot be made.
  const fs::path blocked = dir / "a-file" / "home";  // below a file: nothing can be made there
  const std::string xdg = "XDG_DATA_HOME=" + shell_quote((dir / "xdg").string()) + " ";
  const std::string ctl = shell_quote(std::string(TARN_APP_DIR) + "/tarnctl");
  // The same fallback must happen whether the blocked home comes from --home or from
  // TARN_MOUSE_HOME.
  for (const std::string& how : {ctl + " --home " + shell_quote(blocked.string()) + " list",
                                 "TARN_MOUSE_HOME=" + shell_quote(blocked.string()) + " " + ctl + " list"}) {
    const auto r = run(xdg + how);
    ASSERT_EQ(r.exit_code, 0) << how << "\n" << r.err;
    EXPECT_TRUE(fs::exists(dir / "xdg" / "tarn-mouse" / "Data" / "profile.bin")) << how;
    // The notice on standard error names the folder the store went to.
    EXPECT_NE(r.err.find("the store is in " + (dir / "xdg" / "tarn-mouse" / "Data").string()), std::string::npos)
        << r.err;
  }
  // An XDG_DATA_HOME below the same file blocks the fallback as well, so the command fails with 1.
  // The message names both folders and why the first one failed.
  const auto neither = run("XDG_DATA_HOME=" + shell_quote((dir / "a-file" / "xdg").string()) + " " + ctl + " --home " +
                           shell_quote(blocked.string()) + " list");
  EXPECT_EQ(neither.exit_code, 1);
  EXPECT_NE(neither.err.find("neither " + (blocked / "Data").string() + " (" + (dir / "a-file").string() +
                             " is not a folder) nor " + (dir / "a-file" / "xdg" / "tarn-mouse" / "Data").string()),
            std::string::npos)
      << neither.err;
}

// Without --home, TARN_MOUSE_HOME names the home, and the store is created there.
TEST(Tarnctl, HomeComesFromTheEnvironmentWhenNotGiven) {
  TempDir dir;
  const auto r = run("TARN_MOUSE_HOME=" + shell_quote(dir.path().string()) + " " +
                     shell_quote(std::string(TARN_APP_DIR) + "/tarnctl") + " list");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "Data" / "profile.bin"));
}

// Output that does not reach standard output (a full disk) is a failed command, not exit 0.
TEST(Tarnctl, ReadCommandsFailWhenStandardOutputCannotBeWritten) {
  TempDir dir;
  ASSERT_EQ(run(tarnctl(dir.path(), "show")).exit_code, 0);
  for (const char* args : {"show", "show --json", "list", "list --json", "get", "get light.mode", "macro list",
                           "gun list --json", "export --json", "export --json -"}) {
    // /dev/full refuses every write with ENOSPC. Each read command, in text or JSON, must then
    // exit 1 and say so on standard error.
    const auto r = run(tarnctl(dir.path(), args) + " >/dev/full");
    EXPECT_EQ(r.exit_code, 1) << args << ": " << r.err;
    EXPECT_NE(r.err.find("tarnctl: standard output could not be written"), std::string::npos) << args << ": " << r.err;
  }
}

// --transport, else TARN_MOUSE_TRANSPORT, else hid; a value that is neither is a usage error.
TEST(Tarnctl, TheTransportComesFromTheEnvironmentUnlessGiven) {
  TempDir dir;
  // No socket exists at this path, so the virtual transport finds no mouse.
  const std::string no_server = "TARN_VIRTUAL_MOUSE=" + shell_quote((dir / "none.sock").string()) + " ";
  const struct {
    std::string env;
    std::string args;
    int exit_code;
    std::string message;
  } cases[] = {
      {"TARN_MOUSE_TRANSPORT=virtual ", "apply --no-wait", 1, "no mouse found on the virtual transport"},
      {"TARN_MOUSE_TRANSPORT=virtual ", "--transport hid apply --no-wait", 1, "--no-wait is refused for the hid"},
      {"TARN_MOUSE_TRANSPORT= ", "apply --no-wait", 1, "--no-wait is refused for the hid"},
      {"TARN_MOUSE_TRANSPORT=usb ", "device", 2, "usb not in {hid,virtual}"},
  };
  // --transport overrides the variable, and an empty TARN_MOUSE_TRANSPORT falls back to hid. usb
  // is neither hid nor virtual, so it is a usage error with exit 2.
  for (const auto& c : cases) {
    const auto r = run(no_server + c.env + tarnctl(dir / "home", c.args));
    EXPECT_EQ(r.exit_code, c.exit_code) << c.env << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.env << c.args << ": " << r.err;
  }
}

// The confirmations of set, export and import and the values get prints show a name's control
// characters escaped, as show and list do.
TEST(Tarnctl, ConfirmationsAndGetPrintNamesEscaped) {
  TempDir dir;
  const std::string doc = shell_quote((dir / "c.json").string());
  const struct {
    std::string args;
    std::string want;  // in standard output and error together
  } steps[] = {
      {"set \"name=$(printf 'Evil\\033[31m\\nX')\"", "Configuration 0 \"Evil\\x1b[31m\\x0aX\": 1 setting changed"},
      {"get name", "Evil\\x1b[31m\\x0aX\n"},
      {"get", "name=Evil\\x1b[31m\\x0aX\n"},
      {"export --json " + doc, "Exported configuration 0 \"Evil\\x1b[31m\\x0aX\" to "},
      {"import --json " + doc, "Imported configuration 1 \"Evil\\x1b[31m\\x0aX_1\""},
  };
  for (const auto& s : steps) {
    const auto r = run(tarnctl(dir.path(), s.args));
    ASSERT_EQ(r.exit_code, 0) << s.args << ": " << r.err;
    // Standard output and standard error are joined, so a message counts wherever it was printed.
    const std::string all = r.out + r.err;
    EXPECT_EQ(all.find('\x1b'), std::string::npos) << s.args << ": " << all;
    EXPECT_NE(all.find(s.want), std::string::npos) << s.args << ": " << all;
  }
}

}  // namespace
}  // namespace tarn
