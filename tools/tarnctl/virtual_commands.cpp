// tarnctl virtual plug|unplug|press|dump|packets|reset-counters: controls a running
// tarn-virtual-mouse as a user would handle the real mouse (cable, on-board buttons) and shows
// what it holds.

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "commands.hpp"
#include "device/virtual_mouse_protocol.hpp"
#include "transport/virtual_transport.hpp"

namespace tarn::cli {

namespace {

using nlohmann::json;

// One instance holds the parsed arguments for every virtual subcommand; --socket belongs to the
// parent command and the others to their subcommands.
struct VirtualArgs {
  std::string socket;  // empty: TARN_VIRTUAL_MOUSE or the default
  std::string button;
  bool json = false;
};

// Sends one request; the reply when the server took it, else prints why and gives nullopt.
std::optional<json> ask(const VirtualArgs& args, const json& request) {
  // An explicit --socket wins; otherwise virtual_mouse_socket_path() picks the path.
  VirtualMouseClient client(args.socket.empty() ? virtual_mouse_socket_path() : std::filesystem::path(args.socket));
  std::string error;
  auto reply = client.request(request, &error);
  // No reply at all means the request never got an answer, so the message adds a hint that the
  // server may not be running.
  if (!reply) {
    fail(error + "; is tarn-virtual-mouse running?");
    return std::nullopt;
  }
  // A reply counts as accepted only when "ok" is present, is a boolean and is true. Anything else
  // is a refusal, explained by "error" when that is a string.
  if (!reply->contains("ok") || !(*reply)["ok"].is_boolean() || !(*reply)["ok"].get<bool>()) {
    const auto& e = (*reply)["error"];
    fail("the virtual mouse refused: " + (e.is_string() ? e.get<std::string>() : std::string("no reason given")));
    return std::nullopt;
  }
  return reply;
}

// Null becomes "-", a string is given without quotes and anything else as compact JSON, for
// example the number 1000 as "1000".
std::string text_of(const json& j) {
  if (j.is_null()) return "-";
  if (j.is_string()) return j.get<std::string>();
  return j.dump();
}

// Expects the "state" object of a dump reply. Fields read with get<> throw when their type is
// wrong; the others are streamed as JSON, so string values appear in quotes.
void print_state(const json& s) {
  std::cout << "Virtual mouse: " << (s["plugged"].get<bool>() ? "plugged in" : "unplugged") << ", firmware "
            << s["version"]["high"] << "." << s["version"]["low"] << ", sensor " << s["sensor"] << ", profile "
            << s["active_profile"] << " active\n";
  for (const auto& p : s["profiles"]) {
    const auto& set = p["settings"];
    std::cout << "\nProfile " << p["profile"] << ": " << text_of(p["report_rate_hz"]) << " Hz, DPI level "
              << p["dpi_level"] << " of " << set["dpi_level_count"] << ":";
    const int count = set["dpi_level_count"].get<int>();
    // As in print_show, the stored count is capped at 8 and the current level is bracketed.
    for (int i = 0; i < count && i < 8; ++i) {
      const auto& l = set["dpi_levels"][static_cast<std::size_t>(i)];
      std::cout << (i + 1 == p["dpi_level"].get<int>() ? " [" : " ")
                << (l["dpi"].is_null() ? "step " + text_of(l["step"]) : text_of(l["dpi"]))
                << (i + 1 == p["dpi_level"].get<int>() ? "]" : "");
    }
    std::cout << "\n  light mode " << set["light_mode"] << ", key response " << set["key_response_ms"]
              << " ms, sensitivity " << set["sensitivity"]["x"] << "/" << set["sensitivity"]["y"] << "\n";
    for (const auto& b : p["buttons"]) {
      std::printf("  %2d  %-11s  %s", b["button"].get<int>(), b["bytes"].get<std::string>().c_str(),
                  text_of(b["function"]).c_str());
      if (b.contains("key")) std::printf(" %s", b["key"].get<std::string>().c_str());
      if (b.contains("macro")) {
        const auto& m = b["macro"];
        // The temporary string built for the error lives until the end of the full expression, so
        // its c_str() stays valid for the whole printf call.
        std::printf(": %zu actions from block %d, loop %d%s", m["actions"].size(), m["first_block"].get<int>(),
                    m["loop"].get<int>(), m.contains("error") ? (" (" + text_of(m["error"]) + ")").c_str() : "");
      }
      if (b.contains("gun")) {
        const auto& g = b["gun"];
        std::printf(": slot %d, %zu bullets, colour %s%s", g["slot"].get<int>(), g["bullets"].size(),
                    text_of(g["colour"]).c_str(), g.contains("error") ? (" (" + text_of(g["error"]) + ")").c_str() : "");
      }
      std::printf("\n");
    }
    // The printf output of each profile is flushed before cout writes again.
    std::fflush(stdout);
  }
  const auto& c = s["counters"];
  std::cout << "\nReceived: " << c["reports"] << " reports (" << c["syncs"] << " sync), " << c["chunks"]
            << " chunks, " << c["gets"] << " reads answered; " << c["malformed"] << " malformed";
  // Rejected packets are shown as raw JSON, and only when there are any.
  if (!c["rejected"].empty()) std::cout << " " << c["rejected"].dump();
  std::cout << ", " << c["announcement_interrupted"] << " blocks cut short\n";
}

}  // namespace

// Returns without printing when given anything but an object with "profiles", so any reply can be
// passed in. A missing "plugged" reads as unplugged, and the counters line is printed only when
// "counters" exists.
void print_virtual_summary(const json& s) {
  if (!s.is_object() || !s.contains("profiles")) return;
  std::cout << "Virtual mouse: " << (s.value("plugged", false) ? "plugged in" : "unplugged") << ", profile "
            << s["active_profile"] << " of 5 active\n";
  for (const auto& p : s["profiles"])
    std::cout << "  profile " << p["profile"] << ": " << text_of(p["report_rate_hz"]) << " Hz, DPI level "
              << p["dpi_level"] << " of " << p["settings"]["dpi_level_count"] << "\n";
  if (s.contains("counters")) {
    const auto& c = s["counters"];
    std::cout << "  received " << c["reports"] << " reports and " << c["chunks"] << " chunks, " << c["malformed"]
              << " malformed\n";
  }
  std::cout << "(tarnctl virtual dump shows the whole on-board memory)\n";
}

void register_virtual_commands(CLI::App& app, Options& options) {
  auto args = std::make_shared<VirtualArgs>();
  auto* v = app.add_subcommand("virtual", "Control a running tarn-virtual-mouse");
  v->add_option("--socket", args->socket, "Socket of the virtual mouse (default $TARN_VIRTUAL_MOUSE or the runtime folder)");
  // Exactly one of plug, unplug, reset-counters, press, dump or packets must follow "virtual".
  v->require_subcommand(1);

  // simple makes a subcommand that sends {"op": op} and prints done on success. Its [&] capture is
  // used only while commands are registered; the run lambdas keep only args and the op and done
  // pointers, which point to string literals with static storage.
  auto simple = [&](const char* name, const char* help, const char* op, const char* done) {
    v->add_subcommand(name, help)->callback([&options, args, op, done] {
      options.run = [args, op, done] {
        if (!ask(*args, {{"op", op}})) return 1;
        std::cout << done << "\n";
        return 0;
      };
    });
  };
  simple("plug", "Plug the virtual mouse in (the configurator sees it arrive)", "plug", "plugged in");
  simple("unplug", "Unplug the virtual mouse (the configurator sees it go)", "unplug", "unplugged");
  simple("reset-counters", "Forget the packets received so far", "reset_counters", "counters reset");

  auto* press = v->add_subcommand("press", "Press an on-board button: profile, dpi or rate");
  press->add_option("button", args->button, "profile, dpi or rate")
      ->required()
      ->check(CLI::IsMember({"profile", "dpi", "rate"}));
  // The button is pressed first, then the state is fetched with a second request, so the value
  // printed is the one after the press.
  press->callback([&options, args] {
    options.run = [args] {
      if (!ask(*args, {{"op", "press"}, {"button", args->button}})) return 1;
      const auto state = ask(*args, {{"op", "dump"}});
      if (!state) return 1;
      const json& s = (*state)["state"];
      // active_profile is one-based, so the profile entry is looked up at active_profile - 1.
      const auto& p = s["profiles"][static_cast<std::size_t>(s["active_profile"].get<int>() - 1)];
      if (args->button == "profile") std::cout << "profile " << s["active_profile"] << "\n";
      if (args->button == "dpi") std::cout << "DPI level " << p["dpi_level"] << "\n";
      if (args->button == "rate") std::cout << text_of(p["report_rate_hz"]) << " Hz\n";
      return 0;
    };
  });

  auto* dump = v->add_subcommand("dump", "Show the decoded on-board memory and the packets received");
  dump->add_flag("--json", args->json, "Print JSON");
  dump->callback([&options, args] {
    options.run = [args] {
      const auto reply = ask(*args, {{"op", "dump"}});
      if (!reply) return 1;
      // --json prints only the "state" part of the reply, not the "ok" envelope.
      if (args->json)
        std::cout << (*reply)["state"].dump(2) << "\n";
      else
        print_state((*reply)["state"]);
      return 0;
    };
  });

  v->add_subcommand("packets", "List the last packets received, oldest first")->callback([&options, args] {
    options.run = [args] {
      const auto reply = ask(*args, {{"op", "packets"}});
      if (!reply) return 1;
      // Each packet arrives as a ready-made text line and is printed as it is.
      for (const auto& line : (*reply)["packets"]) std::cout << line.get<std::string>() << "\n";
      return 0;
    };
  });
}

}  // namespace tarn::cli
