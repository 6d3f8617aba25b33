// tarnctl get and set through the real program: the rules they share with the pages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::run;
using test::shell_quote;
using test::TempDir;

// Same command builder as in the JSON tests: the built tarnctl runs against its own home folder.
std::string tarnctl(const fs::path& home, const std::string& args) {
  return shell_quote(std::string(TARN_APP_DIR) + "/tarnctl") + " --home " + shell_quote(home.string()) + " " + args;
}

// Each case runs in a fresh home folder, so no case sees another's changes. The DPI expectations
// fit DPI = step × 50: 1630 / 50 = 32.6 rounds to step 33, which reads back as 1650, and the range
// 50..16000 matches steps 1..320.
TEST(TarnctlSet, FollowsThePagesRules) {
  struct Case {
    std::string what;
    std::vector<std::string> set;  // run one after another on a fresh store; the last must do as `ok` says
    bool ok;
    std::string get;       // keys to read afterwards
    std::string expected;  // their values, or the error's text
  };
  // The cases cover snapping, value ranges, a last left click that can't be given away, profile
  // switches copied to every profile, and keys without a profile going to the active one.
  const std::vector<Case> cases = {
      {"names and units of the issue's examples",
       {"profile.2.dpi.3=1600 profile.1.rate=1000 profile.1.button.5=key:ctrl+c light.mode=breathing "
        "profile.1.light.color=#ff8800"},
       true,
       "profile.2.dpi.3 profile.1.rate profile.1.button.5 profile.1.light.mode profile.1.light.color",
       "1600\n1000\nkey:ctrl+c\nbreathing\n#ff8800\n"},
      {"a DPI figure snaps to the sensor's step",
       {"profile.1.dpi.2=1630"},
       true,
       "profile.1.dpi.2 profile.1.dpi.2.step",
       "1650\n33\n"},
      {"a DPI figure outside the sensor's range", {"profile.1.dpi.2=17000"}, false, "", "not within 50..16000"},
      {"fewer DPI levels take the current level along",
       {"profile.1.dpi.current=7", "profile.1.dpi.count=3"},
       true,
       "profile.1.dpi.current",
       "3\n"},
      {"value limits of the performance page", {"profile.1.pointer.speed=12"}, false, "", "not within 1..11"},
      {"value limits of the light page", {"profile.1.light.speed.2=11"}, false, "", "not within 1..10"},
      {"X and Y together", {"profile.1.sensitivity.y=70"}, true, "profile.1.sensitivity.x", "70\n"},
      {"the last left click stays", {"profile.1.button.1=right_click"}, false, "", "no left click"},
      {"a left click elsewhere frees the first button",
       {"profile.1.button.3=left_click", "profile.1.button.1=copy"},
       true,
       "profile.1.button.1",
       "copy\n"},
      {"buttons 15 and 16 never count",
       {"profile.1.button.15=left_click", "profile.1.button.1=copy"},
       false,
       "",
       "no left click"},
      {"profile switches go to all five profiles",
       {"profile.2.button.6=profile_up"},
       true,
       "profile.1.button.6 profile.5.button.6",
       "profile_up\nprofile_up\n"},
      {"unknown functions and keys", {"profile.1.button.4=fly"}, false, "", "not a function name"},
      {"keys without profile are the active profile's",
       {"active_profile=3", "light.mode=ripple"},
       true,
       "profile.3.light.mode profile.1.light.mode",
       "ripple\nspectrum\n"},
      {"configuration-wide colours", {"light.cycle.2=#123456"}, true, "light.cycle.2", "#123456\n"},
      {"no such setting", {"profile.1.colour=1"}, false, "", "no such setting"},
      {"a negative DPI step", {"profile.1.dpi.3.step=-7"}, false, "", "step -7 is outside 1..320"},
      {"a DPI step past the sensor's range", {"profile.1.dpi.3.step=99999"}, false, "", "is outside 1..320"},
      {"the largest step there is", {"profile.1.dpi.3.step=2147483647"}, false, "", "is outside 1..320"},
      {"a DPI step within the range", {"profile.1.dpi.3.step=320"}, true, "profile.1.dpi.3.step", "320\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    test::RunResult r;
    // Each string is one set command; r ends with the last command's result, and that is the
    // result the case judges.
    for (const auto& s : c.set) r = run(tarnctl(dir.path(), "set " + s));
    if (!c.ok) {
      EXPECT_NE(r.exit_code, 0) << c.what;
      // expected holds only a fragment of the error text here.
      EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.what << ": " << r.err;
      continue;
    }
    ASSERT_EQ(r.exit_code, 0) << c.what << ": " << r.err;
    // get prints each value on its own line in the order asked, which matches the newline-joined
    // expectation.
    r = run(tarnctl(dir.path(), "get " + c.get));
    ASSERT_EQ(r.exit_code, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, c.expected) << c.what;
  }
}

// Pairs in one set are applied together or not at all: 333 is not an allowed rate, so the valid
// 250 before it is dropped too and the default 500 remains.
TEST(TarnctlSet, ARefusedSettingChangesNothing) {
  TempDir dir;
  auto r = run(tarnctl(dir.path(), "set profile.1.rate=250 profile.1.rate=333"));
  EXPECT_NE(r.exit_code, 0);
  r = run(tarnctl(dir.path(), "get profile.1.rate"));
  EXPECT_EQ(r.out, "500\n");
}

// An import is held to the same step range 1..320 that set enforces; -5 and 70000 lie on either
// side of it.
TEST(TarnctlSet, AnImportKeepsTheStepLimitsOfThePages) {
  TempDir dir;
  ASSERT_EQ(run(tarnctl(dir.path(), "export --json --config 0 " + shell_quote((dir / "one.json").string()))).exit_code,
            0);
  const auto bytes = test::file_bytes(dir / "one.json");
  const std::string text(bytes.begin(), bytes.end());
  for (const char* bad : {"-5", "70000"}) {
    std::string changed = text;
    // The first "step" member belongs to profile 0's level 0, which is the pointer the error must
    // name.
    const auto at = changed.find("\"step\": ");
    ASSERT_NE(at, std::string::npos);
    // The value ends at the next comma, newline or closing brace, whichever comes first.
    const auto end = changed.find_first_of(",\n}", at);
    changed.replace(at, end - at, std::string("\"step\": ") + bad);
    // A figure that goes with a step is taken out, so that the step alone speaks.
    const auto dpi = changed.rfind("\"dpi\": ", at);
    // rfind finds the nearest "dpi" key before the step. That key is removed, through the comma
    // after its value, only when it ends its line before the step.
    if (dpi != std::string::npos && changed.find('\n', dpi) < at)
      changed.replace(dpi, changed.find(',', dpi) + 1 - dpi, "");
    test::write_bytes(dir / "bad.json", std::vector<std::uint8_t>(changed.begin(), changed.end()));
    const auto r = run(tarnctl(dir.path(), "import --json " + shell_quote((dir / "bad.json").string())));
    EXPECT_EQ(r.exit_code, 1) << bad << ": " << r.err;
    EXPECT_NE(r.err.find("/profiles/0/dpi/levels/0/step: step " + std::string(bad) + " is outside"), std::string::npos)
        << r.err;
  }
  // No "Profile 1_1" in the list shows that neither refused import added a configuration.
  EXPECT_EQ(run(tarnctl(dir.path(), "list")).out.find("Profile 1_1"), std::string::npos);
}

// One reading of a configuration index everywhere: a whole number from 0, nothing else.
TEST(TarnctlSet, EveryCommandReadsAConfigurationIndexAlike) {
  TempDir dir;
  // Each command is given a negative index, a hex index with and without a sign, and a decimal
  // index. None of them is a whole number from 0, so each must exit 2 with the same message.
  for (const char* command : {"show", "get", "set light.mode=breathing", "export --json", "apply --no-wait"})
    for (const char* index : {"-1", "-0x1", "0x1", "1.0"}) {
      const auto r = run(tarnctl(dir.path(), std::string("--transport virtual ") + command + " --config " + index));
      EXPECT_EQ(r.exit_code, 2) << command << " --config " << index << ": " << r.err;
      EXPECT_NE(r.err.find("is not a configuration index"), std::string::npos) << command << ": " << r.err;
    }
}

}  // namespace
}  // namespace tarn
