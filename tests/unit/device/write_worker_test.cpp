#include "device/write_worker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <map>

#include "macros/macro_record.hpp"
#include "store/functions.hpp"
#include "support/recording_pointer_settings.hpp"
#include "support/recording_transport.hpp"
#include "support/temp_dir.hpp"

namespace tarn {
namespace {

using test::RecordingTransport;

// The announcements of a trace as "cmd/index" ("0c/1", "0f/11", "01/88").
std::vector<std::string> packets(const std::vector<std::string>& trace) {
  std::vector<std::string> out;
  for (const auto& l : trace)
    if (l.rfind("set ", 0) == 0)
      out.push_back(l.substr(4, 2) + "/" + std::to_string(std::stoi(l.substr(7, 2), nullptr, 16)));
  return out;
}

std::size_t count(const std::vector<std::string>& v, const std::string& s) {
  return static_cast<std::size_t>(std::count(v.begin(), v.end(), s));
}

class WorkerTest : public ::testing::Test {
 protected:
  WorkerTest() : store(dir / "Data"), link(transport) {
    description.sensor = 3389;
    for (auto& b : description.button_template) b = {0, 0, 0, 0, 1};
    store.load(3389, u"Profile ", u"Onboard ", nullptr);
    worker = std::make_unique<WriteWorker>(store, mutex, description, link, pointer);
    worker->set_last_applied(store.current(), false);
  }

  std::vector<std::string> write() {
    last_report = worker->full_write();
    return transport.take();
  }
  ConfigRecord& current() { return store.current(); }
  void give_macro(std::size_t p, std::size_t b, int actions) {
    auto button = current().profile(p).button(b);
    button.set(btn::function_code, fn::kMacro);
    button.set(btn::item_count, actions);
    for (int i = 0; i < actions; ++i) {
      auto a = View(button.bytes(btn::macro_actions).subspan(16 * static_cast<std::size_t>(i), 16));
      a.set(act::kind, i % 2 ? act::kRelease : act::kPress);
      a.set(act::code, 4);
      a.set(act::delay, 10);
    }
  }

