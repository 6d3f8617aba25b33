/*
 * Checks the rules that decide whether a button may take a new function code, and how an
 * assignment is spread over the five profiles. The table-driven test builds a fresh record for
 * each case and runs the case's setup lambda on it. It then compares `check_assignment` against
 * the expected `AssignCheck`, before anything is written. The second test writes with
 * `set_button_function` and reads every profile back.
 */
#include "store/button_rules.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "store/functions.hpp"

namespace tarn {
namespace {

// Each case gets its own freshly initialised record, so one case's setup never leaks into the
// next.
ConfigRecord fresh() {
  ConfigRecord c;
  initialise_configuration(c, 3389, u"Onboard ");
  return c;
}

TEST(ButtonRules, WhatAnAssignmentMeetsBeforeAnythingChanges) {
  struct Case {
    const char* what;
    std::function<void(ConfigRecord&)> setup;
    std::size_t button;
    std::uint8_t code;
    AssignCheck expected;
  };
  // Going by these expectations, button 14 never counts as a left click, either as the button
  // being changed or as a remaining one. A gun trigger elsewhere meets the left-click rule.
  const Case cases[] = {
      {"the last left click", [](ConfigRecord&) {}, 0, 2, AssignCheck::no_left_click},
      {"button 14 never counts", [](ConfigRecord&) {}, 14, 2, AssignCheck::ok},
      {"a left click on button 14 does not keep it",
       [](ConfigRecord& c) { c.profile(0).button(14).set(btn::function_code, fn::kLeftClick); }, 0, 2,
       AssignCheck::no_left_click},
      {"a gun trigger stands in",
       [](ConfigRecord& c) { c.profile(0).button(3).set(btn::function_code, fn::kGunTrigger); }, 0, 2, AssignCheck::ok},
      {"a fourth gun",
       [](ConfigRecord& c) {
         // Three guns already sit in profiles 0 and 3. Putting a gun on button 9 gives
         // `gun_limit`, while button 7, which already holds one, passes.
         c.profile(0).button(7).set(btn::function_code, fn::kGun);
         c.profile(3).button(7).set(btn::function_code, fn::kGun);
         c.profile(3).button(8).set(btn::function_code, fn::kGun);
       },
       9, fn::kGun, AssignCheck::gun_limit},
      {"a gun button keeps its gun",
       [](ConfigRecord& c) {
         c.profile(0).button(7).set(btn::function_code, fn::kGun);
         c.profile(3).button(7).set(btn::function_code, fn::kGun);
         c.profile(3).button(8).set(btn::function_code, fn::kGun);
       },
       7, fn::kGun, AssignCheck::ok},
      {"a profile switch over another profile's last left click",
       [](ConfigRecord& c) {
         // Code 2 replaces profile 2's left click on button 0, so button 5 holds that profile's
         // only left click. A profile switch is written to every profile and is refused, while a
         // mode switch touches only the active profile.
         c.profile(2).button(0).set(btn::function_code, 2);
         c.profile(2).button(5).set(btn::function_code, fn::kLeftClick);
       },
       5, fn::kProfileUp, AssignCheck::no_left_click},
      {"another function there leaves the other profile alone",
       [](ConfigRecord& c) {
         c.profile(2).button(0).set(btn::function_code, 2);
         c.profile(2).button(5).set(btn::function_code, fn::kLeftClick);
       },
       5, fn::kModeSwitch, AssignCheck::ok},
  };
  // `c.what` names the failing case in the test output.
  for (const Case& c : cases) {
    ConfigRecord config = fresh();
    c.setup(config);
    EXPECT_EQ(check_assignment(config, c.button, c.code), c.expected) << c.what;
  }
}

TEST(ButtonRules, ProfileSwitchesGoToAllFiveProfilesOtherFunctionsToTheActiveOne) {
  ConfigRecord c = fresh();
  // Profile 2 is made active, so that writes to "the active one" can be told apart from writes to
  // all profiles.
  c.view().set(cfg::active_profile, 2);
  set_button_function(c, 5, fn::kProfileCycle);
  set_button_function(c, 6, fn::kModeSwitch);
  for (std::size_t p = 0; p < 5; ++p) {
    EXPECT_EQ(c.profile(p).button(5).get(btn::function_code), fn::kProfileCycle) << p;
    // 50 is button 6's default function (see `DefaultFunctions`), so the other profiles must still
    // hold it.
    EXPECT_EQ(c.profile(p).button(6).get(btn::function_code), p == 2 ? fn::kModeSwitch : 50) << p;
  }
  // Neither assignment is a gun, so no gun buttons are counted.
  EXPECT_EQ(gun_button_count(c), 0u);
}

}  // namespace
}  // namespace tarn
