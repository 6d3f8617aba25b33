/*
 * Shared helpers of tarnctl's commands. They include an error printer whose return value is the
 * exit status of a failed command, and validators that CLI11 runs on option text before any
 * command runs. A usage-error writer finds the subcommand the parse stopped in, names an unknown
 * command there and lists the real ones. The registration lets each family of commands add its
 * subcommands to the one app.
 */
#include "commands.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace tarn::cli {

int fail(const std::string& message) {
  std::fprintf(stderr, "tarnctl: %s\n", message.c_str());
  return 1;
}

namespace {

// Accepts only ASCII digits, at most nine of them, so any accepted value fits an int for a later
// std::atoi (999999999 is below 2^31). Empty text, signs such as "-1" or "+3", and spaces are
// rejected.
bool whole_number(const std::string& s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The command a parse stopped in: the deepest subcommand that was named.
CLI::App* deepest(CLI::App* app) {
  // Follows the first parsed subcommand down at each level. For "tarnctl virtual dump" it returns
  // the dump app; with no subcommand parsed it returns the app itself.
  for (CLI::App* sub : app->get_subcommands())
    if (sub->parsed()) return deepest(sub);
  return app;
}

std::string command_path(CLI::App* app) {
  std::string path;
  // Walks up through the parents and puts each name in front, so the root's name comes first and
  // the deepest command last.
  for (CLI::App* a = app; a; a = a->get_parent()) path = a->get_name() + (path.empty() ? "" : " " + path);
  return path;
}

}  // namespace

CLI::Validator index_check(const std::string& what) {
  return CLI::Validator(
      [what](std::string& value) {
        // CLI11 takes an empty string as a pass; any other string is the error it reports for the
        // option.
        return whole_number(value) ? std::string() : "'" + value + "' is not " + what + " (a whole number from 0)";
      },
      "INDEX");
}

CLI::Validator positive_check() {
  return CLI::Validator(
      [](std::string& value) {
        // whole_number runs first, so atoi only ever sees digits that fit an int. "0" and "000"
        // pass the digit check but fail as not above 0.
        return whole_number(value) && std::atoi(value.c_str()) > 0
                   ? std::string()
                   : "'" + value + "' is not a count (a whole number from 1)";
      },
      "COUNT");
}

CLI::Validator positive_seconds_check() {
  return CLI::Validator(
      [](std::string& value) {
        char* end = nullptr;
        // strtod must consume the whole text: "2s" leaves end at 's' and is rejected. The bounds
        // exclude 0, negatives, NaN (d > 0 is false), infinity and anything from 1e6 up.
        const double d = std::strtod(value.c_str(), &end);
        return (!value.empty() && end && *end == '\0' && d > 0 && d < 1e6)
                   ? std::string()
                   : "'" + value + "' is not a number of seconds above 0";
      },
      "SECONDS");
}

int usage_error(CLI::App& app, const CLI::ParseError& e) {
  CLI::App* at = deepest(&app);
  // The predicate accepts every subcommand, so this lists all commands available here, not just
  // the parsed ones.
  const auto commands = at->get_subcommands([](CLI::App*) { return true; });
  std::string names;
  for (const CLI::App* c : commands) names += (names.empty() ? "" : ", ") + c->get_name();
  const std::string where = command_path(at);
  // A word where a command was due is a command that does not exist.
  if (!commands.empty()) {
    std::string word;
    // The first remaining word that does not start with '-' is taken as the mistyped command.
    for (const std::string& r : at->remaining())
      if (!r.empty() && r[0] != '-') {
        word = r;
        break;
      }
    if (!word.empty()) {
      std::fprintf(stderr, "tarnctl: '%s' is not a command of %s; the commands are: %s\n", word.c_str(), where.c_str(),
                   names.c_str());
      return 2;
    }
    // Reported as a missing command only when no subcommand was named at all and CLI11 failed for
    // a missing required item.
    if (at->get_subcommands().empty() && dynamic_cast<const CLI::RequiredError*>(&e)) {
      std::fprintf(stderr, "tarnctl: %s needs a command: %s\n", where.c_str(), names.c_str());
      return 2;
    }
  }
  std::fprintf(stderr, "tarnctl: %s\n(see %s --help)\n", e.what(), where.c_str());
  return 2;
}

void register_commands(CLI::App& app, Options& options) {
  register_show_commands(app, options);
  register_library_commands(app, options);
  register_device_commands(app, options);
  register_virtual_commands(app, options);
  register_json_commands(app, options);
  register_setting_commands(app, options);
}

}  // namespace tarn::cli
