/*
 * Checks a VirtualMouse built from a fixed DeviceDescription. The tests feed it feature reports,
 * 64-byte chunks, reads and onboard button presses, then compare its memory() snapshot and
 * counters() with what each input should have done. Other tests cover plugging and session
 * handles, listeners that call back into the mouse, saving the memory to a JSON file and loading
 * it again, and InProcessTransport, which passes packets to the mouse only after a matching device
 * has been opened. Every case builds a new mouse, so all counters start at zero.
 */
#include "emulator/virtual_mouse.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "emulator/in_process_transport.hpp"
#include "support/temp_dir.hpp"

namespace tarn::emu {
namespace {

using Report = std::array<std::uint8_t, kReportSize>;
using Chunk = std::array<std::uint8_t, kChunkSize>;

// The version 1.4 comes back in bytes 1 and 2 of the version reply. The button test overrides byte
// 70 to bound the DPI cycle.
DeviceDescription description() {
  DeviceDescription d;
  d.sensor = 3389;
  d.ver_h = 1;
  d.ver_l = 4;
  d.profile_template.fill(0x11);
  d.profile_template[70] = 8;  // DPI level count
  d.global_template.fill(0x22);
  for (std::size_t i = 0; i < d.button_template.size(); ++i) d.button_template[i] = {0x01, 0x00, 0xF0, 0x00, 0x01};
  return d;
}

// A report as written by hand, checksum included.
Report raw(std::initializer_list<std::uint8_t> bytes) {
  Report r{};
  std::size_t i = 0;
  for (auto b : bytes) r[i++] = b;
  return r;
}

Chunk chunk(std::uint8_t fill) {
  Chunk c;
  c.fill(fill);
  return c;
}

// A fault that was never seen has no map entry and reads as 0, so a test can expect zero without
// at() throwing.
std::uint64_t rejected(const Counters& c, const char* fault) {
  const auto it = c.rejected.find(fault);
  return it == c.rejected.end() ? 0 : it->second;
}

// In every case here, byte 7 is 0xFF minus the sum of bytes 0 to 6. For example, 0xFF - (0x0C +
// 0x01 + 0x80) = 0xFF - 0x8D = 0x72.
TEST(ReportChecksum, WorkedExamples) {
  struct Case {
    Report report;
  } cases[] = {
      {raw({0x01, 0x88, 0, 0, 0, 0, 0, 0x76})}, {raw({0x80, 0, 0, 0, 0, 0, 0, 0x7F})},
      {raw({0x0C, 0x01, 0x80, 0, 0, 0, 0, 0x72})}, {raw({0x0D, 0x05, 0x80, 0, 0, 0, 0, 0x6D})},
      {raw({0x04, 0x01, 0x02, 0, 0, 0, 0, 0xF8})}, {raw({0x03, 0x01, 0x02, 0, 0, 0, 0, 0xF9})},
  };
  // Each case is checked twice: once against the checksum helper, and once by a new mouse
  // accepting it. The cases therefore also serve as well-formed examples of commands 0x01, 0x80,
  // 0x0C, 0x0D, 0x04 and 0x03.
  for (const auto& c : cases) {
    EXPECT_EQ(report_checksum(c.report), c.report[7]);
    VirtualMouse mouse(description());
    EXPECT_EQ(mouse.set_feature(c.report), Fault::none);
  }
}

// Every malformed report is refused, counted under its fault and leaves the memory alone.
TEST(VirtualMouse, RefusesAndCountsMalformedReports) {
  // bytes is a vector so that a case can be shorter than a report. Every case except the first
  // carries a correct checksum, so each refusal comes from the fault it names.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Fault fault;
  } cases[] = {
      {"bad checksum", {0x01, 0x88, 0, 0, 0, 0, 0, 0x77}, Fault::bad_checksum},
      {"short report", {0x01, 0x88, 0, 0, 0, 0, 0x76}, Fault::bad_length},
      {"unknown command", {0x05, 0x01, 0, 0, 0, 0, 0, 0xF9}, Fault::unknown_command},
      {"sync argument", {0x01, 0x87, 0, 0, 0, 0, 0, 0x77}, Fault::bad_argument},
      {"stray byte after sync", {0x01, 0x88, 0, 0, 0, 0, 1, 0x75}, Fault::bad_argument},
      {"profile 0", {0x02, 0x00, 0, 0, 0, 0, 0, 0xFD}, Fault::bad_argument},
      {"profile 6", {0x02, 0x06, 0, 0, 0, 0, 0, 0xF7}, Fault::bad_argument},
      {"rate for profile 6", {0x03, 0x06, 0x02, 0, 0, 0, 0, 0xF4}, Fault::bad_argument},
      {"rate code 3", {0x03, 0x01, 0x03, 0, 0, 0, 0, 0xF8}, Fault::bad_argument},
      {"DPI level 0", {0x04, 0x01, 0x00, 0, 0, 0, 0, 0xFA}, Fault::bad_argument},
      {"DPI level 9", {0x04, 0x01, 0x09, 0, 0, 0, 0, 0xF1}, Fault::bad_argument},
      {"settings block 6", {0x0C, 0x06, 0x80, 0, 0, 0, 0, 0x6D}, Fault::bad_argument},
      {"block length 0x40", {0x0C, 0x01, 0x40, 0, 0, 0, 0, 0xB2}, Fault::bad_argument},
      {"button block 0", {0x0D, 0x00, 0x80, 0, 0, 0, 0, 0x72}, Fault::bad_argument},
      {"data block 4", {0x0F, 0x04, 0x80, 0, 0, 0, 0, 0x6C}, Fault::bad_argument},
      {"version with an argument", {0x80, 0x01, 0, 0, 0, 0, 0, 0x7E}, Fault::bad_argument},
  };
  // For a refused report, the test expects one count under the fault's name and one in the
  // malformed total. The reports counter stays at 0, because only accepted reports are counted
  // there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualMouse mouse(description());
    const OnboardMemory before = mouse.memory();
    EXPECT_EQ(mouse.set_feature(c.bytes), c.fault);
    const Counters counters = mouse.counters();
    EXPECT_EQ(rejected(counters, fault_name(c.fault)), 1u);
    EXPECT_EQ(counters.malformed(), 1u);
    EXPECT_EQ(counters.reports, 0u);
    EXPECT_EQ(mouse.memory(), before);
    // A refused announcement announces nothing: its chunks are strays.
    EXPECT_EQ(mouse.write(chunk(0)), Fault::chunk_without_announcement);
  }
}

