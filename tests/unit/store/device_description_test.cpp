/*
 * Tests how a device description is read from INI text, from a file, and through
 * `load_device_description`, which also reports errors. `read_device_description` falls back to
 * defaults for a missing file or missing keys. `load_device_description` instead fails and returns
 * a message that names the file. The cases pin down integer and hex parsing, clamping of the
 * colour type and low-byte truncation. They also cover how numbered keys map onto per-profile,
 * per-button and 16-byte template slots. Finally, the shipped `Data.ini` must read the same in
 * every line-end style and byte-order-marked encoding.
 */
#include "store/device_description.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "store/text.hpp"
#include "support/temp_dir.hpp"

namespace tarn {
namespace {

// Lets the tests feed inline INI text without touching the file system.
DeviceDescription parse(const char* text) { return read_device_description(IniFile::parse(text)); }

TEST(DataIni, MissingFileAndMissingKeysGiveTheDefaults) {
  // A missing file and a file with only an empty `[Default]` section must give identical defaults,
  // so each absent key falls back on its own.
  for (const auto& d :
       {read_device_description(std::filesystem::path("/nonexistent/Data.ini")), parse("[Default]\n")}) {
    EXPECT_EQ(d.vid, 0x04D9u);
    EXPECT_EQ(d.pid, 0xA09Fu);
    EXPECT_EQ(d.sensor, -1);
    EXPECT_EQ(d.distance, -1);
    EXPECT_TRUE(d.has_lift_off());
    EXPECT_EQ(d.distance_min, 0u);
    EXPECT_EQ(d.distance_max, 0u);
    EXPECT_EQ(d.dpi_color_type, 1);
    EXPECT_EQ(d.dpi_x, -1);
    EXPECT_EQ(d.ver_h, -1);
    EXPECT_EQ(d.ver_l, -1);
    EXPECT_TRUE(d.update);
    // A value-initialised `std::array` is all zeros, so the templates default to zero bytes.
    EXPECT_EQ(d.global_template, (std::array<std::uint8_t, 128>{}));
    EXPECT_EQ(d.distance_table, (std::array<std::uint8_t, 8>{}));
  }
}

TEST(DataIni, IntegerKeysReadAsTheWindowsProfileReaderDoes) {
  // Spaces are trimmed and reading stops at the first non-digit ("3389abc" gives 3389). No digits
  // gives 0, "0x10" reads as hex 16, and quotes are stripped. An empty value and 4294967295 both
  // give -1, the same as a missing key.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"3389", 3389}, {" 3389 ", 3389}, {"3389abc", 3389}, {"abc", 0}, {"-7", -7},
      {"+12", 12},    {"0x10", 16},     {"\"42\"", 42},    {"", -1},   {"4294967295", -1},
  };
  for (const auto& [value, expected] : cases) {
    // The lower-case `[default]` section name also exercises case-insensitive section lookup.
    const std::string text = std::string("[default]\nsensor=") + value + "\n";
    EXPECT_EQ(parse(text.c_str()).sensor, expected) << value;
  }
}

TEST(DataIni, DpiColorTypeOnlyTwoStaysTwo) {
  // Only 2 survives; any other value, including a negative one, becomes 1.
  const std::pair<const char*, int> cases[] = {
      {"DPIColorType=2", 2}, {"DPIColorType=3", 1}, {"DPIColorType=-1", 1}, {"DPIColorType=1", 1}, {"", 1}};
  for (const auto& [line, expected] : cases)
    EXPECT_EQ(parse((std::string("[Default]\n") + line + "\n").c_str()).dpi_color_type, expected) << line;
}

TEST(DataIni, UpdateIsOnUnlessZero) {
  EXPECT_TRUE(parse("[Default]\n").update);
  EXPECT_TRUE(parse("[Default]\nUpdate=1\n").update);
  // Only an explicit 0 switches update off.
  EXPECT_FALSE(parse("[Default]\nUpdate=0\n").update);
}

TEST(DataIni, HexKeysKeepTheirValueWhenTheParseFails) {
  // `PID=zz` does not parse, so `pid` keeps its default while `VID` on the line before still reads
  // as hex.
  EXPECT_EQ(parse("[Default]\nVID=1234\nPID=zz\n").vid, 0x1234u);
  EXPECT_EQ(parse("[Default]\nVID=1234\nPID=zz\n").pid, 0xA09Fu);
  EXPECT_EQ(parse("[Default]\nVID=04d9ff\n").vid, 0x04D9u);  // "%04x" reads four digits
  // The distance bounds are hex too, so "0a" gives 10.
  EXPECT_EQ(parse("[Default]\nDistance_Min=0a\nDistance_Max=1F\n").distance_max, 0x1Fu);
  EXPECT_EQ(parse("[Default]\nDistance_Min=0a\n").distance_min, 10u);
}

TEST(DataIni, ButtonKeySeventeenIsButtonZeroOfProfileOne) {
  // Keys are 1-based over five profiles of 16 buttons: key k maps to profile (k-1)/16 and button
  // (k-1)%16. So 17 gives (1,0), 1 gives (0,0) and 80 gives (4,15). Key 2 is absent, so (0,1)
  // stays zero.
  const auto d = parse("[BUTTON]\n17=01,02,03,04,01\n1=0a,0b,0c,0d,00\n80=ff,fe,fd,fc,01\n");
  EXPECT_EQ(d.button_template_of(1, 0), (std::array<std::uint8_t, 5>{1, 2, 3, 4, 1}));
  EXPECT_EQ(d.button_template_of(0, 0), (std::array<std::uint8_t, 5>{0x0A, 0x0B, 0x0C, 0x0D, 0}));
  EXPECT_EQ(d.button_template_of(4, 15), (std::array<std::uint8_t, 5>{0xFF, 0xFE, 0xFD, 0xFC, 1}));
  EXPECT_EQ(d.button_template_of(0, 1), (std::array<std::uint8_t, 5>{}));
}

TEST(DataIni, DistanceValuesKeepTheirLowByte) {
  // Each value keeps only its low byte: 300 - 256 = 44.
  EXPECT_EQ(parse("[Default]\nDistance_Value=1,2,3,4,5,6,7,300\n").distance_table,
            (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 44}));
  // A list that breaks off fills what it has; the rest keeps its value.
  EXPECT_EQ(parse("[Default]\nDistance_Value=9,8,x,7\n").distance_table, (std::array<std::uint8_t, 8>{9, 8}));
}

