// The macro editor's working copy and the recorder, driven through the hook event handler with a
// clock the test moves by hand.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "macros/macro_editor.hpp"
#include "macros/macro_recorder.hpp"
#include "store/decimal.hpp"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::intptr_t kVkA = 0x41;
constexpr std::intptr_t kVkB = 0x42;
constexpr std::uint8_t kKeyA = 4;
constexpr std::uint8_t kKeyB = 5;
constexpr std::uint8_t kLeft = 0xF0;

HookEvent key(std::intptr_t vk, bool release) { return {true, vk, release ? 1 : 0}; }
HookEvent mouse(int message, int side = 0) { return {false, message, side}; }

// (code, kind, delay) of each action, for comparing whole lists.
struct Row {
  int code, kind, delay;
  friend bool operator==(const Row&, const Row&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{" << r.code << "," << r.kind << "," << r.delay << "}";
  }
};

class RecorderTest : public ::testing::Test {
 protected:
  RecorderTest() : recorder(editor, [this] { return now; }) {}

  // Events with the clock moved on by `pause` before each.
  void play(const std::vector<HookEvent>& events, std::chrono::microseconds pause = 0us) {
    for (const auto& e : events) {
      now += pause;
      recorder.handle(e);
    }
  }
  std::vector<Row> rows() const {
    std::vector<Row> out;
    for (std::size_t i = 0; i < editor.count(); ++i) {
      const MacroStep s = editor.step(i);
      out.push_back({s.code, s.kind, s.delay});
    }
    return out;
  }
  // A macro of `n` presses of key code 100 + i, 500 ms apart, shown in the editor.
  void load_presses(std::size_t n) {
    MacroRecord m;
    m.view().set(mac::loop_count, 1);
    for (std::size_t i = 0; i < n; ++i) {
      macro_action(m, i).set(act::code, 100 + i % 100);
      macro_action(m, i).set(act::kind, act::kPress);
      macro_action(m, i).set(act::delay, 500);
    }
    m.view().set(mac::action_count, n);
    editor.load(m);
  }

  Clock::time_point now{};
  MacroEditor editor;
  MacroRecorder recorder;
};

TEST_F(RecorderTest, HeldKeyGivesOnePressAndOneRelease) {
  recorder.set_delay_option(DelayOption::fixed);
  ASSERT_TRUE(recorder.start(10));
  // Auto-repeat sends the press again and again while the key is held.
  play({key(kVkA, false), key(kVkA, false), key(kVkA, false), key(kVkA, false), key(kVkA, true)}, 30ms);
  // Pressing the same key again is a new press: it differs from the release before it.
  play({key(kVkA, false), key(kVkA, true)}, 30ms);
  EXPECT_EQ(
      rows(),
      (std::vector<Row>{
          {kKeyA, act::kPress, 10}, {kKeyA, act::kRelease, 10}, {kKeyA, act::kPress, 10}, {kKeyA, act::kRelease, 10}}));
}

TEST_F(RecorderTest, MouseMessagesBecomeButtonActionsAndTheWheelNothing) {
  recorder.set_delay_option(DelayOption::fixed);
  ASSERT_TRUE(recorder.start(10));
  using namespace hook_mouse;
  play({mouse(kLeftDown), mouse(kWheel), mouse(kLeftUp), mouse(kRightDown), mouse(kRightUp), mouse(kMiddleDown),
        mouse(kMiddleUp), mouse(kSideDown, 1), mouse(kSideUp, 1), mouse(kSideDown, 2), mouse(kSideUp, 2), mouse(kWheel),
        mouse(kSideDown, 3), mouse(600)});
  const std::vector<Row> expected = {{0xF0, 1, 10}, {0xF0, 2, 10}, {0xF1, 1, 10}, {0xF1, 2, 10}, {0xF2, 1, 10},
                                     {0xF2, 2, 10}, {0xF3, 1, 10}, {0xF3, 2, 10}, {0xF4, 1, 10}, {0xF4, 2, 10}};
  EXPECT_EQ(rows(), expected);
}

TEST_F(RecorderTest, TheThreeDelayOptions) {
  // Pauses before each of four events; the first pause is the user getting ready and is dropped.
  const std::vector<std::chrono::microseconds> pauses = {2s, 123'400us, 99'500us, 70s};
  struct Case {
    DelayOption option;
    std::vector<int> delays;
  } cases[] = {
      {DelayOption::fixed, {10, 10, 10, 10}},
      {DelayOption::default_delay, {250, 250, 250, 10}},
      // Rounded to the nearest millisecond; beyond 16 bits it stays at 65535.
      {DelayOption::measured, {123, 100, 65535, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.option));
    editor.reset();
    recorder.set_delay_option(c.option);
    ASSERT_TRUE(recorder.start(250));
    const std::vector<HookEvent> events = {key(kVkA, false), key(kVkA, true), mouse(hook_mouse::kLeftDown),
                                           mouse(hook_mouse::kLeftUp)};
    for (std::size_t i = 0; i < events.size(); ++i) {
      now += pauses[i];
      recorder.handle(events[i]);
    }
    recorder.stop();
    std::vector<int> delays;
    for (const Row& r : rows()) delays.push_back(r.delay);
    EXPECT_EQ(delays, c.delays);
  }
}

