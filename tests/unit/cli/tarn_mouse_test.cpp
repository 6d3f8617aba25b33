// The desktop program's command line: what it answers without a window.

#include <gtest/gtest.h>

#include "support/run.hpp"

namespace tarn {
namespace {

using test::run;
using test::shell_quote;

std::string tarn_mouse(const std::string& args) {
  // No display of any kind: what must work without one, does.
  return "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
         shell_quote(std::string(TARN_APP_DIR) + "/tarn-mouse") + " " + args;
}

TEST(TarnMouse, CommandLine) {
  struct Case {
    std::string args;
    int exit_code;
    std::string out;  // expected in standard output
    std::string err;  // expected in standard error
  };
  const Case cases[] = {
      {"--help", 0, "Usage: tarn-mouse [--help] [--version]", ""},
      {"-h", 0, "starts hidden in the tray", ""},
      {"--version", 0, "tarn-mouse ", ""},
      {"", 1, "", "tarn-mouse: no display to show the window on (DISPLAY is not set"},
      {"--tray", 1, "", "start it from a desktop session"},
      // The application folder is taken as tarnctl takes it, and checked before the window.
      {"--help", 0, "--home DIR", ""},
      {"--home", 2, "", "tarn-mouse: --home needs a folder"},
      {"--home=", 2, "", "tarn-mouse: --home needs a folder"},
      {"--home /dev/null", 2, "", "tarn-mouse: /dev/null: is not a folder"},
      {"--home=/dev/null --tray", 2, "", "/dev/null: is not a folder"},
      {"--home /tmp", 1, "", "no display to show the window on"},
  };
  for (const auto& c : cases) {
    const auto r = run(tarn_mouse(c.args));
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args << "\n" << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_EQ(r.err.find("ilen"), std::string::npos) << c.args;
  }
}

TEST(TarnMouse, AnUnreachableDisplayIsNamed) {
  const auto r = run("env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4097 " +
                     shell_quote(std::string(TARN_APP_DIR) + "/tarn-mouse"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("the X display :4097 cannot be opened"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tarn