TEST(DataIni, TemplatesFillSixteenBytesPerKey) {
  // Key k of an `ATTRIBUTE` section fills 16 bytes from offset 16*k. Key 7 therefore ends at index
  // 127 of the 128-byte global template. `ATTRIBUTE_1` key 3 starts at profile-template index 48,
  // and its two values leave index 50 at zero.
  const auto d = parse(
      "[ATTRIBUTE_0]\n0=01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10\n7=ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,"
      "ff,"
      "aa\n[ATTRIBUTE_1]\n3=11,22\n");
  EXPECT_EQ(d.global_template[0], 1);
  EXPECT_EQ(d.global_template[15], 0x10);
  EXPECT_EQ(d.global_template[16], 0);
  EXPECT_EQ(d.global_template[127], 0xAA);
  EXPECT_EQ(d.profile_template[48], 0x11);
  EXPECT_EQ(d.profile_template[49], 0x22);
  EXPECT_EQ(d.profile_template[50], 0);
}

TEST(DataIni, SectionsAndKeysIgnoreCaseAndTheFirstKeyWins) {
  // The comment line is skipped and spaces around '=' are allowed. The later `SENSOR` and the
  // `[other]` section do not override the first match.
  const auto d = parse("; comment\n[DEFAULT]\nsensor = 3360\nSENSOR=3389\n[other]\nSensor=1\n");
  EXPECT_EQ(d.sensor, 3360);
}