TEST_F(RecorderTest, EventsTimedByTheHookAreMeasuredByThoseTimes) {
  recorder.set_delay_option(DelayOption::measured);
  ASSERT_TRUE(recorder.start(10));
  const Clock::time_point t0 = now;
  now += 5s;  // handled late: the clock has moved on, the events' own times count
  recorder.handle(key(kVkA, false), t0 + 100ms);
  recorder.handle(key(kVkA, true), t0 + 341'600us);
  recorder.handle(key(kVkB, false), t0 + 400ms);
  EXPECT_EQ(rows(), (std::vector<Row>{{kKeyA, 1, 242}, {kKeyA, 2, 58}, {kKeyB, 1, 10}}));
}

TEST_F(RecorderTest, WithoutASelectionARecordingReplacesTheSteps) {
  load_presses(3);
  editor.select(-1);
  recorder.set_delay_option(DelayOption::measured);
  ASSERT_TRUE(recorder.start(10));
  EXPECT_EQ(editor.count(), 0u);
  play({key(kVkB, false), key(kVkB, true)}, 40ms);
  EXPECT_EQ(rows(), (std::vector<Row>{{kKeyB, 1, 40}, {kKeyB, 2, 10}}));
}

TEST_F(RecorderTest, WithASelectionTheStepsGoAfterItInTheOrderTheyCame) {
  load_presses(3);  // codes 100, 101, 102
  editor.select(0);
  recorder.set_delay_option(DelayOption::measured);
  ASSERT_TRUE(recorder.start(10));
  play({key(kVkA, false), key(kVkA, true), mouse(hook_mouse::kLeftDown)}, 70ms);
  // The selected action keeps its own pause; the recorded ones get the measured ones, the last
  // the placeholder; the old followers come after.
  EXPECT_EQ(rows(), (std::vector<Row>{
                        {100, 1, 500}, {kKeyA, 1, 70}, {kKeyA, 2, 70}, {kLeft, 1, 10}, {101, 1, 500}, {102, 1, 500}}));
  EXPECT_EQ(editor.selected(), 3) << "the selection follows the last recorded step";
  EXPECT_EQ(editor.insertion_position(), 4);
}

TEST_F(RecorderTest, RecordingStopsAtTwoHundredActions) {
  load_presses(199);
  editor.select(10);
  ASSERT_TRUE(recorder.start(10));
  play({key(kVkA, false)});
  EXPECT_FALSE(recorder.recording());
  EXPECT_EQ(editor.count(), 200u);
  EXPECT_EQ(editor.step(11).code, kKeyA);
  // A full macro does not start another recording, with or without a selection.
  EXPECT_FALSE(recorder.start(10));
  editor.select(-1);
  EXPECT_FALSE(recorder.start(10));
  EXPECT_EQ(editor.count(), 200u);
}

TEST_F(RecorderTest, TheStopClickPressThatGotInIsTakenOut) {
  // Appending: the press of the click on the record button came in before the mouse half was off.
  recorder.set_delay_option(DelayOption::measured);
  ASSERT_TRUE(recorder.start(10));
  play({key(kVkA, false), key(kVkA, true), mouse(hook_mouse::kLeftDown)}, 100ms);
  recorder.stop_by_click();
  EXPECT_FALSE(recorder.recording());
  EXPECT_EQ(rows(), (std::vector<Row>{{kKeyA, 1, 100}, {kKeyA, 2, 10}}));
  // Inserting after a selected action: only the recorded press goes.
  load_presses(3);
  editor.select(0);
  ASSERT_TRUE(recorder.start(10));
  play({key(kVkB, false), mouse(hook_mouse::kLeftDown)}, 100ms);
  recorder.stop_by_click();
  EXPECT_EQ(rows(), (std::vector<Row>{{100, 1, 500}, {kKeyB, 1, 10}, {101, 1, 500}, {102, 1, 500}}));
  // A click that ended with its release, or a recording stopped otherwise, keeps its steps.
  editor.reset();
  ASSERT_TRUE(recorder.start(10));
  play({key(kVkA, false), mouse(hook_mouse::kLeftDown), mouse(hook_mouse::kLeftUp)}, 100ms);
  recorder.stop_by_click();
  EXPECT_EQ(editor.count(), 3u);
}

TEST_F(RecorderTest, TheStopKeyEndsARecordingAndIsNotRecorded) {
  recorder.set_delay_option(DelayOption::measured);
  ASSERT_TRUE(recorder.start(10));
  play({key(kVkA, false), key(kVkA, true)}, 60ms);
  now += 30ms;
  EXPECT_EQ(recorder.handle(key(MacroRecorder::kStopKey, false)).outcome, MacroRecorder::Outcome::stopped);
  EXPECT_FALSE(recorder.recording());
  EXPECT_EQ(recorder.handle(key(MacroRecorder::kStopKey, true)).outcome, MacroRecorder::Outcome::ignored);
  EXPECT_EQ(rows(), (std::vector<Row>{{kKeyA, 1, 60}, {kKeyA, 2, 10}}));
  // Recording off, it is a key like any other for the selected step.
  editor.select(0);
  EXPECT_EQ(recorder.handle(key(MacroRecorder::kStopKey, false)).outcome, MacroRecorder::Outcome::captured);
  EXPECT_EQ(editor.step(0).code, 41);
}

TEST_F(RecorderTest, RecordingOffTheSelectedActionTakesTheKeyAndKeepsItsKind) {
  load_presses(2);
  editor.action(1).set(act::kind, act::kRelease);
  editor.select(1);
  const auto r = recorder.handle(key(kVkB, false));
  EXPECT_EQ(r.outcome, MacroRecorder::Outcome::captured);
  EXPECT_EQ(rows(), (std::vector<Row>{{100, 1, 500}, {kKeyB, 2, 500}}));
  // Mouse buttons and keys without a code leave it alone.
  EXPECT_EQ(recorder.handle(mouse(hook_mouse::kLeftDown)).outcome, MacroRecorder::Outcome::ignored);
  EXPECT_EQ(recorder.handle(key(0xFF, false)).outcome, MacroRecorder::Outcome::ignored);
  EXPECT_EQ(editor.step(1).code, kKeyB);
}

// ---- the working copy ----------------------------------------------------------------------------

TEST(MacroEditorTest, LockedMacroLoadsAsEmpty) {
  MacroRecord m;
  m.view().set(mac::action_count, 3);
  m.view().set(mac::loop_count, 7);
  m.view().set(mac::locked, 1);
  MacroEditor e;
  e.load(m);
  EXPECT_EQ(e.count(), 0u);
  EXPECT_EQ(e.loop_count(), 1);
  EXPECT_EQ(e.selected(), -1);
}

TEST(MacroEditorTest, MovesStopAtTheEnds) {
  MacroEditor e;
  for (std::uint8_t c : {1, 2, 3}) e.insert({c, act::kPress, 10, 0, 0});
  e.select(0);
  EXPECT_FALSE(e.move_up());
  e.select(2);
  EXPECT_FALSE(e.move_down());
  EXPECT_TRUE(e.move_up());
  EXPECT_EQ(e.selected(), 1);
  EXPECT_EQ(e.step(1).code, 3);
  EXPECT_EQ(e.step(2).code, 2);
}

TEST(MacroEditorTest, PointerMovesStopAtOneHundredNinetySix) {
  MacroEditor e;
  for (int i = 0; i < 195; ++i) e.insert({4, act::kPress, 10, 0, 0});
  e.select(0);
  EXPECT_TRUE(e.insert_move(300, -5));
  EXPECT_EQ(e.count(), 196u);
  const MacroStep s = e.step(1);
  EXPECT_EQ(s.code, act::kMoveCode);
  EXPECT_EQ(s.kind, act::kMove);
  EXPECT_EQ(s.move_x, 127);
  EXPECT_EQ(s.move_y, -5);
  EXPECT_FALSE(e.insert_move(1, 1));
  EXPECT_EQ(e.count(), 196u);
}

TEST(MacroEditorTest, MoveWithoutSelectionAppendsWhateverAnEarlierInsertionLeft) {
  MacroEditor e;
  for (int i = 0; i < 5; ++i) e.insert({4, act::kPress, 10, 0, 0});
  e.select(1);
  ASSERT_TRUE(e.insert_move(1, 1));
  EXPECT_EQ(e.step(2).move_x, 1);
  e.select(-1);
  ASSERT_TRUE(e.insert_move(2, 2));
  EXPECT_EQ(e.count(), 7u);
  EXPECT_EQ(e.step(6).move_x, 2);
  EXPECT_EQ(e.step(3).code, 4) << "nothing landed at the old insertion point";
}

TEST(MacroEditorTest, DeleteKeepsTheSelectionInTheList) {
  MacroEditor e;
  for (std::uint8_t c : {1, 2, 3}) e.insert({c, act::kPress, 10, 0, 0});
  e.select(2);
  ASSERT_TRUE(e.remove_selected());
  EXPECT_EQ(e.selected(), 1);
  e.select(0);
  ASSERT_TRUE(e.remove_selected());
  EXPECT_EQ(e.step(0).code, 2);
  ASSERT_TRUE(e.remove_selected());
  EXPECT_EQ(e.count(), 0u);
  EXPECT_EQ(e.selected(), -1);
  EXPECT_FALSE(e.remove_selected());
}

TEST(MacroEditorTest, DecimalValues) {
  const struct {
    std::u16string text;
    long long value;
  } cases[] = {{u"123", 123}, {u"-45", -45}, {u"12a3", 12},
               {u"abc", 0},   {u"", 0},      {u"-", 0},
               {u"+7", 7},    {u" 9", 9},    {u"99999999999999999999", 1'000'000'000'000LL}};
  for (const auto& c : cases) EXPECT_EQ(decimal_value(c.text), c.value) << std::string(c.text.begin(), c.text.end());
}

}  // namespace
}  // namespace tarn
