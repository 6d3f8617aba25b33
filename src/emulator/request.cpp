/*
 * Parses one socket-protocol line into a JSON object and refuses it if any key appears twice in
 * the same object, at any depth, or if it lacks a string "op". A parser callback keeps one set of
 * seen keys for each object that is still open, and the first repeated key it finds is recorded in
 * `twice`.
 */
#include "emulator/request.hpp"

#include <set>
#include <vector>

namespace tarn::emu {

using nlohmann::json;

std::optional<json> parse_request(std::string_view line, std::string* error) {
  std::vector<std::set<std::string>> keys;  // those seen in each object still open
  std::optional<std::string> twice;
  const json::parser_callback_t note_keys = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) {
      keys.emplace_back();
    } else if (event == json::parse_event_t::object_end) {
      if (!keys.empty()) keys.pop_back();
    } else if (event == json::parse_event_t::key && !keys.empty() && parsed.is_string()) {
      if (!keys.back().insert(parsed.get<std::string>()).second && !twice) twice = parsed.get<std::string>();
    }
    return true;
  };
  // With exceptions turned off, invalid JSON comes back as a discarded value. That value is not an
  // object, so it fails the check below.
  json request = json::parse(line.begin(), line.end(), note_keys, false);
  if (twice) {
    *error = "\"" + *twice + "\" is given twice in one request";
    return std::nullopt;
  }
  if (!request.is_object() || !request.contains("op") || !request["op"].is_string()) {
    *error = "a request is one JSON object with an \"op\"";
    return std::nullopt;
  }
  return request;
}

}  // namespace tarn::emu