// Profile 4 is made active. Profile 2 gets rate code 8, stored at rate_code[1], since the array is
// indexed by profile - 1. Profile 5 gets DPI level 7, stored at dpi_level[4]. by_command is keyed
// by byte 0 of each report.
TEST(VirtualMouse, SingleSettingReportsChangeTheMemory) {
  VirtualMouse mouse(description());
  EXPECT_EQ(mouse.set_feature(make_report({0x02, 0x04})), Fault::none);
  EXPECT_EQ(mouse.set_feature(make_report({0x03, 0x02, 0x08})), Fault::none);
  EXPECT_EQ(mouse.set_feature(make_report({0x04, 0x05, 0x07})), Fault::none);
  EXPECT_EQ(mouse.set_feature(make_report({0x01, 0x88})), Fault::none);
  const OnboardMemory m = mouse.memory();
  EXPECT_EQ(m.active_profile, 4);
  EXPECT_EQ(m.rate_code[1], 8);
  EXPECT_EQ(m.dpi_level[4], 7);
  const Counters c = mouse.counters();
  EXPECT_EQ(c.reports, 4u);
  EXPECT_EQ(c.syncs(), 1u);
  EXPECT_EQ(c.by_command.at(0x03), 1u);
  EXPECT_EQ(c.malformed(), 0u);
}

