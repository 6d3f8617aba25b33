// tarnctl export --json / import --json through the real program.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "store/records.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test::run;
using test::shell_quote;
using test::TempDir;

// Builds a shell command that runs the built tarnctl against the given home folder; args is
// appended unquoted, so callers quote any paths inside it themselves.
std::string tarnctl(const fs::path& home, const std::string& args) {
  return shell_quote(std::string(TARN_APP_DIR) + "/tarnctl") + " --home " + shell_quote(home.string()) + " " + args;
}

// Reads in binary mode so NUL bytes survive; a file that can't be opened gives an empty string.
std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Hash of the contents; it is taken before the refused imports and compared after each one to show
// the store was not rewritten.
std::size_t file_hash(const fs::path& p) { return std::hash<std::string>{}(file_text(p)); }

// Exporting a new home's single configuration and importing it back appends a second record, named
// with a "_1" suffix because its name is taken.
TEST(TarnctlJson, ExportThenImportAddsAnEqualConfigurationUnderAFreeName) {
  TempDir dir;
  const auto doc = dir / "c.json";
  auto r = run(tarnctl(dir.path(), "export --json " + shell_quote(doc.string())));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = run(tarnctl(dir.path(), "import --json " + shell_quote(doc.string())));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Imported configuration 1 \"Profile 1_1\""), std::string::npos) << r.out;
  const std::string store = file_text(dir / "Data" / "profile.bin");
  // Records lie back to back, cfg::kSize bytes each, so after the import the file holds exactly
  // two.
  ASSERT_EQ(store.size(), 2 * cfg::kSize);
  // The same bytes but for the "_1" the name took.
  std::string first = store.substr(0, cfg::kSize), second = store.substr(cfg::kSize);
  // Names are two-byte code units, low byte first: "Profile 1_1" is 11 characters, so 22 bytes.
  // The explicit length keeps the embedded NULs, and "\0001" ends the octal escape before the
  // digit 1.
  EXPECT_EQ(second.substr(cfg::configuration_name.offset, 22),
            std::string("P\0r\0o\0f\0i\0l\0e\0 \0001\0_\0001\0", 22));
  // Zeroing the same 100 name bytes in both records removes the expected difference, so the
  // comparison covers every other byte.
  first.replace(cfg::configuration_name.offset, 100, 100, '\0');
  second.replace(cfg::configuration_name.offset, 100, 100, '\0');
  EXPECT_TRUE(first == second);

  // Standard output by default; --config picks another configuration.
  r = run(tarnctl(dir.path(), "export --json --config 1"));
  // Without a file argument the document goes to standard output; index 1 is the second record,
  // the one just imported.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json::parse(r.out)["name"], "Profile 1_1");
}

// Each case edits one member of a good exported document. The import must fail, name the member's
// pointer and the expected message, and leave the store unchanged.
TEST(TarnctlJson, BadDocumentsAreRefusedWithTheirPathAndTheStoreStaysAsItWas) {
  TempDir dir;
  auto r = run(tarnctl(dir.path(), "export --json"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Json good = Json::parse(r.out);
  const auto store = dir / "Data" / "profile.bin";
  const std::size_t before = file_hash(store);

  struct Case {
    std::string pointer;  // member to change
    Json value;           // its new value; a discarded value takes the member out
    std::string message;  // expected in the error besides the path
    std::string path;     // the path the error names
  };
  // path defaults to the edited pointer; cases that report a place inside the new value give it
  // explicitly.
  const auto bad = [](std::string pointer, Json value, std::string message, std::string path = "") {
    if (path.empty()) path = pointer;
    return Case{std::move(pointer), std::move(value), std::move(message), std::move(path)};
  };
  const Case cases[] = {
      bad("/format", "something-else", "expected \"tarn-mouse-configuration\""),
      bad("/version", 2, "version 2 is not known"),
      bad("/active_profile", 6, "out of range"),
      bad("/profiles/1/report_rate", 300, "expected 125, 250, 500 or 1000"),
      bad("/profiles/0/dpi/levels/2/dpi", 99999, "out of range"),
      bad("/profiles/0/dpi/levels/2/dpi", 1600, "does not go with step 30"),
      bad("/profiles/0/dpi/count", 9, "out of range"),
      bad("/profiles/4/buttons/5", "no_such_function", "not a function name"),
      bad("/profiles/4/buttons/5", "shortcut", "needs its settings"),
      bad("/profiles/2/buttons/0", Json::parse(R"({"key": "ctrl+nokey"})"), "not a key combination",
          "/profiles/2/buttons/0/key"),
      bad("/profiles/0/lighting/mode", "disco", "not a light mode"),
      bad("/profiles/0/lighting/color", "#12345", "expected a colour"),
      bad("/lighting/cycle_colors/3", "red", "expected a colour"),
      bad("/profiles/3/sensitivity/x", 500, "out of range"),
      bad("/profiles/0/pointer/speed", "fast", "expected a whole number"),
      bad("/profiles/0/key_response", 1.5, "expected a whole number"),
      bad("/profiles/0/name", std::string(50, 'n'), "longer than 49"),
      bad("/profiles/0/extra", 1, "not a member here"),
      bad("/profiles/0/buttons", Json(Json::value_t::discarded), "missing"),
      bad("/raw", Json::parse(R"([{"offset": 347660, "bytes": "0102030405"}])"), "runs past the end", "/raw/0/bytes"),
      bad("/raw", Json::parse(R"([{"offset": 10, "bytes": "zz"}])"), "hex digits", "/raw/0/bytes"),
      bad("/profiles/0/buttons/3", Json::parse(R"({"macro": {"folder": "F", "name": "N", "index": 0, "repeat": 0,
         "loop": 1, "device_block": 0, "actions": [{"kind": "jump", "delay": 1}]}})"),
          "expected \"press\"", "/profiles/0/buttons/3/macro/actions/0/kind"),
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh copy, so only one member differs. A discarded value erases the
    // last token from its parent; any other value replaces the member or, as for
    // /profiles/0/extra, adds it.
    Json doc = good;
    const Json::json_pointer ptr(c.pointer);
    if (c.value.is_discarded())
      doc[ptr.parent_pointer()].erase(ptr.back());
    else
      doc[ptr] = c.value;
    const auto file = dir / "bad.json";
    // The temporary stream closes at the end of the statement, which flushes the file before
    // tarnctl reads it.
    std::ofstream(file) << doc.dump(2);
    r = run(tarnctl(dir.path(), "import --json " + shell_quote(file.string())));
    EXPECT_NE(r.exit_code, 0) << c.pointer;
    // The path must appear followed by ": ", so the pointer is given as the error's location.
    EXPECT_NE(r.err.find(c.path + ": "), std::string::npos) << c.pointer << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.pointer << ": " << r.err;
    EXPECT_EQ(file_hash(store), before) << c.pointer;
  }

  // Not JSON at all, and no file.
  std::ofstream(dir / "broken.json") << "{\"format\": ";
  r = run(tarnctl(dir.path(), "import --json " + shell_quote((dir / "broken.json").string())));
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("not JSON"), std::string::npos) << r.err;
  // A missing file must also be refused, and neither refusal may touch the store.
  r = run(tarnctl(dir.path(), "import --json " + shell_quote((dir / "none.json").string())));
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(file_hash(store), before);
}