  test::TempDir dir;
  ConfigStore store;
  std::mutex mutex;
  DeviceDescription description;
  RecordingTransport transport;
  DeviceLink link;
  test::RecordingPointerSettings pointer;
  std::unique_ptr<WriteWorker> worker;
  WriteReport last_report;
};

// A configuration that reached memory with values out of range (an import, say) goes out with
// values the mouse takes, and the report names them.
TEST_F(WorkerTest, OutOfRangeValuesAreSentInRangeAndReported) {
  current().profile(0).set(prof::dpi_level, 1000);
  current().view().set(cfg::active_profile, 7);
  const auto trace = write();
  EXPECT_NE(std::find(trace.begin(), trace.end(), "set 04 01 08 00 00 00 00 f2"), trace.end());  // level 8
  EXPECT_NE(std::find(trace.begin(), trace.end(), "set 02 01 00 00 00 00 00 fc"), trace.end());  // profile 1
  const std::vector<std::string> expected = {"configuration 0: active_profile 7 is outside 0..4; 0 is used",
                                             "configuration 0: profile 1: dpi_level 1000 is outside 0..7; 7 is used"};
  EXPECT_EQ(last_report.messages, expected);
}

TEST_F(WorkerTest, FirstWriteSendsEveryPartOfEveryProfileInOrder) {
  const auto p = packets(write());
  const std::vector<std::string> expected = {"01/136", "02/1", "03/1", "04/1", "0c/1", "03/2",   "04/2", "0c/2", "03/3",
                                             "04/3",   "0c/3", "03/4", "04/4", "0c/4", "03/5",   "04/5", "0c/5", "0d/1",
                                             "0d/2",   "0d/3", "0d/4", "0d/5", "0c/0", "01/136", "02/1"};
  EXPECT_EQ(p, expected);
  EXPECT_TRUE(worker->last_applied_valid());
  EXPECT_TRUE(last_report.saved);
}

TEST_F(WorkerTest, ReportRateReportCarriesTheRateCode) {
  current().profile(0).set(prof::report_rate_index, 0);
  const auto trace = write();
  EXPECT_NE(std::find(trace.begin(), trace.end(), "set 03 01 08 00 00 00 00 f3"), trace.end());
  EXPECT_NE(std::find(trace.begin(), trace.end(), "set 03 02 02 00 00 00 00 f8"), trace.end());
}

TEST_F(WorkerTest, AWriteAfterOneEditSendsOnlyThatPartAndTheFrame) {
  write();
  struct Edit {
    const char* what;
    std::function<void(ConfigRecord&)> edit;
    std::vector<std::string> middle;
  };
  const Edit edits[] = {
      {"dpi step", [](ConfigRecord& c) { c.profile(2).set(prof::dpi_value, 0, 99); }, {"0c/3"}},
      {"report rate", [](ConfigRecord& c) { c.profile(4).set(prof::report_rate_index, 3); }, {"03/5"}},
      {"dpi level", [](ConfigRecord& c) { c.profile(0).set(prof::dpi_level, 5); }, {"04/1"}},
      {"light", [](ConfigRecord& c) { c.profile(1).set(prof::light_reserved_b, 9); }, {"0c/2"}},
      {"button", [](ConfigRecord& c) { c.profile(3).button(4).set(btn::function_code, 33); }, {"0d/4"}},
      {"name only", [](ConfigRecord& c) { c.profile(0).set(prof::profile_name, u"x"); }, {}},
      {"pointer only", [](ConfigRecord& c) { c.profile(0).set(prof::pointer_speed, 3); }, {}},
  };
  for (const auto& e : edits) {
    e.edit(current());
    std::vector<std::string> expected = {"01/136", "02/1"};
    expected.insert(expected.end(), e.middle.begin(), e.middle.end());
    expected.insert(expected.end(), {"0c/0", "01/136", "02/1"});
    EXPECT_EQ(packets(write()), expected) << e.what;
  }
}

TEST_F(WorkerTest, AfterInvalidationTheNextWriteSendsEverything) {
  write();
  write();
  worker->invalidate_last_applied();
  const auto p = packets(write());
  EXPECT_EQ(count(p, "0c/3"), 1u);
  EXPECT_EQ(count(p, "0d/5"), 1u);
  EXPECT_EQ(count(p, "03/1"), 1u);
}

TEST_F(WorkerTest, SavesTheStoreAndTheSelectedIndex) {
  ConfigRecord second = current();
  second.set_name(u"second");
  store.configurations.push_back(second);
  store.global.view().set(glob::selected_configuration, 1);
  write();
  std::ifstream in(dir / "Data" / "Data.bin", std::ios::binary);
  char b[8] = {};
  in.read(b, 8);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(std::filesystem::file_size(dir / "Data" / "profile.bin"), 2 * cfg::kSize);
  EXPECT_EQ(worker->last_applied().name(), u"second");
}

TEST_F(WorkerTest, MacroStreamsGoOutEveryTimeAndTheirBlockNumbersLandInTheLiveConfiguration) {
  give_macro(0, 8, 2);
  give_macro(3, 9, 200);  // four blocks: 12..15
  give_macro(4, 10, 0);
  const auto p = packets(write());
  EXPECT_EQ(current().profile(0).button(8).get(btn::device_block), 11);
  EXPECT_EQ(current().profile(3).button(9).get(btn::device_block), 12);
  EXPECT_EQ(current().profile(4).button(10).get(btn::device_block), 16);
  for (int n : {11, 12, 13, 14, 15, 16}) EXPECT_EQ(count(p, "0f/" + std::to_string(n)), 1u) << n;
  // Macro blocks come after the settings blocks and before the button blocks.
  const auto first_macro = std::find(p.begin(), p.end(), "0f/11");
  EXPECT_LT(std::find(p.begin(), p.end(), "0c/5"), first_macro);
  EXPECT_GT(std::find(p.begin(), p.end(), "0d/1"), first_macro);
  // Unchanged: still every macro, no button block.
  const auto again = packets(write());
  EXPECT_EQ(count(again, "0f/16"), 1u);
  EXPECT_EQ(count(again, "0d/4"), 0u);
}

// A configuration deleted before the one being written, while the write ran: the block numbers
// still land in the configuration that was written, found by its name.
TEST_F(WorkerTest, BlockNumbersFindTheirConfigurationAfterTheListChanged) {
  ConfigRecord first = current();
  first.set_name(u"first");
  store.configurations.insert(store.configurations.begin(), first);
  store.global.view().set(glob::selected_configuration, 1);
  give_macro(1, 2, 2);
  store.configurations[1].profile(0).set(prof::double_click_speed, 9);  // the write applies it...
  // ...and the UI thread deletes the first configuration meanwhile.
  struct DeleteWhileWriting : PointerSettings {
    std::function<void()> act;
    void set_double_click_time(int) override { act(); }
    void set_mouse_acceleration(const std::array<int, 3>&) override {}
    void set_mouse_speed(int) override {}
    void set_wheel_scroll_lines(int) override {}
  } ui_thread;
  ui_thread.act = [&] {
    std::lock_guard lock(mutex);
    store.configurations.erase(store.configurations.begin());
  };
  WriteWorker w(store, mutex, description, link, ui_thread);
  w.set_last_applied(store.configurations[0], true);
  w.full_write();
  ASSERT_EQ(store.configurations.size(), 1u);
  EXPECT_EQ(store.configurations[0].profile(1).button(2).get(btn::device_block), 11);

  // A macro button given another function while the write ran keeps its record as it is.
  store.configurations[0].profile(0).set(prof::double_click_speed, 3);
  ui_thread.act = [&] {
    std::lock_guard lock(mutex);
    store.configurations[0].profile(1).button(2).set(btn::function_code, 33);
    store.configurations[0].profile(1).button(2).set(btn::device_block, 0);
  };
  w.full_write();
  EXPECT_EQ(store.configurations[0].profile(1).button(2).get(btn::device_block), 0);
}

TEST_F(WorkerTest, TheMacroThatWouldStartAboveFiftyIsNotSent) {
  std::size_t n = 0;
  for (std::size_t p = 0; p < 5 && n < 41; ++p)
    for (std::size_t b = 0; b < 16 && n < 41; ++b, ++n) give_macro(p, b, 1);
  const auto p = packets(write());
  EXPECT_EQ(count(p, "0f/50"), 1u);
  EXPECT_EQ(count(p, "0f/51"), 0u);
  EXPECT_EQ(current().profile(2).button(8).get(btn::device_block), 51);  // the 41st
  EXPECT_EQ(last_report.macro_buttons_skipped, 1u);
  EXPECT_EQ(last_report.macro_buttons_sent, 40u);
}

// Adding a macro button early shifts the block numbers of every later macro: their profiles'
// button blocks must go out again although their buttons did not change.
TEST_F(WorkerTest, ShiftedMacroNumbersResendTheLaterButtonBlocks) {
  give_macro(2, 5, 2);
  give_macro(4, 5, 2);
  write();
  EXPECT_EQ(current().profile(2).button(5).get(btn::device_block), 11);
  give_macro(0, 1, 2);  // a new macro in profile 1
  const auto p = packets(write());
  EXPECT_EQ(current().profile(2).button(5).get(btn::device_block), 12);
  EXPECT_EQ(current().profile(4).button(5).get(btn::device_block), 13);
  EXPECT_EQ(count(p, "0d/1"), 1u);  // changed
  EXPECT_EQ(count(p, "0d/2"), 0u);  // nothing there moved
  EXPECT_EQ(count(p, "0d/3"), 1u);  // its macro moved from 11 to 12
  EXPECT_EQ(count(p, "0d/4"), 0u);
  EXPECT_EQ(count(p, "0d/5"), 1u);
}

// A gun in a profile nobody touched keeps its slot, and its stream and colour triple still go out.
TEST_F(WorkerTest, GunsKeepTheirSlotsStreamsAndTriplesInUnchangedProfiles) {
  auto gun = current().profile(3).button(7);
  gun.set(btn::function_code, fn::kGun);
  gun.set(btn::gun_option, 0x00332211u);
  gun.set(btn::item_count, 2);
  write();
  current().profile(0).set(prof::dpi_value, 1, 33);  // an edit elsewhere
  const auto trace = write();
  const auto p = packets(trace);
  EXPECT_EQ(count(p, "0d/4"), 0u);
  EXPECT_EQ(count(p, "0f/5"), 1u);
  EXPECT_EQ(count(p, "0f/6"), 1u);
  // The global block's triple of slot 0 is the gun's colour.
  const auto global = std::find(trace.begin(), trace.end(), "set 0c 00 80 00 00 00 00 73");
  ASSERT_NE(global, trace.end());
  const std::string first_chunk = *(global + 2);
  EXPECT_EQ(first_chunk.substr(6 + 51 * 3, 8), "11 22 33");

  // A gun added before it takes slot 0; the old one moves to slot 1 and its profile is re-sent.
  auto earlier = current().profile(1).button(7);
  earlier.set(btn::function_code, fn::kGun);
  earlier.set(btn::item_count, 1);
  const auto p2 = packets(write());
  EXPECT_EQ(count(p2, "0d/2"), 1u);
  EXPECT_EQ(count(p2, "0d/4"), 1u);
  EXPECT_EQ(count(p2, "0f/7"), 1u);
}

TEST_F(WorkerTest, PointerSettingsThatChangedAreApplied) {
  write();
  EXPECT_TRUE(pointer.calls.empty());
  auto p = current().active_profile();
  p.set(prof::double_click_speed, 10);
  p.set(prof::enhance_pointer, 1);
  p.set(prof::scroll_one_page, 1);
  write();
  EXPECT_EQ(pointer.calls,
            (std::vector<std::string>{"double_click 200", "acceleration 1 6 10", "speed 10", "scroll_lines -1"}));
  pointer.calls.clear();
  p.set(prof::pointer_speed, 3);
  p.set(prof::scroll_one_page, 0);
  p.set(prof::scroll_lines, 7);
  write();
  EXPECT_EQ(pointer.calls, (std::vector<std::string>{"acceleration 1 6 10", "speed 4", "scroll_lines 7"}));
  EXPECT_EQ(pointer_speed_map(0), 10);
  EXPECT_EQ(pointer_speed_map(12), 10);
  EXPECT_EQ(pointer_speed_map(11), 20);
}

TEST_F(WorkerTest, TheThreadHandlesWriteRequestsAndIgnoresOtherMessages) {
  std::promise<WriteReport> done;
  worker->set_on_write_finished([&](const WriteReport& r) { done.set_value(r); });
  worker->start();
  worker->post(1000);
  worker->post(kMsgWriteRequest, 1);
  worker->post_write_request();
  const WriteReport r = done.get_future().get();
  worker->stop();
  EXPECT_TRUE(r.saved);
  EXPECT_EQ(count(packets(transport.take()), "02/1"), 2u);  // exactly one write
}

// The UI edits the configuration under the lock while the worker writes: run under
// ThreadSanitizer this must stay silent, and every write must see a whole edit.
TEST_F(WorkerTest, EditsDuringWritesDoNotRace) {
  std::atomic<int> finished{0};
  worker->set_on_write_finished([&](const WriteReport&) { ++finished; });
  worker->start();
  for (int i = 0; i < 20; ++i) {
    {
      std::lock_guard lock(mutex);
      current().profile(i % 5).set(prof::dpi_value, 0, 10 + i);
      current().profile(i % 5).set(prof::dpi_value_y, 0, 10 + i);
    }
    if (i % 4 == 0) worker->invalidate_last_applied();
    worker->post_write_request();
  }
  worker->stop();
  EXPECT_EQ(finished.load(), 20);
  const auto last = worker->last_applied();
  EXPECT_EQ(last.profile(4).get(prof::dpi_value, 0), last.profile(4).get(prof::dpi_value_y, 0));
}

// The mouse goes away at packet k of a write, for every k: the write stops there and says where,
// the mouse counts as not holding what was written, the store is still saved, and the next write
// sends every block again.
TEST_F(WorkerTest, AWriteThatFailsAtAnyPacketStopsSaysWhereAndIsSentWholeNextTime) {
  give_macro(1, 3, 4);
  auto gun = current().profile(2).button(6);
  gun.set(btn::function_code, fn::kGun);
  gun.set(btn::item_count, 2);
  const auto full = write();
  ASSERT_TRUE(last_report.written);
  std::vector<std::string> sent;  // the packets of a full write, in order
  for (const auto& l : full)
    if (l.rfind("set ", 0) == 0 || l.rfind("write ", 0) == 0) sent.push_back(l);
  ASSERT_GT(sent.size(), 50u);

  // Where some packets stop a write.
  const std::map<long, std::string> named = {
      {0, "CMD_SYNC: the report was not sent (unplugged)"},
      {1, "the active profile"},
      {2, "the report rate of profile 1"},
      {3, "the DPI level of profile 1"},
      {4, "the settings block of profile 1: the announcement was not sent"},
      {5, "the settings block of profile 1: the first chunk"},
      {6, "the settings block of profile 1: the second chunk"},
      {27, "macro block 11: the announcement"},
      {30, "the button block of profile 1"},
      {45, "gun block 5"},
      {static_cast<long>(sent.size()) - 2, "the closing CMD_SYNC"},
      {static_cast<long>(sent.size()) - 1, "the closing active profile"},
  };
  // Every k of a full write, and (last) a write of one edit while the mouse was believed to hold
  // the rest: its copy must not stay valid either.
  for (long k = 0; k <= static_cast<long>(sent.size()); ++k) {
    const bool partial = k == static_cast<long>(sent.size());
    SCOPED_TRACE(partial ? std::string("one edit, its first chunk")
                         : "packet " + std::to_string(k) + ": " + sent[static_cast<std::size_t>(k)]);
    worker->set_last_applied(current(), partial);
    current().profile(1).set(prof::dpi_value, 2, 40 + static_cast<int>(k % 7));
    transport.packets = 0;
    transport.fail_at = partial ? 3 : k;  // sync, active profile, announcement, first chunk
    std::filesystem::remove(dir / "Data" / "profile.bin");
    const auto trace = write();
    EXPECT_FALSE(last_report.written);
    ASSERT_FALSE(last_report.failure.empty());
    if (auto it = named.find(k); it != named.end() && !partial) {
      EXPECT_NE(last_report.failure.find(it->second), std::string::npos) << last_report.failure;
    }
    if (partial) {
      EXPECT_EQ(last_report.failure, "the settings block of profile 2: the first chunk was not sent (unplugged)");
    }
    EXPECT_EQ(transport.packets, transport.fail_at + 1);  // nothing after the refused packet
    EXPECT_FALSE(worker->last_applied_valid());
    EXPECT_TRUE(last_report.saved);
    EXPECT_TRUE(std::filesystem::exists(dir / "Data" / "profile.bin"));

    transport.fail_at = -1;
    const auto again = write();
    EXPECT_TRUE(last_report.written);
    EXPECT_EQ(packets(again), packets(full));  // every block of every profile
    EXPECT_TRUE(worker->last_applied_valid());
  }
}

// Arrival and removal run on the worker's thread, after any write under way; the state follows
// what opening the device gave.
TEST_F(WorkerTest, ArrivalOpensOnceAndTheStateFollowsTheOpen) {
  worker->start();
  worker->set_connection(ConnectionState::removed);
  worker->set_last_applied(current(), true);
  transport.present = false;
  worker->post(kMsgConnectionEvent, 1);
  worker->wait_idle();
  EXPECT_EQ(worker->connection(), ConnectionState::removed);
  EXPECT_TRUE(worker->last_applied_valid());
  EXPECT_EQ(transport.take(), (std::vector<std::string>{"sleep 500", "open_feature", "open_report"}));

  transport.present = true;
  worker->post(kMsgConnectionEvent, 1);
  worker->post(kMsgConnectionEvent, 1);
  worker->wait_idle();
  EXPECT_EQ(worker->connection(), ConnectionState::connected);
  EXPECT_FALSE(worker->last_applied_valid());
  EXPECT_EQ(transport.take(), (std::vector<std::string>{"sleep 500", "open_feature", "open_report",
                                                        "set 01 88 00 00 00 00 00 76", "sleep 20"}));
  worker->post(kMsgConnectionEvent, 0);
  worker->wait_idle();
  EXPECT_EQ(worker->connection(), ConnectionState::removed);
  EXPECT_EQ(transport.take(), (std::vector<std::string>{"close_feature", "close_report"}));
  worker->stop();
}

// Saves the UI asks for run on the worker's thread from a copy; a failure is reported, the data
// stays in memory, and the next save writes it.
TEST_F(WorkerTest, RequestedSavesReportFailuresAndTryAgain) {
  std::vector<SaveReport> reports;
  std::mutex reports_mutex;
  worker->set_on_save_finished([&](const SaveReport& r) {
    std::lock_guard lock(reports_mutex);
    reports.push_back(r);
  });
  worker->start();
  current().set_name(u"renamed");
  std::filesystem::remove(dir / "Data" / "profile.bin");
  std::filesystem::create_directories(dir / "Data" / "profile.bin" / "in the way");
  worker->post_save(kSaveConfigurations);
  worker->wait_idle();
  std::filesystem::remove_all(dir / "Data" / "profile.bin");
  worker->post_save(kSaveConfigurations | kSaveGlobal);
  worker->wait_idle();
  worker->stop();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_FALSE(reports[0].saved);
  EXPECT_FALSE(reports[0].refused);
  EXPECT_NE(reports[0].error.find("profile.bin"), std::string::npos) << reports[0].error;
  EXPECT_TRUE(reports[1].saved);
  EXPECT_EQ(current().name(), u"renamed");
  ConfigStore reloaded(dir / "Data");
  ASSERT_TRUE(reloaded.load(3389, u"Profile ", u"Onboard ", nullptr));
  EXPECT_EQ(reloaded.configurations[0].name(), u"renamed");
}

// A save over a file another program saved meanwhile is refused and says which file; requests
// that waited together are answered by one save that counts them.
TEST_F(WorkerTest, ASaveOverAnotherProgramsChangeIsRefusedAndSaysSo) {
  std::vector<SaveReport> reports;
  std::vector<bool> checks;
  std::mutex reports_mutex;
  worker->set_on_save_finished([&](const SaveReport& r) {
    std::lock_guard lock(reports_mutex);
    reports.push_back(r);
  });
  worker->set_on_store_checked([&](bool changed) {
    std::lock_guard lock(reports_mutex);
    checks.push_back(changed);
  });
  ConfigStore other(dir / "Data");
  ASSERT_TRUE(other.load(3389, u"Profile ", u"Onboard ", nullptr));
  other.configurations[0].set_name(u"theirs");
  ASSERT_TRUE(other.save_configurations());
  current().set_name(u"mine");
  // Queued before the thread runs: the three are one save.
  worker->post(kMsgCheckStore);
  worker->post_save(kSaveConfigurations);
  worker->post_save(kSaveGlobal);
  worker->post_save(kSaveConfigurations);
  worker->start();
  worker->wait_idle();
  worker->stop();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].requests, 3u);
  EXPECT_FALSE(reports[0].saved);
  EXPECT_EQ(reports[0].changed_on_disk, kSaveConfigurations);
  EXPECT_NE(reports[0].error.find("changed by another program"), std::string::npos) << reports[0].error;
  EXPECT_EQ(checks, std::vector<bool>{true});
  ConfigStore on_disk(dir / "Data");
  ASSERT_TRUE(on_disk.load(3389, u"Profile ", u"Onboard ", nullptr));
  EXPECT_EQ(on_disk.configurations[0].name(), u"theirs");
}