// Byte 1 of an announcement chooses the block. For 0x0C, index 0 is the global block and 1 to 5
// are settings[index - 1]. For 0x0D, index 1 upward is buttons[index - 1]. For 0x0F, the data
// block number can go up to 255. Byte 2 is 0x80 (128 bytes): the first chunk fills bytes 0 to 63
// and the second fills 64 to 127.
TEST(VirtualMouse, StoresEachAnnouncedBlockFromItsTwoChunks) {
  struct Case {
    Report announcement;
    int data_block;  // 0: not a data block
  } cases[] = {
      {make_report({0x0C, 0x00, 0x80}), 0}, {make_report({0x0C, 0x03, 0x80}), 0},
      {make_report({0x0D, 0x05, 0x80}), 0}, {make_report({0x0F, 0x05, 0x80}), 5},
      {make_report({0x0F, 0xFF, 0x80}), 255},
  };
  for (const auto& c : cases) {
    VirtualMouse mouse(description());
    ASSERT_EQ(mouse.set_feature(c.announcement), Fault::none);
    ASSERT_EQ(mouse.write(chunk(0xA1)), Fault::none);
    ASSERT_EQ(mouse.write(chunk(0xB2)), Fault::none);
    const OnboardMemory m = mouse.memory();
    const Counters counters = mouse.counters();
    const Block* stored = nullptr;
    const int index = c.announcement[1];
    if (c.announcement[0] == 0x0C) {
      stored = index == 0 ? &m.global : &m.settings[static_cast<std::size_t>(index - 1)];
      // profile_blocks is indexed by the announcement index itself, with 0 for the global block.
      // button_blocks is indexed by index - 1.
      EXPECT_EQ(counters.profile_blocks[static_cast<std::size_t>(index)], 1u);
    } else if (c.announcement[0] == 0x0D) {
      stored = &m.buttons[static_cast<std::size_t>(index - 1)];
      EXPECT_EQ(counters.button_blocks[static_cast<std::size_t>(index - 1)], 1u);
    } else {
      ASSERT_EQ(m.data.count(c.data_block), 1u);
      stored = &m.data.at(c.data_block);
      EXPECT_EQ(counters.data_blocks.at(c.data_block), 1u);
    }
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ((*stored)[0], 0xA1);
    EXPECT_EQ((*stored)[63], 0xA1);
    EXPECT_EQ((*stored)[64], 0xB2);
    EXPECT_EQ((*stored)[127], 0xB2);
    EXPECT_EQ(counters.chunks, 2u);
    EXPECT_EQ(counters.malformed(), 0u);
  }
}

// Sequences that break the rule "an announcement is followed by exactly its two chunks".
TEST(VirtualMouse, CountsBrokenBlockSequences) {
  // The return values are ignored, and each sequence is judged only by its counters.
  enum Kind { kSet, kWrite, kGet };
  struct Step {
    Kind kind;
    Report report{};
  };
  // Worked cases. A third chunk arrives after the block is already stored, so it counts as a
  // stray, not an interruption. A second announcement interrupts the first but is itself well
  // formed, so the two chunks that follow store it. A read between the chunks interrupts, which
  // makes the last chunk a stray.
  const Report settings1 = make_report({0x0C, 0x01, 0x80});
  const Report sync = make_report({0x01, 0x88});
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::uint64_t interrupted;
    std::uint64_t strays;
    std::uint64_t settings1_stored;
  } cases[] = {
      {"chunk without announcement", {{kWrite}}, 0, 1, 0},
      {"announcement followed by a report", {{kSet, settings1}, {kSet, sync}, {kWrite}, {kWrite}}, 1, 2, 0},
      {"one chunk, then a report", {{kSet, settings1}, {kWrite}, {kSet, sync}, {kWrite}}, 1, 1, 0},
      {"a third chunk", {{kSet, settings1}, {kWrite}, {kWrite}, {kWrite}}, 0, 1, 1},
      {"a read between the chunks", {{kSet, settings1}, {kWrite}, {kGet}, {kWrite}}, 1, 1, 0},
      {"two announcements in a row", {{kSet, settings1}, {kSet, settings1}, {kWrite}, {kWrite}}, 1, 0, 1},
      {"well formed", {{kSet, sync}, {kSet, settings1}, {kWrite}, {kWrite}, {kSet, sync}}, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualMouse mouse(description());
    for (const Step& s : c.steps) {
      if (s.kind == kSet) mouse.set_feature(s.report);
      if (s.kind == kWrite) mouse.write(chunk(0x33));
      if (s.kind == kGet) {
        Report buffer = raw({0x80});
        mouse.get_feature(buffer);
      }
    }
    const Counters counters = mouse.counters();
    EXPECT_EQ(counters.announcement_interrupted, c.interrupted);
    EXPECT_EQ(rejected(counters, "chunk_without_announcement"), c.strays);
    EXPECT_EQ(counters.profile_blocks[1], c.settings1_stored);
    // The first byte of settings block 1 is 0x33 exactly when the chunks were stored.
    EXPECT_EQ(mouse.memory().settings[0][0] == 0x33, c.settings1_stored == 1);
  }
}

