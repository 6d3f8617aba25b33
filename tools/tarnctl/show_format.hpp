#pragma once
// What `tarnctl show` and `tarnctl list` print, built apart from the commands so that a fuzz
// target can run it on any store.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>

#include "workspace.hpp"

namespace tarn::cli {

// A name as a terminal may show it: control characters (and the characters that reorder or break
// lines) written as \xNN or \uNNNN, so that a stored name cannot recolour the terminal or fake
// lines of output.
std::string printable(std::string_view utf8);
std::string printable(std::u16string_view name);

nlohmann::json show_json(const Workspace& ws, std::size_t config);
void print_show(const nlohmann::json& j, std::ostream& out);

nlohmann::json list_json(const Workspace& ws);
void print_list(const nlohmann::json& j, std::ostream& out);

}  // namespace tarn::cli
