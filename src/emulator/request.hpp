#pragma once
// Reading one request line of the virtual mouse's socket protocol (docs/virtual-mouse.md).

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tarn::emu {

// The request as a JSON object with a string "op"; nullopt with `error` set for anything else:
// not JSON, not an object, no "op", or a key given twice anywhere in it (a parser would keep one
// of the two, so `{"op":"ping","op":"factory_reset"}` must not reach the mouse as either).
std::optional<nlohmann::json> parse_request(std::string_view line, std::string* error);

}  // namespace tarn::emu
