#pragma once
// What the page tests share: the main window against the in-process mouse, with a Data.ini whose
// keys a test can change before the window starts, and the pages' records at hand.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "gui_input.hpp"
#include "gui_support.hpp"

namespace tarn::test {

class PageTest : public ::testing::Test, public MainWindowFixture {
 protected:
  ~PageTest() override {
    EXPECT_FALSE(ui::seam::pending_answers());
    ui::seam::clear_answers();
    ui::seam::take_modal_log();
  }

  // Sets keys of the [Default] section of the application folder's Data.ini ("Sensor" -> "3370").
  void set_ini(const std::map<std::string, std::string>& keys) {
    const auto file = home / "Data.ini";
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    for (const auto& [key, value] : keys)
      s = std::regex_replace(s, std::regex("\n" + key + "=[^\n]*"), "\n" + key + "=" + value);
    std::ofstream(file, std::ios::trunc) << s;
  }

  void start_on(const char* page_button) {
    start();
    find(page_button).click();
    pump();
  }

  ConfigRecord& config() { return store().current(); }
  ProfileView profile() { return config().active_profile(); }
  // Changes the configuration behind the pages' backs, then lets them load it again.
  template <typename F>
  void change_and_refresh(F&& change) {
    change(config());
    window->refresh_profile_pages();
    pump();
  }
};

}  // namespace tarn::test