// A 63-byte chunk is refused as bad_length, and the refusal also drops the pending announcement.
// The full chunk that follows is then a stray, and data block 11 (0x0B) is never created.
TEST(VirtualMouse, RefusesChunksOfTheWrongLength) {
  VirtualMouse mouse(description());
  ASSERT_EQ(mouse.set_feature(make_report({0x0F, 0x0B, 0x80})), Fault::none);
  const std::vector<std::uint8_t> short_chunk(63, 0x44);
  EXPECT_EQ(mouse.write(short_chunk), Fault::bad_length);
  EXPECT_EQ(mouse.write(chunk(0x44)), Fault::chunk_without_announcement);
  EXPECT_EQ(mouse.memory().data.count(11), 0u);
}

// A read before any query is refused and leaves the buffer untouched. After the 0x80 query, the
// reply holds ver_h and ver_l in bytes 1 and 2 with a valid checksum. A read whose byte 0 is not
// 0x80 is unknown_command, and gets counts only the one answered read.
TEST(VirtualMouse, AnswersTheVersionQueryOnTheNextRead) {
  VirtualMouse mouse(description());
  Report buffer = raw({0x80});
  EXPECT_EQ(mouse.get_feature(buffer), Fault::unrequested_get);
  EXPECT_EQ(buffer, raw({0x80}));

  ASSERT_EQ(mouse.set_feature(raw({0x80, 0, 0, 0, 0, 0, 0, 0x7F})), Fault::none);
  buffer = raw({0x80});
  EXPECT_EQ(mouse.get_feature(buffer), Fault::none);
  EXPECT_EQ(buffer[1], 1);
  EXPECT_EQ(buffer[2], 4);
  EXPECT_EQ(buffer[7], report_checksum(buffer));

  buffer = raw({0x80});
  EXPECT_EQ(mouse.get_feature(buffer), Fault::unrequested_get);  // one answer per query
  buffer = raw({0x01});
  EXPECT_EQ(mouse.get_feature(buffer), Fault::unknown_command);
  EXPECT_EQ(mouse.counters().gets, 1u);
}

// The listener captures this, so the Recorder must stay in place while the listener is registered.
struct Recorder {
  std::vector<DeviceMessage> messages;
  VirtualMouse::Listener listener() {
    return [this](const DeviceMessage& m) { messages.push_back(m); };
  }
};

// Returns 0 when no message has arrived yet.
std::uint32_t last_value(const Recorder& r) { return r.messages.empty() ? 0 : r.messages.back().lparam; }

