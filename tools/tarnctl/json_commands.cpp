// tarnctl export --json, tarnctl import --json

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "commands.hpp"
#include "settings/config_json.hpp"
#include "show_format.hpp"
#include "store/files.hpp"
#include "store/limits.hpp"
#include "store/stored_values.hpp"
#include "workspace.hpp"

namespace tarn::cli {

namespace {

using json = Json;

// Moves one configuration between the store and its JSON form. export_json converts the selected
// configuration, or the one --config names, using the sensor of Data.ini. It writes the result,
// indented by two spaces, to standard output or to a file. import_json reads the whole document
// before it opens the workspace for change, then parses and checks the document, adds it to the
// list and saves the list. register_json_commands adds both subcommands; their callbacks only put
// a closure in options.run, so the work starts after the command line has parsed.
int export_json(Options& options, int config, const std::string& file) {
  Workspace ws;
  std::string error;
  // Opened without Workspace::Access::change, unlike import, because export only reads the store.
  if (!ws.open(options.home, &error)) return fail(error);
  std::size_t index = ws.store.selected();
  if (config >= 0) {
    // Indices start at 0: with three configurations, --config 3 fails and the message names the
    // count 3.
    if (static_cast<std::size_t>(config) >= ws.store.configurations.size())
      return fail("there is no configuration " + std::to_string(config) + " (there are " +
                  std::to_string(ws.store.configurations.size()) + ")");
    index = static_cast<std::size_t>(config);
  }
  json doc;
  if (!configuration_to_json(ws.store.configurations[index], ws.description.sensor, &doc, &error)) return fail(error);
  const std::string text = doc.dump(2) + "\n";
  // Only a real file goes to refuse_store_target; an empty name or "-" means standard output and
  // skips the check. The check runs before anything is written.
  if (!file.empty() && file != "-" && !ws.refuse_store_target(file, &error)) return fail(error);
  if (file.empty() || file == "-") {
    std::cout << text;
    // A stream left bad after the write makes the command fail even though the text was handed
    // over.
    return std::cout.good() ? 0 : fail("standard output could not be written");
  }
  if (!write_file_atomic(file, ConstBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), &error))
    return fail(error);
  std::fprintf(stderr, "Exported configuration %zu \"%s\" to %s\n", index,
               printable(ws.store.configurations[index].name()).c_str(), file.c_str());
  return 0;
}

// A configuration's JSON form, raw bytes included, stays well below this; anything larger is not one.
constexpr std::uint64_t kMaxJsonDocumentBytes = 16u << 20;

// The document of `import --json FILE`: standard input for "-", as `export --json -` writes it.
FileRead read_document(const std::string& file) {
  if (file != "-") return read_file(file, kMaxJsonDocumentBytes);
  FileRead r;
  char buf[65536];
  // fread returns 0 both at end of input and on a read error; the ferror check below tells the two
  // apart.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, stdin)) > 0;) {
    // Checked before appending, so no more than the cap is ever held: 16777216 bytes pass, one
    // more fails, and the message shows 16 (the cap shifted right by 20).
    if (r.bytes.size() + n > kMaxJsonDocumentBytes) {
      r.status = FileRead::Status::error;
      r.error = "standard input: more than " + std::to_string(kMaxJsonDocumentBytes >> 20) +
                " MiB, which no configuration's JSON form is";
      return r;
    }
    r.bytes.insert(r.bytes.end(), buf, buf + n);
  }
  if (std::ferror(stdin)) {
    r.status = FileRead::Status::error;
    r.error = "standard input could not be read";
    return r;
  }
  r.status = FileRead::Status::ok;
  r.size = r.bytes.size();
  return r;
}

int import_json(Options& options, const std::string& path) {
  const std::string file = path == "-" ? std::string("standard input") : path;  // as messages name it
  // Read before the store is held: standard input may take its time.
  const FileRead r = read_document(path);
  // A failed read that carries no message of its own is reported as the file not being found.
  if (!r.ok()) return fail(r.error.empty() ? file + ": not found" : r.error);
  Workspace ws;
  std::string error;
  if (!ws.open(options.home, &error, Workspace::Access::change)) return fail(error);
  ConfigRecord record;
  JsonFormError bad;
  const std::string_view text(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
  if (!configuration_from_json_text(text, ws.description.sensor, &record, &bad))
    return fail(file + ": " + bad.text() + "; nothing was imported");
  // The pages give a level no step outside the sensor's range; neither does an import.
  if (const auto step = dpi_step_outside_range(record, ws.description.sensor))
    return fail(file + ": " + step->pointer + ": " + step->message + "; nothing was imported");
  // The steps travel as they are; say so when they were written for another sensor.
  if (const json doc = json::parse(text, nullptr, false); doc.is_object() && doc.contains("sensor") &&
                                                          doc["sensor"].is_number_integer() &&
                                                          doc["sensor"].get<int>() != ws.description.sensor)
    std::fprintf(stderr,
                 "tarnctl: %s was written for sensor %d, the mouse of Data.ini has %d: the DPI steps are kept\n",
                 file.c_str(), doc["sensor"].get<int>(), ws.description.sensor);
  // Just above, the text is parsed a second time without exceptions, only to read an integer
  // "sensor"; a mismatch warns but still imports. add_configuration gives the new entry's index,
  // or nullopt when the list already holds kMaxConfigurations.
  const std::optional<std::size_t> added = ws.store.add_configuration(record, record.name());
  if (!added)
    return fail("the list already holds " + std::to_string(kMaxConfigurations) +
                " configurations; nothing was imported");
  const std::size_t index = *added;
  StoreError save_error;
  if (!ws.store.save_configurations(&save_error)) return fail(save_error.message);
  std::printf("Imported configuration %zu \"%s\"\n", index, printable(ws.store.configurations[index].name()).c_str());
  return 0;
}

}  // namespace

// The arguments live in structs held by shared_ptr because CLI11 binds the options to their fields
// by reference, and the closures in options.run read them after this function has returned.
void register_json_commands(CLI::App& app, Options& options) {
  struct ExportArgs {
    bool json = false;
    int config = -1;
    std::string file;
  };
  auto e = std::make_shared<ExportArgs>();
  auto* exp = app.add_subcommand("export", "Write a configuration as JSON (docs/configuration-json.md)");
  exp->add_flag("--json", e->json, "The JSON form (required)")->required();
  exp->add_option("--config", e->config, "Configuration index, from 0 (default: the selected one)")
      ->check(index_check("a configuration index"));
  exp->add_option("file", e->file, "File to write (default: standard output)");
  exp->callback([&options, e] { options.run = [&options, e] { return export_json(options, e->config, e->file); }; });

  struct ImportArgs {
    bool json = false;
    std::string file;
  };
  auto i = std::make_shared<ImportArgs>();
  auto* imp =
      app.add_subcommand("import", "Add a configuration from its JSON form; a taken name gets \"_1\", \"_2\", ...");
  imp->add_flag("--json", i->json, "The JSON form (required)")->required();
  imp->add_option("file", i->file, "File to read (- for standard input)")->required();
  imp->callback([&options, i] { options.run = [&options, i] { return import_json(options, i->file); }; });
}

}  // namespace tarn::cli