TEST(DataIni, ShippedFileDescribesOurMouse) {
  // Reads the description kept in the source tree. The last of the five bytes of each of its 80
  // button templates must be 1.
  const auto d = read_device_description(std::filesystem::path(TARN_SOURCE_DIR) / "data" / "Data.ini");
  EXPECT_EQ(d.vid, 0x04D9u);
  EXPECT_EQ(d.pid, 0xA09Fu);
  EXPECT_EQ(d.sensor, 3389);
  EXPECT_TRUE(d.update);
  for (std::size_t p = 0; p < 5; ++p)
    for (std::size_t b = 0; b < 16; ++b) EXPECT_EQ(d.button_template_of(p, b)[4], 1) << p << "/" << b;
}

// The shipped Data.ini as a Windows editor may save it, and files that are no description at all.
TEST(DataIni, WhatAWindowsEditorWritesIsReadAndAnythingElseIsNamedAsAnError) {
  const std::filesystem::path shipped = std::filesystem::path(TARN_SOURCE_DIR) / "data" / "Data.ini";
  std::string text;
  {
    std::ifstream in(shipped, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string lf;  // the shipped text with plain LF line ends
  for (char c : text)
    if (c != '\r') lf += c;
  // Advancing by `to.size()` steps past the inserted text, so the '\n' inside a new "\r\n" is not
  // matched again.
  const auto replace_all = [](std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, 1, to);
    return s;
  };
  // Writes a byte-order mark (FF FE for little-endian, FE FF for big-endian), then each UTF-16
  // code unit of the CRLF text in that byte order.
  const auto utf16 = [&](bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t u : utf8_to_utf16(replace_all(lf, "\n", "\r\n"))) {
      const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
      out += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
  };
  // The first six encodings must read as the shipped file; every other case must fail with a
  // message containing `error`. The binary case passes length 10 because the literal holds NUL
  // bytes. The 101-byte cut leaves half a code unit. 2u << 20 builds 2 MiB of ';' comment
  // characters.
  const struct {
    const char* name;
    std::string bytes;
    const char* error;  // nullptr: read as the shipped file
  } cases[] = {
      {"LF", lf, nullptr},
      {"CRLF", replace_all(lf, "\n", "\r\n"), nullptr},
      {"CR only", replace_all(lf, "\n", "\r"), nullptr},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + lf, nullptr},
      {"UTF-16LE with BOM", utf16(true), nullptr},
      {"UTF-16BE with BOM", utf16(false), nullptr},
      {"empty", "", "is empty"},
      {"binary junk",
       std::string("\x7F"
                   "ELF\x02\x01\x01\0\0\0",
                   10) +
           lf,
       "not a text file"},
      {"UTF-16 cut in half", utf16(true).substr(0, 101), "odd number of bytes"},
      {"none of its sections", "[Settings]\nSensor=3389\n", "none of the sections"},
      {"sensor out of range", "[Default]\nSensor=70000\n", "Sensor=70000 is outside -1..65535"},
      {"too large", "[Default]\n" + std::string(2u << 20, ';'), "more than the limit"},
  };
  for (const auto& c : cases) {
    // Each case writes into its own temporary directory.
    test::TempDir dir;
    const auto file = dir / "Data.ini";
    // Binary mode writes the bytes unchanged, with no line-end translation.
    std::ofstream(file, std::ios::binary) << c.bytes;
    DeviceDescription d;
    std::string error;
    const bool ok = load_device_description(file, &d, &error);
    if (!c.error) {
      ASSERT_TRUE(ok) << c.name << ": " << error;
      EXPECT_EQ(d.sensor, 3389) << c.name;
      EXPECT_EQ(d.button_template_of(4, 15)[4], 1) << c.name;
      // Compared against a direct read of the shipped file, so every encoding must yield the same
      // template bytes.
      EXPECT_EQ(d.global_template, read_device_description(shipped).global_template) << c.name;
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
      // Every error message must also name the file it is about.
      EXPECT_NE(error.find(file.string()), std::string::npos) << c.name << ": " << error;
    }
  }
  DeviceDescription d;
  std::string error;
  // Unlike `read_device_description`, which gives defaults for a missing file, loading fails and
  // says "not found".
  EXPECT_FALSE(load_device_description("/nonexistent/Data.ini", &d, &error));
  EXPECT_NE(error.find("not found"), std::string::npos) << error;
}

}  // namespace
}  // namespace tarn
