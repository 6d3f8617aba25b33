/*
 * Checks parse_request. A line is taken only as one JSON object with a string "op", and a key
 * repeated within any one object, at any depth, is refused with a message naming that key. Every
 * other refusal gets one general message: trailing text, an array, a non-string op, an
 * unterminated object, a number out of range or an empty line.
 */
#include "emulator/request.hpp"

#include <gtest/gtest.h>

namespace tarn::emu {
namespace {

TEST(Request, OneObjectWithAnOpAndNoKeyTwice) {
  const struct {
    const char* line;
    const char* error;  // nullptr: taken
  } cases[] = {
      {R"({"op":"ping"})", nullptr},
      {R"({"op":"set","data":"0102"})", nullptr},
      {R"({"op":"open","vid":1,"pid":2,"x":{"a":1,"b":[{"a":2},{"a":3}]}})", nullptr},
      {R"({"op":"ping","op":"factory_reset"})", R"("op" is given twice in one request)"},
      {R"({"op":"set","data":"01","data":"02"})", R"("data" is given twice in one request)"},
      {R"({"op":"ping","x":{"a":1,"a":2}})", R"("a" is given twice in one request)"},
      {R"({"op":"ping"} {"op":"reset"})", "a request is one JSON object with an \"op\""},
      {R"(["op","ping"])", "a request is one JSON object with an \"op\""},
      {R"({"op":1})", "a request is one JSON object with an \"op\""},
      {R"({"op":"ping")", "a request is one JSON object with an \"op\""},
      {R"({"op":"ping","vid":1e999})", "a request is one JSON object with an \"op\""},
      {"", "a request is one JSON object with an \"op\""},
  };
  for (const auto& c : cases) {
    std::string error;
    // error is written only on refusal. Accepted lines are checked just for being objects.
    const auto request = parse_request(c.line, &error);
    if (!c.error) {
      ASSERT_TRUE(request) << c.line << ": " << error;
      EXPECT_TRUE(request->is_object());
    } else {
      EXPECT_FALSE(request) << c.line;
      EXPECT_EQ(error, c.error) << c.line;
    }
  }
}

}  // namespace
}  // namespace tarn::emu
