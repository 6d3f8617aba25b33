// One toolkit for the whole test program, on the offscreen platform, with the built resources.

#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/toolkit.hpp"

namespace {

class ToolkitEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TARN_MOUSE_INSTANCE", "gui-tests", 1);
    // Writes may apply pointer settings: keep them away from the desktop running the tests.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    toolkit_ = std::make_unique<tarn::ui::Toolkit>(argc_, argv_);
    tarn::ui::Toolkit::set_resource_path(std::filesystem::path(TARN_APP_DIR) / "res");
    tarn::ui::Toolkit::load_language();
    // A dialog nobody answers must not wait for a user who is not there.
    tarn::ui::seam::set_strict(true);
  }
  void TearDown() override { toolkit_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "tarn_gui_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<tarn::ui::Toolkit> toolkit_;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace
