// tarnctl macro ..., tarnctl gun ...

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "commands.hpp"
#include "show_format.hpp"
#include "workspace.hpp"

namespace tarn::cli {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Implements the macro and the gun subcommands once, as a template over the library type. Family
// holds what differs between them: the nouns, the file extensions and a pointer to the Workspace
// member that holds the library. register_family adds list, export and import below one top-level
// subcommand. Each callback only stores a closure in options.run that captures the family by value
// and the arguments through shared_ptr. list and export open the workspace only to read it. import
// checks the file extension and --folder first, and opens the workspace for change only after
// those checks pass.
std::string utf8(std::u16string_view s) { return utf16_to_utf8(s); }
std::string in_quotes(std::u16string_view s) { return "\"" + printable(s) + "\""; }

// The cast to unsigned char keeps std::tolower defined for bytes above 127, such as those in UTF-8
// names.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// What differs between the macro and the gun commands.
template <typename Library>
struct Family {
  const char* noun;        // "macro"
  const char* plural;      // "macros"
  const char* item_ext;    // ".mbin"
  const char* folder_ext;  // ".mbins"
  // Pointer to the Workspace member holding this family's library; it is used as
  // ws.*family.library once a workspace is open.
  Library Workspace::*library;
};

// Builds an array of folders in the library's order, each with its items as index, name and
// locked, with names converted from UTF-16 to UTF-8. list prints this array for --json and walks
// the same array for plain text, so both show the same entries.
template <typename Library>
json library_json(const Library& library) {
  json folders = json::array();
  for (std::size_t f : library.folders()) {
    const std::u16string name = library.folder_of(f);
    json items = json::array();
    for (std::size_t i : library.items(name))
      items.push_back({{"index", i}, {"name", utf8(library.name_of(i))}, {"locked", library.is_locked(i)}});
    folders.push_back({{"index", f}, {"name", utf8(name)}, {"items", items}});
  }
  return folders;
}

// Returns the first item of the folder, in the order items() gives, that names_equal matches to
// the name; returns nullopt when none matches.
template <typename Library>
std::optional<std::size_t> find_item(const Library& library, std::u16string_view folder, std::u16string_view name) {
  for (std::size_t i : library.items(folder))
    if (names_equal(library.name_of(i), name)) return i;
  return std::nullopt;
}

template <typename Library>
void register_family(CLI::App& app, Options& options, const Family<Library>& family, const std::string& help) {
  auto* cmd = app.add_subcommand(family.noun, help);
  cmd->require_subcommand(1);

  auto* list = cmd->add_subcommand("list", std::string("List the ") + family.plural + " by folder");
  // A shared bool rather than a local, because the flag is bound to it by reference and the
  // closures read it after register_family returns; the export and import arguments below are held
  // the same way.
  auto list_json = std::make_shared<bool>(false);
  list->add_flag("--json", *list_json, "Print JSON");
  list->callback([&options, family, list_json] {
    options.run = [&options, family, list_json] {
      Workspace ws;
      std::string error;
      if (!ws.open(options.home, &error)) return fail(error);
      const Library& library = ws.*family.library;
      const json folders = library_json(library);
      if (*list_json) {
        std::cout << json{{"folders", folders}}.dump(2) << "\n";
        return 0;
      }
      // With no folders, only this line is printed, because the loop below has nothing to walk.
      if (folders.empty()) std::cout << "No " << family.plural << ".\n";
      for (const auto& f : folders) {
        std::cout << printable(f["name"].get<std::string>()) << "/\n";
        for (const auto& i : f["items"])
          std::cout << "  " << i["index"].get<std::size_t>() << "  " << printable(i["name"].get<std::string>())
                    << (i["locked"].get<bool>() ? "  (protected)" : "") << "\n";
      }
      return 0;
    };
  });

  auto* exp = cmd->add_subcommand(
      "export", std::string("Export one ") + family.noun + " (with --name) or a whole folder to a file");
  auto exp_file = std::make_shared<std::string>();
  auto exp_folder = std::make_shared<std::string>();
  auto exp_name = std::make_shared<std::string>();
  auto exp_protected = std::make_shared<bool>(false);
  exp->add_option("file", *exp_file,
                  std::string("File to write (") + family.item_ext + " or " + family.folder_ext + ")")
      ->required();
  exp->add_option("--folder", *exp_folder, "Folder to export, or that holds the one to export")->required();
  exp->add_option("--name", *exp_name, std::string("Export only this ") + family.noun);
  exp->add_flag("--protected", *exp_protected, "Mark the written copies protected (the library stays as it is)");
  exp->callback([&options, family, exp_file, exp_folder, exp_name, exp_protected] {
    options.run = [&options, family, exp_file, exp_folder, exp_name, exp_protected] {
      Workspace ws;
      std::string error;
      if (!ws.open(options.home, &error)) return fail(error);
      // Runs before either kind of export, so a refused target is never written.
      if (!ws.refuse_store_target(*exp_file, &error)) return fail(error);
      const Library& library = ws.*family.library;
      const std::u16string folder = utf8_to_utf16(*exp_folder);
      const char* how = *exp_protected ? " (protected)" : "";
      // --name picks one item inside --folder; without --name, the whole folder goes to the file.
      if (!exp_name->empty()) {
        const std::u16string name = utf8_to_utf16(*exp_name);
        const auto index = find_item(library, folder, name);
        if (!index) return fail("folder " + in_quotes(folder) + " holds no " + family.noun + " " + in_quotes(name));
        const LibraryResult r = library.export_item(*index, *exp_file, *exp_protected);
        if (!r.ok()) return fail(r.error);
        // The folder and name printed are those stored in the library for the found index, not the
        // text that was typed.
        std::cout << "Exported " << family.noun << " "
                  << in_quotes(library.folder_of(*index) + u"/" + library.name_of(*index)) << " to " << *exp_file << how
                  << "\n";
        return 0;
      }
      const LibraryResult r = library.export_folder(folder, *exp_file, *exp_protected);
      if (!r.ok()) return fail(r.error);
      // The item count is read from the library after the export, using the same folder name.
      std::cout << "Exported folder " << in_quotes(folder) << " with " << library.items(folder).size() << " "
                << family.plural << " to " << *exp_file << how << "\n";
      return 0;
    };
  });

  auto* imp = cmd->add_subcommand("import", std::string("Import a ") + family.noun + " file (" + family.item_ext +
                                                ") or a folder file (" + family.folder_ext + ")");
  auto imp_file = std::make_shared<std::string>();
  auto imp_folder = std::make_shared<std::string>();
  imp->add_option("file", *imp_file, "File to read")->required();
  imp->add_option(
      "--folder", *imp_folder,
      std::string("Folder to put a single ") + family.noun + " in (default: a new folder named as in the file)");
  imp->callback([&options, family, imp_file, imp_folder] {
    options.run = [&options, family, imp_file, imp_folder] {
      // The extension is compared in lower case and includes its dot: "Pack.MBINS" gives ".mbins"
      // and counts as a folder file for macros.
      const std::string ext = lower(fs::path(*imp_file).extension().string());
      const bool folder_file = ext == family.folder_ext;
      if (!folder_file && ext != family.item_ext)
        return fail(*imp_file + ": expected a " + family.item_ext + " or " + family.folder_ext + " file");
      // Both checks run before the workspace is opened, so a wrong file or option never takes
      // change access.
      if (folder_file && !imp_folder->empty())
        return fail("--folder applies to single " + std::string(family.plural) +
                    "; a folder file makes its own folder");
      Workspace ws;
      std::string error;
      if (!ws.open(options.home, &error, Workspace::Access::change)) return fail(error);
      Library& library = ws.*family.library;
      if (folder_file) {
        const Imported r = library.import_folder(*imp_file);
        if (!r.ok()) return fail(r.error);
        for (const auto& note : r.notes) std::fprintf(stderr, "tarnctl: %s: %s\n", imp_file->c_str(), note.c_str());
        const std::size_t items = library.items(r.folder).size();
        std::cout << "Created folder " << in_quotes(r.folder) << " with " << items << " " << family.plural
                  << " (library indices " << r.first << ".." << r.first + r.count - 1 << ")\n";
        return 0;
      }
      // Without --folder, nullopt is passed, and the import reports in new_folder whether it
      // created a folder.
      std::optional<std::u16string> folder;
      if (!imp_folder->empty()) folder = utf8_to_utf16(*imp_folder);
      const Imported r = folder ? library.import_item(*imp_file, std::u16string_view(*folder))
                                : library.import_item(*imp_file, std::nullopt);
      if (!r.ok()) return fail(r.error);
      for (const auto& note : r.notes) std::fprintf(stderr, "tarnctl: %s: %s\n", imp_file->c_str(), note.c_str());
      if (r.new_folder) std::cout << "Created folder " << in_quotes(r.folder) << " (library index " << r.first << ")\n";
      std::cout << "Imported " << family.noun << " " << in_quotes(r.name) << " into folder " << in_quotes(r.folder)
                << " (library index " << r.item << ")" << (library.is_locked(r.item) ? ", protected" : "") << "\n";
      return 0;
    };
  });
}

}  // namespace

// Each Family is a temporary passed by reference, but register_family copies it into every
// closure, so it may end with this call.
void register_library_commands(CLI::App& app, Options& options) {
  register_family(app, options, Family<MacroLibrary>{"macro", "macros", ".mbin", ".mbins", &Workspace::macros},
                  "Macro library: list, export, import");
  register_family(app, options, Family<GunLibrary>{"gun", "guns", ".gbin", ".gbins", &Workspace::guns},
                  "Recoil patterns (guns): list, export, import");
}

}  // namespace tarn::cli
