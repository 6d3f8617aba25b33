// The write worker's full write, received by the in-process virtual mouse: every packet is well
// formed, every block arrives, and the decoded memory shows the configuration that was written.

#include <gtest/gtest.h>

#include "device/write_worker.hpp"
#include "emulator/in_process_transport.hpp"
#include "macros/macro_record.hpp"
#include "store/functions.hpp"
#include "support/temp_dir.hpp"

namespace tarn::emu {
namespace {

// Members are built in declaration order. The temp dir comes before the store that uses its path,
// and the mouse comes before the transport and link that refer to it. mouse_ reads the description
// itself because description_ is only filled in SetUp, after all members exist.
class FullWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    description_ = read_device_description(std::filesystem::path(TARN_SOURCE_DIR) / "data" / "Data.ini");
    StoreError error;
    // Loads the store for the description's sensor; ASSERT ends the test if loading fails.
    ASSERT_TRUE(store_.load(description_.sensor, u"Profile ", u"Onboard ", &error)) << error.message;
    // The report device is opened here, before any test body writes through link_.
    ASSERT_TRUE(transport_.open_report_device());
  }

  test::TempDir dir_;
  DeviceDescription description_;
  ConfigStore store_{dir_.path()};
  std::mutex mutex_;
  VirtualMouse mouse_{read_device_description(std::filesystem::path(TARN_SOURCE_DIR) / "data" / "Data.ini")};
  InProcessTransport transport_{mouse_};
  DeviceLink link_{transport_};
  NoPointerSettings pointer_;
};

// Profile 2 gets a DPI step above 255, level index 4 and rate index 3. Button 8 gets a two-action
// macro at 2000 ms each. Profile 4, button 9 gets a two-bullet gun, and profile 5, button 3 gets
// copy. A full write follows, and then the mouse's counters and dump are checked.
TEST_F(FullWrite, AFirstWriteArrivesWholeAndDecodesToTheConfiguration) {
  ConfigRecord& c = store_.current();
  ProfileView p2 = c.profile(1);
  p2.set(prof::dpi_value, 0, 300);  // above 255: the flag bit
  p2.set(prof::dpi_level, 4);
  p2.set(prof::report_rate_index, 3);
  View macro = p2.button(8);
  macro.set(btn::function_code, fn::kMacro);
  macro.set(btn::repeat_mode, 1);
  macro.set(btn::item_count, 2);
  macro.set(btn::item_loop, 5);
  for (std::size_t i = 0; i < 2; ++i) {
    View a = button_macro_action(macro, i);
    a.set(act::kind, i == 0 ? act::kPress : act::kRelease);
    a.set(act::code, 0x04);
    a.set(act::delay, 2000);
  }
  View gun = c.profile(3).button(9);
  gun.set(btn::function_code, fn::kGun);
  gun.set(btn::item_count, 2);
  // The low byte of the option comes first on the mouse, so 0x00CC8800 is dumped as "#0088cc".
  gun.set(btn::gun_option, 0x00CC8800u);
  // Only bullet 0 is given values; bullet 1 keeps its record as the store left it.
  gun.sub(btn::gun_data.offset, 12).set(bullet::move_y, -4);
  gun.sub(btn::gun_data.offset, 12).set(bullet::delay, 50);
  c.profile(4).button(3).set(btn::function_code, 33);  // copy

  WriteWorker worker(store_, mutex_, description_, link_, pointer_);
  worker.full_write();

  const Counters counters = mouse_.counters();
  EXPECT_EQ(counters.malformed(), 0u) << nlohmann::json(counters.rejected).dump();
  EXPECT_EQ(counters.syncs(), 2u);
  // Each of the six profile blocks and five button blocks was received exactly once.
  EXPECT_EQ(counters.profile_blocks, (std::array<std::uint64_t, 6>{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(counters.button_blocks, (std::array<std::uint64_t, 5>{1, 1, 1, 1, 1}));
  EXPECT_EQ(counters.data_blocks.size(), 3u);  // the macro's block 11 and gun slot 0's blocks 5 and 6

  const nlohmann::json s = mouse_.dump();
  const auto& q = s["profiles"][1];
  EXPECT_EQ(q["settings"]["dpi_levels"][0]["step"], 300);
  // The mouse counts levels from one, so level index 4 is dumped as 5.
  EXPECT_EQ(q["dpi_level"], 5);
  EXPECT_EQ(q["report_rate_hz"], 1000);
  EXPECT_EQ(q["buttons"][8]["function"], "select_macro");
  EXPECT_EQ(q["buttons"][8]["macro"]["loop"], 5);
  EXPECT_EQ(q["buttons"][8]["macro"]["actions"].size(), 2u);
  EXPECT_EQ(s["profiles"][3]["buttons"][9]["gun"]["bullets"][0]["y"], -4);
  EXPECT_EQ(s["profiles"][3]["buttons"][9]["gun"]["colour"], "#0088cc");
  EXPECT_EQ(s["profiles"][4]["buttons"][3]["function"], "copy");
  // Every button that is neither macro nor gun must decode to the menu item of its function code.
  // The macro and gun buttons are checked above through their streams.
  for (std::size_t p = 0; p < cfg::kProfiles; ++p) {
    for (std::size_t b = 0; b < prof::kButtons; ++b) {
      const auto code = c.profile(p).button(b).get(btn::function_code);
      if (code == fn::kMacro || code == fn::kGun) continue;
      EXPECT_EQ(s["profiles"][p]["buttons"][b]["function"], menu_item_from_code(code).value()) << p << " " << b;
    }
  }
}

}  // namespace
}  // namespace tarn::emu
