#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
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

std::string tarnctl(const fs::path& home, const std::string& args) {
  return shell_quote(std::string(TARN_APP_DIR) + "/tarnctl") + " --home " + shell_quote(home.string()) + " " + args;
}

TEST(Tarnctl, ShowOnAFreshHomeCreatesTheStoreAndPrintsTheProfiles) {
  TempDir dir;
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
  EXPECT_EQ(fs::file_size(home / "Data" / "profile.bin"), cfg::kSize);
  EXPECT_EQ(fs::file_size(home / "Data" / "Data.bin"), 8u);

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
  std::vector<std::uint8_t> gun(576 * 2, 0);
  const std::u16string folder = u"Rifles\x1b[31m";
  const std::u16string name = u"AK\nFAKE LINE\u202e";
  for (std::size_t i = 0; i < folder.size(); ++i) gun[2 * i] = static_cast<std::uint8_t>(folder[i]);
  gun[208] = 1;  // a folder record
  for (std::size_t i = 0; i < folder.size(); ++i) gun[576 + 2 * i] = static_cast<std::uint8_t>(folder[i]);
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

TEST(Tarnctl, HostileImportsAndLastAppliedFilesAreRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.mbin").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.pbin").c_str(), 0644), 0);
  { std::ofstream(dir / "huge.gbins").flush(); }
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
  EXPECT_EQ(fs::status(dir / "pipe.mbin").type(), fs::file_type::fifo);
  EXPECT_EQ(fs::file_size(dir / "huge.gbins"), std::uint64_t{1} << 30);
  EXPECT_FALSE(fs::exists(home / "Data" / "macro.bin"));
  EXPECT_FALSE(fs::exists(home / "Data" / "gun.bin"));
}

TEST(Tarnctl, HomeComesFromTheEnvironmentWhenNotGiven) {
  TempDir dir;
  const auto r = run("TARN_MOUSE_HOME=" + shell_quote(dir.path().string()) + " " +
                     shell_quote(std::string(TARN_APP_DIR) + "/tarnctl") + " list");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "Data" / "profile.bin"));
}

}  // namespace
}  // namespace tarn
