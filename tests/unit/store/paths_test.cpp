/*
 * resolve_paths_for works out where the program's files live from the folder it runs from and from
 * the environment. In the installed layout, a bin folder beside share/tarn-mouse, the shipped
 * Data.ini, Default.pbin and res are read from the share folder, and the store goes under
 * XDG_DATA_HOME/tarn-mouse, or under HOME/.local/share/tarn-mouse when that variable is unset; a
 * Data.ini in that home replaces the shipped one. TARN_MOUSE_HOME or an explicit home argument
 * moves only the home and the store. A program folder holding Data.ini and res keeps everything in
 * itself. ScopedEnv sets each variable for one test and puts it back on exit.
 */
#include "store/paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  // Puts back the value the constructor captured before changing anything, or removes the variable
  // if there was none.
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  // Without copies, each saved value is restored exactly once.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the string literals used here
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

// usr/bin beside usr/share/tarn-mouse with the shipped data, as the package lays it out.
struct InstalledTree {
  TempDir dir;
  // These paths are built from dir, which works only because dir is declared first and members are
  // initialised in declaration order.
  fs::path bin = dir / "usr/bin";
  fs::path share = dir / "usr/share/tarn-mouse";
  fs::path xdg = dir / "xdg";
  InstalledTree() {
    fs::create_directories(bin);
    touch(share / "Data.ini");
    touch(share / "Data" / "Default.pbin");
    touch(share / "res" / "Language" / "lan.xml");
  }
};

TEST(Paths, InstalledCopyReadsTheShareFolderAndKeepsTheStoreInTheUsersDataFolder) {
  InstalledTree t;
  ScopedEnv home_env("TARN_MOUSE_HOME", std::nullopt);
  ScopedEnv xdg_env("XDG_DATA_HOME", t.xdg.string());
  const AppPaths p = resolve_paths_for(t.bin);
  EXPECT_EQ(p.home, t.xdg / "tarn-mouse");
  EXPECT_EQ(p.data_dir, t.xdg / "tarn-mouse" / "Data");
  EXPECT_EQ(p.data_ini, t.share / "Data.ini");
  EXPECT_EQ(p.default_pbin, t.share / "Data" / "Default.pbin");
  EXPECT_EQ(p.res_dir, t.share / "res");
  // Resolving paths does not create a store folder beside the binary.
  EXPECT_FALSE(fs::exists(t.bin / "Data"));

  // A Data.ini of the user's own replaces the shipped one.
  touch(t.xdg / "tarn-mouse" / "Data.ini");
  EXPECT_EQ(resolve_paths_for(t.bin).data_ini, t.xdg / "tarn-mouse" / "Data.ini");
}

TEST(Paths, InstalledCopyWithoutXdgDataHomeUsesTheHomeFolder) {
  InstalledTree t;
  ScopedEnv home_env("TARN_MOUSE_HOME", std::nullopt);
  ScopedEnv xdg_env("XDG_DATA_HOME", std::nullopt);
  ScopedEnv user_home("HOME", (t.dir / "me").string());
  EXPECT_EQ(resolve_paths_for(t.bin).data_dir, t.dir / "me" / ".local/share/tarn-mouse/Data");
}

TEST(Paths, ExplicitHomeWinsOverTheInstalledLayout) {
  InstalledTree t;
  ScopedEnv xdg_env("XDG_DATA_HOME", t.xdg.string());
  {
    ScopedEnv home_env("TARN_MOUSE_HOME", (t.dir / "env-home").string());
    EXPECT_EQ(resolve_paths_for(t.bin).home, t.dir / "env-home");
    // The explicit argument wins over TARN_MOUSE_HOME, which is still set here.
    EXPECT_EQ(resolve_paths_for(t.bin, t.dir / "option-home").data_dir, t.dir / "option-home" / "Data");
    // Data.ini and the images still come from the share folder.
    EXPECT_EQ(resolve_paths_for(t.bin).res_dir, t.share / "res");
  }
}

TEST(Paths, PortableCopyKeepsEverythingInTheProgramsFolder) {
  TempDir dir;
  const fs::path app = dir / "app";
  touch(app / "Data.ini");
  fs::create_directories(app / "res");
  ScopedEnv home_env("TARN_MOUSE_HOME", std::nullopt);
  ScopedEnv xdg_env("XDG_DATA_HOME", (dir / "xdg").string());
  const AppPaths p = resolve_paths_for(app);
  EXPECT_EQ(p.home, app);
  EXPECT_EQ(p.data_dir, app / "Data");
  EXPECT_EQ(p.data_ini, app / "Data.ini");
  EXPECT_EQ(p.res_dir, app / "res");
}

}  // namespace
}  // namespace tarn