// Worked cases. Profile 4 goes to 5, then wraps to 1. DPI level 3 with a count of 4 goes to 4 and
// then 1. Level 8 with a count of 3 restarts at 1. DPI uses the active profile's level: profile 2
// at level 1 with a count of 2 gives 2, then 1. The rate code steps 8 → 4 → 2 → 1 → 8. wparam
// tells the button kind apart: 0x0800 for profile, 0x0700 for DPI and 0x0500 for rate.
TEST(VirtualMouse, OnboardButtonsCycleAndReportTheirValues) {
  struct Case {
    const char* what;
    std::vector<Report> setup;
    std::uint8_t level_count;
    OnboardButton button;
    std::vector<std::uint32_t> values;  // after each press
    std::uint32_t wparam;
  } cases[] = {
      {"profile wraps 5 -> 1", {make_report({0x02, 0x04})}, 8, OnboardButton::profile, {5, 1, 2}, 0x0800},
      {"DPI wraps at the level count", {make_report({0x04, 0x01, 0x03})}, 4, OnboardButton::dpi, {4, 1, 2}, 0x0700},
      {"DPI level beyond the count restarts", {make_report({0x04, 0x01, 0x08})}, 3, OnboardButton::dpi, {1, 2, 3, 1},
       0x0700},
      {"DPI follows the active profile", {make_report({0x02, 0x02}), make_report({0x04, 0x02, 0x01})}, 2,
       OnboardButton::dpi, {2, 1}, 0x0700},
      {"rate cycles 8 4 2 1", {make_report({0x03, 0x01, 0x08})}, 8, OnboardButton::rate, {4, 2, 1, 8, 4}, 0x0500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Byte 70 of the profile template holds the level count, so it is set before the mouse is
    // built.
    DeviceDescription d = description();
    d.profile_template[70] = c.level_count;
    VirtualMouse mouse(d);
    for (const auto& r : c.setup) ASSERT_EQ(mouse.set_feature(r), Fault::none);
    Recorder rec;
    mouse.add_listener(rec.listener());
    for (std::uint32_t expected : c.values) {
      ASSERT_TRUE(mouse.press(c.button));
      ASSERT_FALSE(rec.messages.empty());
      EXPECT_EQ(rec.messages.back().message, kMsgDeviceEvent);
      EXPECT_EQ(rec.messages.back().wparam, c.wparam);
      EXPECT_EQ(last_value(rec), expected);
    }
    // Each press sends exactly one message.
    EXPECT_EQ(rec.messages.size(), c.values.size());
  }
}

// Plugging a plugged mouse and unplugging an unplugged one send nothing, so only one removal
// (wparam 0) and one arrival (wparam 1) arrive. While unplugged, a press returns false. A refused
// report is counted in while_unplugged, not as malformed.
TEST(VirtualMouse, PluggingReportsArrivalAndRemovalOnce) {
  VirtualMouse mouse(description());
  Recorder rec;
  mouse.add_listener(rec.listener());
  mouse.plug();  // already in
  mouse.unplug();
  mouse.unplug();
  EXPECT_FALSE(mouse.press(OnboardButton::dpi));
  EXPECT_EQ(mouse.set_feature(make_report({0x01, 0x88})), Fault::unplugged);
  mouse.plug();
  ASSERT_EQ(rec.messages.size(), 2u);
  EXPECT_EQ(rec.messages[0].message, kMsgConnectionEvent);
  EXPECT_EQ(rec.messages[0].wparam, 0u);
  EXPECT_EQ(rec.messages[1].message, kMsgConnectionEvent);
  EXPECT_EQ(rec.messages[1].wparam, 1u);
  EXPECT_EQ(mouse.counters().while_unplugged, 1u);
  EXPECT_EQ(mouse.counters().malformed(), 0u);
}

// open_session returns a nonzero handle, or 0 while unplugged. A handle from before the replug is
// refused as not_open. A new session starts with nothing announced, and the dropped block does not
// count as interrupted.
TEST(VirtualMouse, AHandleFromBeforeAReplugIsStale) {
  VirtualMouse mouse(description());
  const std::uint64_t first = mouse.open_session();
  ASSERT_NE(first, 0u);
  ASSERT_EQ(mouse.set_feature(make_report({0x0C, 0x01, 0x80}), first), Fault::none);
  mouse.unplug();  // the half-sent block is lost, not held against the sender
  EXPECT_EQ(mouse.open_session(), 0u);
  mouse.plug();
  EXPECT_EQ(mouse.set_feature(make_report({0x01, 0x88}), first), Fault::not_open);
  EXPECT_EQ(mouse.write(chunk(0), mouse.open_session()), Fault::chunk_without_announcement);
  EXPECT_EQ(mouse.counters().announcement_interrupted, 0u);
}

// The listener removes itself before it presses again, so the nested press, which moves the
// profile from 2 to 3, reaches no listener. seen holds only the first value.
TEST(VirtualMouse, ListenersMayCallBackIntoTheMouse) {
  VirtualMouse mouse(description());
  int id = 0;
  std::vector<std::uint32_t> seen;
  id = mouse.add_listener([&](const DeviceMessage& m) {
    seen.push_back(m.lparam);
    mouse.remove_listener(id);
    mouse.press(OnboardButton::profile);  // would deadlock if messages were sent under the lock
  });
  ASSERT_TRUE(mouse.press(OnboardButton::profile));
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(mouse.memory().active_profile, 3);
}

// ---- persistence --------------------------------------------------------------------------------

void write_full_profile(VirtualMouse& mouse) {
  // Sets profile 3 as active, rate code 1 for profile 4 and DPI level 6 for profile 2. It then
  // stores settings block 2, button block 4, data block 12 and the global block. Each block's
  // first chunk is filled with its index and its second with index + 0x40, so the two halves
  // differ. Return values are not checked.
  mouse.set_feature(make_report({0x02, 0x03}));
  mouse.set_feature(make_report({0x03, 0x04, 0x01}));
  mouse.set_feature(make_report({0x04, 0x02, 0x06}));
  for (const Report& r : {make_report({0x0C, 0x02, 0x80}), make_report({0x0D, 0x04, 0x80}),
                          make_report({0x0F, 0x0C, 0x80}), make_report({0x0C, 0x00, 0x80})}) {
    mouse.set_feature(r);
    mouse.write(chunk(r[1]));
    mouse.write(chunk(static_cast<std::uint8_t>(r[1] + 0x40)));
  }
}

// The press after the writes makes sure the memory is dirty. A save clears the flag, and a loaded
// mouse starts clean and equal to the saved one, data block 12 included.
TEST(VirtualMouseMemory, SurvivesASaveAndALoad) {
  test::TempDir dir;
  VirtualMouse mouse(description());
  write_full_profile(mouse);
  mouse.press(OnboardButton::rate);
  ASSERT_TRUE(mouse.dirty());
  std::string error;
  ASSERT_TRUE(mouse.save(dir / "memory.json", &error)) << error;
  EXPECT_FALSE(mouse.dirty());

  VirtualMouse again(description());
  const LoadResult r = again.load(dir / "memory.json");
  EXPECT_EQ(r.status, LoadResult::Status::loaded) << r.message;
  EXPECT_EQ(again.memory(), mouse.memory());
  EXPECT_EQ(again.memory().data.count(12), 1u);
  EXPECT_FALSE(again.dirty());
}

// A missing file gives status missing, a message that mentions a fresh start, and the same memory
// factory_memory builds from the description.
TEST(VirtualMouseMemory, AMissingFileGivesAFreshMouse) {
  test::TempDir dir;
  VirtualMouse mouse(description());
  const LoadResult r = mouse.load(dir / "none.json");
  EXPECT_EQ(r.status, LoadResult::Status::missing);
  EXPECT_NE(r.message.find("fresh"), std::string::npos);
  EXPECT_EQ(mouse.memory(), factory_memory(description()));
}

// Each case starts from a valid save with one field edited. The mouse must report corrupt, fall
// back to factory memory, and move the file byte for byte to the name with ".corrupt" added.
TEST(VirtualMouseMemory, ACorruptFileIsKeptAsideAndGivesAFreshMouse) {
  test::TempDir dir;
  VirtualMouse good(description());
  write_full_profile(good);
  ASSERT_TRUE(good.save(dir / "good.json"));
  std::stringstream buffer;
  buffer << std::ifstream(dir / "good.json").rdbuf();
  const std::string valid = buffer.str();
  // The EXPECT_NE flags a pattern missing from the saved text, since otherwise the case would test
  // a valid file.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string s = valid;
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
  const struct {
    const char* what;
    std::string content;
  } cases[] = {
      {"not JSON", "{\"format\": \"tarn-virtual-mouse-memory\", "},
      {"another file", "{\"hello\": 1}"},
      {"binary junk", std::string("\x00\xff\x13\x37", 4)},
      {"active profile out of range", replace("\"active_profile\": 3", "\"active_profile\": 9")},
      {"short block", replace("\"global\": \"", "\"global\": \"00 ")},
      {"bad data block number", replace("\"12\":", "\"2\":")},
      {"bad rate code", replace("\"report_rate_code\": 1", "\"report_rate_code\": 3")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = dir / "memory.json";
    // Removes the previous case's .corrupt file, so the comparison below reads this case's file.
    std::filesystem::remove(file.string() + ".corrupt");
    std::ofstream(file, std::ios::binary) << c.content;
    VirtualMouse mouse(description());
    const LoadResult r = mouse.load(file);
    EXPECT_EQ(r.status, LoadResult::Status::corrupt);
    EXPECT_NE(r.message.find("fresh"), std::string::npos) << r.message;
    EXPECT_EQ(mouse.memory(), factory_memory(description()));
    // Nothing is lost: the unusable file is kept under another name.
    std::stringstream kept;
    kept << std::ifstream(file.string() + ".corrupt", std::ios::binary).rdbuf();
    EXPECT_EQ(kept.str(), c.content);
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

// ---- in-process transport -----------------------------------------------------------------------

TEST(InProcessTransport, CarriesPacketsOnlyThroughAnOpenDevice) {
  // Sending fails before any device is open, and opening fails while the vid/pid differ from the
  // mouse's description. A report that is delivered but refused still returns true and shows up in
  // last_fault. After unplugging, the transport stays closed until it is reopened. Only the two
  // accepted syncs are counted.
  VirtualMouse mouse(description());
  InProcessTransport t(mouse);
  const Report sync = make_report({0x01, 0x88});
  EXPECT_FALSE(t.set_feature(sync.data(), sync.size()));  // not opened yet

  t.set_vid_pid(0x1234, 0x5678);
  EXPECT_FALSE(t.open_report_device());  // looking for another mouse
  t.set_vid_pid(mouse.description().vid, mouse.description().pid);
  ASSERT_TRUE(t.open_report_device());
  EXPECT_TRUE(t.set_feature(sync.data(), sync.size()));
  const Report bad = raw({0x01, 0x88});
  EXPECT_TRUE(t.set_feature(bad.data(), bad.size()));  // delivered, though the mouse refuses it
  EXPECT_EQ(t.last_fault(), Fault::bad_checksum);

  mouse.unplug();
  EXPECT_FALSE(t.set_feature(sync.data(), sync.size()));
  mouse.plug();
  EXPECT_FALSE(t.set_feature(sync.data(), sync.size()));  // stale until reopened
  ASSERT_TRUE(t.open_report_device());
  EXPECT_TRUE(t.set_feature(sync.data(), sync.size()));
  EXPECT_EQ(mouse.counters().syncs(), 2u);
}

TEST(InProcessTransport, DeliversMessagesSynchronouslyAndRecordsPauses) {
  VirtualMouse mouse(description());
  // The monitor receives the mouse's messages during the call that causes them. Reopening on
  // arrival is what lets the set_feature after the replug succeed without an explicit open.
  InProcessTransport t(mouse);
  std::vector<DeviceMessage> seen;
  t.open_monitor([&](const DeviceMessage& m) {
    seen.push_back(m);
    if (m.message == kMsgConnectionEvent && m.wparam == 1) t.open_report_device();  // as the arrival handler does
  });
  mouse.press(OnboardButton::dpi);
  mouse.unplug();
  mouse.plug();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].wparam, 0x0700u);
  EXPECT_EQ(seen[0].lparam, 3u);
  EXPECT_EQ(seen[1].wparam, 0u);
  EXPECT_EQ(seen[2].wparam, 1u);
  const Report sync = make_report({0x01, 0x88});
  EXPECT_TRUE(t.set_feature(sync.data(), sync.size()));

  // pause only records its argument: pauses() keeps each value and paused_ms() sums them, 30 + 20
  // = 50.
  t.pause(30);
  t.pause(20);
  EXPECT_EQ(t.pauses(), (std::vector<int>{30, 20}));
  EXPECT_EQ(t.paused_ms(), 50);
  std::uint8_t input[8];
  EXPECT_EQ(t.read(input, sizeof input, 1000), 0);  // no input reports; returns at once without sleeping

  // Once the monitor is closed, a press adds nothing to seen.
  t.close_monitor();
  mouse.press(OnboardButton::dpi);
  EXPECT_EQ(seen.size(), 3u);
}

TEST(InProcessTransport, ReadsTheVersionReply) {
  // The feature device path carries the same query and reply: the version query is sent, then the
  // next get_feature reads back ver_h 1 and ver_l 4.
  VirtualMouse mouse(description());
  InProcessTransport t(mouse);
  ASSERT_TRUE(t.open_feature_device());
  const Report query = make_report({0x80});
  ASSERT_TRUE(t.set_feature(query.data(), query.size()));
  Report buffer = raw({0x80});
  ASSERT_TRUE(t.get_feature(buffer.data(), buffer.size()));
  EXPECT_EQ(buffer[1], 1);
  EXPECT_EQ(buffer[2], 4);
}

}  // namespace
}  // namespace tarn::emu