// `import --json -` reads standard input as `export --json -` writes standard output.
TEST(TarnctlJson, ImportReadsStandardInputAsExportWritesStandardOutput) {
  TempDir dir;
  // The export's standard output feeds the import's standard input, so the round trip ends with
  // two records, just as it does through a file.
  auto r = run(tarnctl(dir.path(), "export --json -") + " | " + tarnctl(dir.path(), "import --json -"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Imported configuration 1 \"Profile 1_1\""), std::string::npos) << r.out;
  EXPECT_EQ(fs::file_size(dir / "Data" / "profile.bin"), 2 * cfg::kSize);
  // A bad document on standard input is named as such.
  r = run("echo '{\"format\": 1e309}' | " + tarnctl(dir.path(), "import --json -"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("standard input: /format: "), std::string::npos) << r.err;
}

// Numbers past what a double holds and NUL characters are refused with the file, the member and
// the promise that nothing changed (they ended tarnctl with the parser's bare exception text).
TEST(TarnctlJson, NumberOverflowAndNulCharactersAreRefusedWithTheirPath) {
  // The cases edit the exported text directly, since a number too large for a double can't be set
  // through a parsed document.
  TempDir dir;
  auto r = run(tarnctl(dir.path(), "export --json"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string good = r.out;
  const auto store = dir / "Data" / "profile.bin";
  const std::size_t before = file_hash(store);
  const auto file = dir / "bad.json";
  const struct {
    std::string member;  // its first value in the document is replaced by `text`
    std::string text;
    std::string error;
  } cases[] = {
      {"\"key_response\": ", "1e309", "/profiles/0/key_response: number overflow parsing '1e309'"},
      {"\"key_response\": ", std::string(400, '7'), "/profiles/0/key_response: number overflow parsing '777"},
      {"\"name\": ", "\"Profile\\u00001\"", "/name: holds the character U+0000"},
  };
  for (const auto& c : cases) {
    std::string text = good;
    // find takes the first occurrence: profile 0's key_response and, as the expected /name shows,
    // the configuration's own name.
    const std::size_t at = text.find(c.member);
    ASSERT_NE(at, std::string::npos) << c.member;
    const std::size_t value = at + c.member.size();
    // The old value runs to the next comma or newline, so only the value is replaced and the
    // punctuation stays; the 400-digit integer overflows just as 1e309 does.
    text.replace(value, text.find_first_of(",\n", value) - value, c.text);
    std::ofstream(file) << text;
    r = run(tarnctl(dir.path(), "import --json " + shell_quote(file.string())));
    EXPECT_EQ(r.exit_code, 1) << c.text;
    EXPECT_NE(r.err.find("tarnctl: " + file.string() + ": " + c.error), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; nothing was imported"), std::string::npos) << r.err;
    EXPECT_EQ(file_hash(store), before) << c.text;
  }
}

}  // namespace
}  // namespace tarn