// What the Apply button shows: whether a write would send anything, names aside.
TEST(DiffersFromMouse, NamesDoNotCountValuesDo) {
  ConfigRecord last;
  initialise_configuration(last, 3389, u"Onboard ");
  struct Case {
    const char* what;
    std::function<void(ConfigRecord&)> change;
    bool valid;
    bool differs;
  };
  const Case cases[] = {
      {"nothing", [](ConfigRecord&) {}, true, false},
      {"nothing, copy not valid", [](ConfigRecord&) {}, false, true},
      {"configuration name", [](ConfigRecord& c) { c.set_name(u"other"); }, true, false},
      {"profile name", [](ConfigRecord& c) { c.profile(4).set(prof::profile_name, u"x"); }, true, false},
      {"active profile", [](ConfigRecord& c) { c.view().set(cfg::active_profile, 3); }, true, true},
      {"a DPI step", [](ConfigRecord& c) { c.profile(4).set(prof::dpi_value, 7, 99); }, true, true},
      {"a button", [](ConfigRecord& c) { c.profile(0).button(15).set(btn::function_code, 99); }, true, true},
      {"fixed colour", [](ConfigRecord& c) { c.view().set(cfg::fixed_color_blue, 1); }, true, true},
  };
  for (const auto& c : cases) {
    ConfigRecord current = last;
    c.change(current);
    EXPECT_EQ(differs_from_mouse(current, last, c.valid), c.differs) << c.what;
  }
}

}  // namespace
}  // namespace tarn
