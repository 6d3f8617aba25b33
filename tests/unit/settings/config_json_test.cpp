/*
 * Tests the conversion of a configuration record to a JSON document and back. Records start from
 * defaults for a sensor number, are altered through byte views or the set_macro and set_gun
 * helpers, then exported, dumped as text, parsed again and compared with the original. Further
 * tests pin the shape of exported members, how hand-edited members are read, the refusal of
 * numbers past a double and of NUL characters with their JSON Pointer, and that exported documents
 * pass the schema in docs through python3-jsonschema.
 */
#include "settings/config_json.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "guns/gun_record.hpp"
#include "macros/macro_record.hpp"
#include "store/functions.hpp"
#include "store/keys.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace tarn {
namespace {

// The sensor every case uses unless it names its own; it is also one of the sensors the per-sensor
// cases walk.
constexpr int kSensor = 3389;

// initialise_configuration fills the record for the sensor; the record's name is then overwritten
// with "Profile 1".
ConfigRecord defaults(int sensor = kSensor) {
  ConfigRecord c;
  initialise_configuration(c, sensor, u"Onboard ");
  c.set_name(u"Profile 1");
  return c;
}

// Exports, writes the text, reads it back; the bytes must be the same.
void expect_round_trip(const ConfigRecord& config, int sensor, const std::string& what) {
  // The document is dumped with an indent of 2 and read through the text entry point, so parsing
  // from text is covered as well as conversion.
  Json doc;
  std::string error;
  ASSERT_TRUE(configuration_to_json(config, sensor, &doc, &error)) << what << ": " << error;
  ConfigRecord back;
  JsonFormError bad;
  ASSERT_TRUE(configuration_from_json_text(doc.dump(2), sensor, &back, &bad)) << what << ": " << bad.text();
  // The comparison is of the whole record, so any field lost or changed on the way fails the case.
  ASSERT_TRUE(back == config) << what;
}

// The returned View writes into c, which is how the helpers and cases change the record.
View button(ConfigRecord& c, std::size_t p, std::size_t b) { return c.profile(p).button(b); }

// Fills a macro button with a non-ASCII name and `actions` action rows. Kinds cycle with i % 4;
// move rows take kMoveCode and the point (−3, 1000), the others take code 4 + i. Delays are 20 ×
// i, so action 1 gets kind 1, code 5 and delay 20, which reads back as {"kind": "press", "key":
// "b", "delay": 20}.
void set_macro(View b, std::size_t actions) {
  b.set(btn::function_code, fn::kMacro);
  b.set(btn::item_folder, u"Games");
  b.set(btn::item_name, u"Reload ü");
  b.set(btn::macro_index, 3);
  b.set(btn::repeat_mode, 2);
  b.set(btn::item_loop, 5);
  b.set(btn::device_block, 7);
  b.set(btn::item_count, actions);
  for (std::size_t i = 0; i < actions; ++i) {
    View a = button_macro_action(b, i);
    a.set(act::kind, i % 4);  // move, press, release and a kind without a name
    a.set(act::code, i % 4 == 0 ? act::kMoveCode : 4 + i);
    a.set(act::delay, 20 * i);
    if (i % 4 == 0) {
      a.set(act::move_x, -3);
      a.set(act::move_y, 1000);
    }
  }
}

// Fills a gun button with `bullets` rows: bullet j moves x by j − 4 (the first by −4), y by 12,
// after 90 ms. The colour goes into gun_option; 0x00FF8000 is exported as "#0080ff", so its low
// byte is red.
void set_gun(View b, std::size_t bullets, std::uint32_t colour) {
  b.set(btn::function_code, fn::kGun);
  b.set(btn::item_folder, u"AK");
  b.set(btn::item_name, u"Spray");
  b.set(btn::gun_index, 1);
  b.set(btn::repeat_mode, 1);
  b.set(btn::gun_option, colour);
  b.set(btn::item_loop, 2);
  b.set(btn::item_count, bullets);
  for (std::size_t j = 0; j < bullets; ++j) {
    View bl = button_gun_bullet(b, j);
    bl.set(bullet::move_x, static_cast<int>(j) - 4);
    bl.set(bullet::move_y, 12);
    bl.set(bullet::delay, 90);
  }
}

// Each case alters a fresh defaults record for its own sensor and must come back byte for byte.
TEST(ConfigurationJson, VariedConfigurationsComeBackByteForByte) {
  struct Case {
    std::string what;
    int sensor;
    std::function<void(ConfigRecord&)> change;
  };
  std::vector<Case> cases = {
      {"defaults", kSensor, [](ConfigRecord&) {}},
      {"macros, including the longest and an empty one", kSensor,
       [](ConfigRecord& c) {
         set_macro(button(c, 0, 3), 5);
         // One macro at mac::kMaxActions and one with no actions cover both ends of the action
         // count.
         set_macro(button(c, 2, 8), mac::kMaxActions);
         set_macro(button(c, 4, 15), 0);
       }},
      {"guns, a fourth one included", kSensor,
       [](ConfigRecord& c) {
         set_gun(button(c, 0, 4), 30, 0x00FF8000);
         set_gun(button(c, 1, 5), 1, 255);
         // A gun with zero bullets is the empty end.
         set_gun(button(c, 3, 6), 0, 0);
         set_gun(button(c, 4, 7), 7, 0x123456);
       }},
      {"key combinations", kSensor,
       [](ConfigRecord& c) {
         for (std::size_t b = 0; b < 16; ++b) {
           View v = button(c, 1, b);
           v.set(btn::function_code, fn::kShortcut);
           v.set(btn::shortcut_modifiers, b);
           // Modifiers take every value from 0 to 15 and keys take 3, 19, 35 … 243, one per
           // button.
           v.set(btn::shortcut_key, b * 16 + 3);  // names, "#NN" forms, the mouse codes
         }
       }},
      {"settings at the ends of their ranges", kSensor,
       [](ConfigRecord& c) {
         // Profile 2 and the configuration-wide fields take the values this case treats as the
         // ends of their ranges.
         ProfileView p = c.profile(2);
         p.set(prof::report_rate_index, 3);
         p.set(prof::dpi_level_count, 1);
         p.set(prof::dpi_level, 7);
         p.set(prof::dpi_value, 0, 320);
         p.set(prof::dpi_value_y, 0, 5);
         p.set(prof::light_mode, 11);
         p.set(prof::light_color, 0x00ABCDEF);
         p.set(prof::lift_off_enabled, 1);
         p.set(prof::lift_off_distance, -7);
         p.set(prof::enhance_pointer, 1);
         p.set(prof::key_response, 20);
         c.view().set(cfg::active_profile, 4);
         c.view().set(cfg::color_mode, 2);
       }},
      {"odd bytes: reserved fields, text after the terminator, out-of-range values", kSensor,
       [](ConfigRecord& c) {
         // The 16 reserved trailer bytes get 0, 17, 34 … 255, so no two are alike.
         for (std::size_t i = 0; i < 16; ++i)
           c.bytes()[cfg::reserved_trailer.offset + i] = static_cast<std::uint8_t>(i * 17);
         c.set_name(u"A long configuration name that is cut");
         c.set_name(u"Short");  // the old tail stays behind the terminator
         c.view().set(cfg::active_profile, 9);
         c.view().set(cfg::dpi_color_index, 2, 9);
         c.view().set(cfg::color_mode, 200);
         c.view().set(cfg::cycle_color, 1, 0xFF000001u);  // a top byte
         ProfileView p = c.profile(1);
         p.set(prof::report_rate_index, -1);
         p.set(prof::dpi_level_count, 0);
         p.set(prof::enhance_pointer, 2);
         p.set(prof::sensitivity_x, 0);
         p.set(prof::light_mode, 12);
         p.set(prof::light_reserved_a, 99);
         p.bytes(prof::reserved_298)[5] = 0x5A;
         // A profile name with no terminator and one with a lone surrogate.
         for (std::size_t i = 0; i < kNameUnits; ++i) p.set(Scalar<std::uint16_t>{i * 2}, u'x');
         c.profile(3).set(prof::profile_name, std::u16string(1, char16_t(0xD800)));
         View b = button(c, 0, 9);
         b.set(btn::function_code, fn::kShortcut);
         b.set(btn::shortcut_modifiers, 0x31);  // bits no name stands for
         set_macro(button(c, 0, 10), 3);
         button(c, 0, 10).set(btn::item_count, 300);  // more actions than a macro holds
         button(c, 0, 11).set(btn::item_name, u"left from a macro");
         set_gun(button(c, 0, 12), 2, 0x01000000);  // a colour with a top byte
       }},
  };
  // Every function code, five profiles of sixteen buttons at a time.
  for (int first = 0; first < 256; first += 80)
    cases.push_back({"function codes from " + std::to_string(first), kSensor, [first](ConfigRecord& c) {
                       // Cases start at 0, 80, 160 and 240; the last holds only 240 to 255. Code
                       // first + n goes to profile n / 16 and button n % 16, so n = 79 lands on
                       // profile 4, button 15.
                       for (int n = 0; n < 80 && first + n < 256; ++n)
                         button(c, n / 16, n % 16).set(btn::function_code, first + n);
                     }});
  // Every sensor of the sensor table, and two without a row; steps in and out of their ranges.
  for (int sensor : {3050, 3212, 3310, 3325, 3327, 3360, 3370, 3389, 3395, 5050, -1, 1234})
    cases.push_back({"sensor " + std::to_string(sensor), sensor, [sensor](ConfigRecord& c) {
                       // Each step is written to one of profile 0's eight DPI values, from 0 up to
                       // 100000.
                       c = defaults(sensor);
                       ProfileView p = c.profile(0);
                       const int steps[] = {0, 1, 2, 17, 200, 201, 290, 100000};
                       for (std::size_t i = 0; i < 8; ++i) p.set(prof::dpi_value, i, steps[i]);
                     }});
  // Every case starts from the defaults of its own sensor.
  for (const auto& c : cases) {
    ConfigRecord config = defaults(c.sensor);
    c.change(config);
    expect_round_trip(config, c.sensor, c.what);
  }
}

TEST(ConfigurationJson, RandomBytesComeBackByteForByte) {
  // A fixed seed keeps the random records the same on every run.
  std::mt19937 rng(13);
  for (int round = 0; round < 4; ++round) {
    ConfigRecord c;
    // Each byte takes the low 8 bits of a 32-bit draw, so reserved fields, names and counts all
    // hold arbitrary values.
    for (auto& b : c.bytes()) b = static_cast<std::uint8_t>(rng());
    expect_round_trip(c, kSensor, "random record " + std::to_string(round));
  }
}

TEST(ConfigurationJson, MembersReadAsDocumented) {
  ConfigRecord c = defaults();
  set_macro(button(c, 0, 3), 2);
  set_gun(button(c, 0, 4), 1, 0x00FF8000);
  View k = button(c, 0, 5);
  k.set(btn::function_code, fn::kShortcut);
  k.set(btn::shortcut_modifiers, kModCtrl | kModShift);
  k.set(btn::shortcut_key, 6);
  button(c, 0, 6).set(btn::function_code, 39);  // a code without a menu item
  c.profile(0).set(prof::report_rate_index, 3);
  Json doc;
  std::string error;
  ASSERT_TRUE(configuration_to_json(c, kSensor, &doc, &error)) << error;
  // A record built from defaults and ordinary edits exports nothing under "raw".
  EXPECT_TRUE(doc["raw"].empty()) << doc["raw"].dump();
  const Json& p = doc["profiles"][0];
  // Report-rate index 3 is exported as 1000.
  EXPECT_EQ(p["report_rate"], 1000);
  // With this sensor each step is 50 dpi: step 20 is exported as 1000, and step 33 is read back
  // from 1650.
  EXPECT_EQ(p["dpi"]["levels"][1], Json::parse(R"({"dpi": 1000, "step": 20, "color": "#0000ff"})"));
  EXPECT_EQ(p["dpi"]["current"], 2);
  EXPECT_EQ(p["lighting"]["mode"], "spectrum");
  EXPECT_EQ(p["buttons"][0], "left_click");
  // Modifiers Ctrl and Shift with key code 6 are written as "ctrl+shift+c"; key code 5 in the
  // macro reads as "b".
  EXPECT_EQ(p["buttons"][5], Json::parse(R"({"key": "ctrl+shift+c"})"));
  // A function code with no menu item is written as a bare number under "code".
  EXPECT_EQ(p["buttons"][6], Json::parse(R"({"code": 39})"));
  EXPECT_EQ(p["buttons"][3]["macro"]["folder"], "Games");
  EXPECT_EQ(p["buttons"][3]["macro"]["actions"][0], Json::parse(R"({"kind": "move", "delay": 0, "x": -3, "y": 1000})"));
  EXPECT_EQ(p["buttons"][3]["macro"]["actions"][1], Json::parse(R"({"kind": "press", "key": "b", "delay": 20})"));
  EXPECT_EQ(p["buttons"][4]["gun"]["color"], "#0080ff");
  EXPECT_EQ(p["buttons"][4]["gun"]["bullets"][0], Json::parse(R"({"x": -4, "y": 12, "delay": 90})"));
}

// Edits the exported document the way a person would and checks that reading it stores what the
// pages would store.
TEST(ConfigurationJson, AHandWrittenChangeReadsAsThePagesWouldStoreIt) {
  Json doc;
  std::string error;
  ASSERT_TRUE(configuration_to_json(defaults(), kSensor, &doc, &error)) << error;
  Json& level = doc["profiles"][1]["dpi"]["levels"][2];
  // With "step" gone, the level's step has to be worked out from "dpi": 1630 is 30 from 1650 and
  // 30 from 1600… then 1650 is chosen, as the expected step of 33 shows.
  level.erase("step");
  level["dpi"] = 1630;  // nearer to step 33 (1650) than to step 32 (1600)
  // A key written with capitals reads the same as key_code_from_text("f4") with modifier Alt.
  doc["profiles"][1]["buttons"][4] = Json::parse(R"({"key": "Alt+F4"})");
  // A function given as plain text is read as a function code; "Copy" becomes 33.
  doc["profiles"][1]["buttons"][5] = "Copy";
  ConfigRecord back;
  JsonFormError bad;
  ASSERT_TRUE(configuration_from_json(doc, kSensor, &back, &bad)) << bad.text();
  // std::as_const gives the const profile view that only reads.
  const ConstProfileView p = std::as_const(back).profile(1);
  EXPECT_EQ(p.get(prof::dpi_value, 2), 33);
  // A level read from "dpi" alone sets both the X and the Y value.
  EXPECT_EQ(p.get(prof::dpi_value_y, 2), 33);
  EXPECT_EQ(p.button(4).get(btn::shortcut_modifiers), kModAlt);
  EXPECT_EQ(p.button(4).get(btn::shortcut_key), *key_code_from_text("f4"));
  EXPECT_EQ(p.button(5).get(btn::function_code), 33);
}

// Text that JSON's grammar allows but no configuration holds: a number past what a double
// keeps (it would be read as infinity or throw), and a NUL in a string (a name would end
// there). Each is refused with the JSON Pointer of its member; nothing else is read.
TEST(ConfigurationJson, NumbersTooLargeAndNulCharactersAreRefusedWithTheirPath) {
  Json doc;
  std::string error;
  ASSERT_TRUE(configuration_to_json(defaults(), kSensor, &doc, &error)) << error;
  // The number serves only as a marker, unique in the dumped text, so raw text that a Json value
  // cannot hold can be put in its place.
  doc["profiles"][1]["dpi"]["count"] = 123456789;  // a marker to put raw text in its place
  doc["profiles"][0]["name"] = "MARKER";
  const std::string text = doc.dump(2);
  // 1e309 and 400 nines are beyond the largest double. The last two cases put the bad value inside
  // an object key and an array under "name", so they are refused with that inner path before
  // "name" is checked for its type.
  const struct {
    std::string replace;
    std::string with;
    std::string path;
    std::string message;
  } cases[] = {
      {"123456789", "1e309", "/profiles/1/dpi/count", "number overflow"},
      {"123456789", "-1e309", "/profiles/1/dpi/count", "number overflow"},
      {"123456789", std::string(400, '9'), "/profiles/1/dpi/count", "number overflow"},
      {"\"MARKER\"", "\"Onboard\\u0000 1\"", "/profiles/0/name", "U+0000"},
      {"\"MARKER\"", "{\"a\\u0000b\": 1}", "/profiles/0/name/a\\u0000b", "U+0000"},
      {"\"MARKER\"", "[1, 2, 1e400]", "/profiles/0/name/2", "number overflow"},
  };
  for (const auto& c : cases) {
    std::string bad_text = text;
    // Only the first occurrence is replaced, which is enough since each marker appears once.
    bad_text.replace(bad_text.find(c.replace), c.replace.size(), c.with);
    ConfigRecord out = defaults();
    // A refused document must leave the output record exactly as it was.
    const ConfigRecord before = out;
    JsonFormError bad;
    EXPECT_FALSE(configuration_from_json_text(bad_text, kSensor, &out, &bad)) << c.with;
    EXPECT_EQ(bad.path, c.path) << c.with << ": " << bad.text();
    EXPECT_NE(bad.message.find(c.message), std::string::npos) << c.with << ": " << bad.text();
    EXPECT_TRUE(out == before) << c.with;
  }
}

// The schema beside the documentation describes what the program writes: documents of plain,
// odd and random configurations all pass it (python3-jsonschema checks them).
TEST(ConfigurationJson, ExportedDocumentsPassTheSchema) {
  // The test skips where the module cannot be imported.
  if (test::run("python3 -c 'import jsonschema'").exit_code != 0) GTEST_SKIP() << "python3-jsonschema is missing";
  test::TempDir dir;
  std::vector<ConfigRecord> configs = {defaults()};
  ConfigRecord with_items = defaults();
  set_macro(button(with_items, 0, 3), 4);
  set_gun(button(with_items, 0, 4), 3, 0x00FF8000);
  configs.push_back(with_items);
  // Two random records with a fixed seed add odd values that the schema must still allow.
  std::mt19937 rng(7);
  for (int i = 0; i < 2; ++i) {
    ConfigRecord c;
    for (auto& b : c.bytes()) b = static_cast<std::uint8_t>(rng());
    configs.push_back(c);
  }
  std::string files;
  for (std::size_t i = 0; i < configs.size(); ++i) {
    Json doc;
    std::string error;
    ASSERT_TRUE(configuration_to_json(configs[i], kSensor, &doc, &error)) << error;
    const auto file = dir / ("doc" + std::to_string(i) + ".json");
    std::ofstream(file) << doc.dump(2);
    // Each path is shell-quoted and appended, so one python run checks every document.
    files += " " + test::shell_quote(file.string());
  }
  // validate raises on the first document that fails, so python exits non-zero and its traceback
  // lands in r.err.
  const std::string check =
      "import json, sys, jsonschema\n"
      "schema = json.load(open(sys.argv[1]))\n"
      "for f in sys.argv[2:]:\n"
      "    jsonschema.validate(json.load(open(f)), schema, cls=jsonschema.Draft202012Validator)\n";
  std::ofstream(dir / "check.py") << check;
  // The schema path comes from TARN_SOURCE_DIR, so the check reads the schema beside the
  // documentation in the source tree.
  const auto r = test::run("python3 " + test::shell_quote((dir / "check.py").string()) + " " +
                           test::shell_quote(std::string(TARN_SOURCE_DIR) + "/docs/configuration.schema.json") + files);
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
}  // namespace tarn
