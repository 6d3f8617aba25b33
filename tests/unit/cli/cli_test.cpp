#include <gtest/gtest.h>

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

TEST(Tarnctl, HomeComesFromTheEnvironmentWhenNotGiven) {
  TempDir dir;
  const auto r = run("TARN_MOUSE_HOME=" + shell_quote(dir.path().string()) + " " +
                     shell_quote(std::string(TARN_APP_DIR) + "/tarnctl") + " list");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "Data" / "profile.bin"));
}

}  // namespace
}  // namespace tarn
