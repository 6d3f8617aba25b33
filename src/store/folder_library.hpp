#pragma once
// A library of fixed-size records grouped in named folders. The macro library (macro.bin) and the
// gun library (gun.bin) differ only in their record layout, which a traits class supplies:
//
//   using Record;                                  FixedRecord<N>
//   static constexpr Text item_name;               the item's own name (the folder name is at 0)
//   static constexpr Scalar<std::uint32_t> locked, record_type;
//   static constexpr Scalar<std::int32_t> button_index;   button field naming the library record
//   static constexpr std::uint8_t function;        function code of a button that carries an item
//   static constexpr const char* noun;             "macro", "gun": for messages
//   static constexpr std::size_t max_records;      the most the library keeps (limits.hpp)
//   static void init_item(View record);            what a new item holds besides its names
//   static void copy_to_button(ConstView record, View button);  the copy that follows edits
//   static std::string clamp_counts(View item);    an imported item's counts brought within their
//                                                  limits; what was changed, or empty
//
// Every change is saved at once. A change is built on a copy of the list and kept only when the
// save succeeded, so an operation that reports an error has changed nothing, in memory or on disk.
// A library without a file lives in memory only (tests, fuzzing).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files.hpp"
#include "library.hpp"
#include "limits.hpp"
#include "records.hpp"
#include "store.hpp"
#include "text.hpp"

namespace tarn {

struct LibraryResult {
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

struct Added : LibraryResult {
  std::size_t index = 0;  // library index of the new record
};
struct Renamed : LibraryResult {
  std::size_t count = 0;  // records whose name changed
};
struct Removed : LibraryResult {
  std::vector<std::size_t> indices;  // library indices as they were before the removal, ascending
  // What the buttons of the configurations made of it (remove_item, remove_folder).
  bool buttons_changed = false;  // some button record changed: profile.bin was saved
  bool current_changed = false;  // the current configuration's buttons need a redraw
  std::string save_error;        // profile.bin could not be saved (a save on the calling thread only)
};
struct Imported : LibraryResult {
  std::u16string folder;           // the folder that received the records
  bool new_folder = false;         // a folder record was appended; it is the record at `first`
  std::size_t first = 0;           // library index of the first appended record
  std::size_t count = 0;           // records appended
  std::size_t item = 0;            // single-item import: the item's library index
  std::u16string name;             // single-item import: the item's name
  std::vector<std::string> notes;  // what the import changed to follow the library's rules
};

enum class CopyRefresh { edited, deleted };

namespace library_detail {

inline std::string quoted(std::u16string_view name) { return "\"" + utf16_to_utf8(name) + "\""; }

// Names must survive the 50-unit fields unchanged, or two different names could be stored as one.
inline std::string name_problem(std::u16string_view name, std::string_view what) {
  if (name.empty()) return std::string(what) + " name is empty";
  if (name.find(u'\0') != std::u16string_view::npos) return std::string(what) + " name contains a zero character";
  if (name.size() > kNameMaxChars)
    return std::string(what) + " name " + quoted(name) + " is longer than " + std::to_string(kNameMaxChars) +
           " characters";
  return {};
}

// A result that carries only its error.
template <typename Result>
Result failed(std::string error) {
  Result r;
  r.error = std::move(error);
  return r;
}

inline std::u16string base_name(const std::filesystem::path& path) { return utf8_to_utf16(path.stem().string()); }

// A name as the library keeps it: at most 49 characters (a field read without its terminator
// holds 50), cut without splitting a character.
inline std::u16string kept_name(std::u16string_view name) { return std::u16string(fit_name(name)); }

inline std::string read_problem(const FileRead& r, const std::filesystem::path& path) {
  if (r.status == FileRead::Status::missing) return path.string() + ": no such file";
  return r.error.empty() ? path.string() + ": cannot be read" : r.error;
}

// Copies a name field keeping at most 49 characters and always a terminator, so that a source
// field without a terminator never yields one in the button record.
inline void copy_name(ConstView from, Text from_field, View to, Text to_field) {
  const ConstBytes src = from.bytes().subspan(from_field.offset, from_field.width());
  const Bytes dst = to.bytes().subspan(to_field.offset, to_field.width());
  const std::size_t keep = (dst.size() < src.size() ? dst.size() : src.size()) - 2;
  for (std::size_t i = 0; i < keep; ++i) dst[i] = src[i];
  for (std::size_t i = keep; i < dst.size(); ++i) dst[i] = 0;
}

}  // namespace library_detail

template <typename Traits>
class FolderLibrary {
 public:
  using traits_type = Traits;
  using Record = typename Traits::Record;

  explicit FolderLibrary(std::filesystem::path file = {}) : file_(std::move(file)) {}

  const std::filesystem::path& file() const { return file_; }
  void set_file(std::filesystem::path file) { file_ = std::move(file); }

  // A missing file is an empty library. A trailing partial record is zero-filled and reported in
  // warnings(); the file is kept as found before the first save over it. A file that exists but
  // cannot be read (not a regular file, unreadable, more than Traits::max_records records) leaves
  // the list as it was and is never overwritten: until a later load succeeds every change is
  // refused with the reason, since saving would destroy the file.
  bool load(std::string* error = nullptr) {
    return loaded(store_.load(file_, Traits::max_records, records_name(), error_sink()), error);
  }
  // The same from bytes in memory, as if the library's file held them.
  bool load_from(ConstBytes bytes, std::string* error = nullptr) {
    return loaded(store_.load_from(records_from_bytes<Record>(bytes, Traits::max_records, records_name(),
                                                              file_.empty() ? "input" : file_.string()),
                                   file_, records_name(), error_sink()),
                  error);
  }
  // What the last load found damaged, one line each, for the user.
  const std::vector<std::string>& warnings() const { return store_.warnings; }

  // Rewrites the whole file. Editors that change records in place call it after each change.
  LibraryResult save() const {
    LibraryResult r;
    if (!unreadable_.empty())
      r.error = unreadable_ + "; not saved, so as not to overwrite it";
    else if (!store_.save(file_, &r.error) && r.error.empty())
      r.error = file_.string() + ": cannot be written";
    return r;
  }

  const std::vector<Record>& records() const { return store_.records; }
  std::vector<Record>& records() { return store_.records; }
  std::size_t size() const { return store_.records.size(); }
  const Record* at(long long i) const { return record_at(store_.records, i); }
  Record* at(long long i) { return record_at(store_.records, i); }

  bool is_folder(std::size_t i) const { return get(i, Traits::record_type) == lib::kFolderRecord; }
  bool is_item(std::size_t i) const { return i < size() && !is_folder(i); }
  bool is_locked(std::size_t i) const { return get(i, Traits::locked) == 1; }
  std::u16string folder_of(std::size_t i) const { return i < size() ? at(i)->view().get(lib::folder_name) : u""; }
  std::u16string name_of(std::size_t i) const { return i < size() ? at(i)->view().get(Traits::item_name) : u""; }

  // Folder records in library order: the folder list.
  std::vector<std::size_t> folders() const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < size(); ++i)
      if (is_folder(i)) out.push_back(i);
    return out;
  }
  // Items of one folder in library order.
  std::vector<std::size_t> items(std::u16string_view folder) const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < size(); ++i)
      if (!is_folder(i) && names_equal(folder_of(i), folder)) out.push_back(i);
    return out;
  }
  // Any record, folder or item, carrying this folder name.
  bool folder_exists(std::u16string_view name) const { return tarn::folder_exists(records(), name); }
  bool item_exists(std::u16string_view folder, std::u16string_view name) const {
    return tarn::item_exists(records(), folder, name);
  }
  // The folder record of this name, if there is one.
  std::optional<std::size_t> find_folder(std::u16string_view name) const {
    for (std::size_t i = 0; i < size(); ++i)
      if (is_folder(i) && names_equal(folder_of(i), name)) return i;
    return std::nullopt;
  }

  Added add_folder(std::u16string_view name) {
    Added r;
    r.error = library_detail::name_problem(name, "folder");
    if (r.ok()) r.error = room_for(1);
    if (r.ok() && folder_exists(name)) r.error = "a folder named " + library_detail::quoted(name) + " exists";
    if (!r.ok()) return r;
    r.index = size();
    r.error = change([&](std::vector<Record>& next) {
      next.push_back(folder_record(name));
      return std::string();
    });
    return r;
  }

  Added add_item(std::u16string_view folder, std::u16string_view name) {
    Added r;
    const auto f = find_folder(folder);
    if (!f) r.error = "there is no folder " + library_detail::quoted(folder);
    if (r.ok()) r.error = library_detail::name_problem(name, Traits::noun);
    if (r.ok()) r.error = room_for(1);
    if (r.ok() && item_exists(folder, name))
      r.error = "folder " + library_detail::quoted(folder) + " already holds " + library_detail::quoted(name);
    if (!r.ok()) return r;
    r.index = size();
    r.error = change([&](std::vector<Record>& next) {
      Record item;
      View v = item.view();
      v.set(lib::folder_name, folder_of(*f));
      v.set(Traits::item_name, name);
      v.set(Traits::record_type, lib::kItemRecord);
      Traits::init_item(v);
      next.push_back(std::move(item));
      return std::string();
    });
    return r;
  }

  // Every record of the folder, the folder record and its items, gets the new name.
  Renamed rename_folder(std::u16string_view old_name, std::u16string_view new_name) {
    Renamed r;
    if (!folder_exists(old_name)) r.error = "there is no folder " + library_detail::quoted(old_name);
    if (r.ok()) r.error = library_detail::name_problem(new_name, "folder");
    if (r.ok() && !names_equal(old_name, new_name) && folder_exists(new_name))
      r.error = "a folder named " + library_detail::quoted(new_name) + " exists";
    if (!r.ok()) return r;
    r.error = change([&](std::vector<Record>& next) {
      for (auto& rec : next) {
        if (!names_equal(rec.view().get(lib::folder_name), old_name)) continue;
        rec.view().set(lib::folder_name, new_name);
        ++r.count;
      }
      return std::string();
    });
    if (!r.ok()) r.count = 0;
    return r;
  }

  // Renames an item, locked ones included. The caller refreshes the button copies afterwards.
  LibraryResult rename_item(std::size_t index, std::u16string_view new_name) {
    LibraryResult r;
    if (!is_item(index)) r.error = no_item(index);
    if (r.ok()) r.error = library_detail::name_problem(new_name, Traits::noun);
    if (r.ok()) {
      const std::u16string folder = folder_of(index);
      for (std::size_t i = 0; i < size() && r.ok(); ++i)
        if (i != index && !is_folder(i) && names_equal(folder_of(i), folder) && names_equal(name_of(i), new_name))
          r.error = "folder " + library_detail::quoted(folder) + " already holds " + library_detail::quoted(new_name);
    }
    if (!r.ok()) return r;
    r.error = change([&](std::vector<Record>& next) {
      next[index].view().set(Traits::item_name, new_name);
      return std::string();
    });
    return r;
  }

  // Removes one item; later records move down by one. The library alone: remove_item also
  // makes the buttons follow.
  Removed delete_item(std::size_t index) {
    Removed r;
    if (!is_item(index)) r.error = no_item(index);
    if (!r.ok()) return r;
    r.error = change([&](std::vector<Record>& next) {
      next.erase(next.begin() + static_cast<std::ptrdiff_t>(index));
      return std::string();
    });
    if (r.ok()) r.indices.push_back(index);
    return r;
  }

  // Removes the folder record and every item of the folder. The library alone: remove_folder
  // also makes the buttons follow.
  Removed delete_folder(std::u16string_view name) {
    Removed r;
    for (std::size_t i = 0; i < size(); ++i)
      if (names_equal(folder_of(i), name)) r.indices.push_back(i);
    if (r.indices.empty()) r.error = "there is no folder " + library_detail::quoted(name);
    if (!r.ok()) return r;
    r.error = change([&](std::vector<Record>& next) {
      std::vector<Record> kept;
      kept.reserve(next.size() - r.indices.size());
      for (std::size_t i = 0; i < next.size(); ++i)
        if (!names_equal(next[i].view().get(lib::folder_name), name)) kept.push_back(std::move(next[i]));
      next = std::move(kept);
      return std::string();
    });
    if (!r.ok()) r.indices.clear();
    return r;
  }

  // Writes one item as a file of its own. A protected export sets `locked` in the written copy
  // only; the library keeps its value.
  LibraryResult export_item(std::size_t index, const std::filesystem::path& file, bool protect) const {
    LibraryResult r;
    if (!is_item(index)) {
      r.error = no_item(index);
      return r;
    }
    return write_records({index}, file, protect);
  }

  // Writes the folder record and the folder's items, in library order.
  LibraryResult export_folder(std::u16string_view folder, const std::filesystem::path& file, bool protect) const {
    std::vector<std::size_t> members;
    for (std::size_t i = 0; i < size(); ++i)
      if (names_equal(folder_of(i), folder)) members.push_back(i);
    if (members.empty())
      return library_detail::failed<LibraryResult>("there is no folder " + library_detail::quoted(folder));
    return write_records(members, file, protect);
  }

  // Imports the first record of an item file.
  // Into `folder`: the item is named after the file's base name, or its first free "%s_%d" form.
  // Without a folder: a new folder named after the record's own folder name (first free form;
  // the file's base name when the record has none) is appended, then the item, which keeps its
  // own name (the file's base name when it has none), cut to 49 characters.
  // The record keeps its content and lock flag; counts past their limits are brought within
  // them (Imported::notes says so). It always becomes an item, since a folder record imported
  // as an item would show its folder twice. Only the first record is read, whatever follows.
  Imported import_item(const std::filesystem::path& file, std::optional<std::u16string_view> folder) {
    const FileRead read = read_file_head(file, Record::kSize);
    if (!read.ok()) return library_detail::failed<Imported>(library_detail::read_problem(read, file));
    return import_item(ConstBytes(read.bytes), library_detail::base_name(file), folder, file.string());
  }
  // The same for the content of an item file already in memory; `base` stands for the file's
  // base name, `source` names it in messages.
  Imported import_item(ConstBytes content, std::u16string_view base, std::optional<std::u16string_view> folder,
                       const std::string& source = "input") {
    Imported r;
    std::optional<std::size_t> target;
    if (folder) {
      target = find_folder(*folder);
      if (!target) r.error = "there is no folder " + library_detail::quoted(*folder);
    }
    if (!r.ok()) return r;
    if (content.size() < Record::kSize)
      r.error = source + ": holds " + std::to_string(content.size()) + " bytes, less than one " + Traits::noun + " (" +
                std::to_string(Record::kSize) + " bytes)";
    if (r.ok()) r.error = room_for(target ? 1 : 2);
    if (!r.ok()) return r;

    Record item(content.first(Record::kSize));
    View v = item.view();
    v.set(Traits::record_type, lib::kItemRecord);
    if (std::string note = Traits::clamp_counts(v); !note.empty()) r.notes.push_back(std::move(note));
    if (target) {
      r.folder = folder_of(*target);
      r.name = unique_name(base, [&](std::u16string_view n) { return item_exists(r.folder, n); });
    } else {
      std::u16string wanted = library_detail::kept_name(v.get(lib::folder_name));
      if (wanted.empty()) wanted = base;
      r.folder = unique_name(wanted, [&](std::u16string_view n) { return folder_exists(n); });
      r.name = library_detail::kept_name(v.get(Traits::item_name));
      if (r.name.empty()) r.name = library_detail::kept_name(base);
      r.new_folder = true;
    }
    if (r.folder.empty() || r.name.empty()) {
      r.error = source + ": no usable name for the " + (r.folder.empty() ? "folder" : Traits::noun);
      return r;
    }
    v.set(lib::folder_name, r.folder);
    v.set(Traits::item_name, r.name);  // a name without terminator gets one
    r.first = size();
    r.error = change([&](std::vector<Record>& next) {
      if (r.new_folder) next.push_back(folder_record(r.folder));
      next.push_back(std::move(item));
      return std::string();
    });
    if (!r.ok()) return library_detail::failed<Imported>(std::move(r.error));
    r.count = r.new_folder ? 2 : 1;
    r.item = r.first + r.count - 1;
    return r;
  }

  // Imports a folder file as a new folder named after the file's base name (first free "%s_%d"
  // form). The folder gets exactly one folder record: the file's first one, or a new one in front
  // when the file has none, so the imported items always show in the folder list. Items follow
  // the library's rules: names cut to 49 characters, a nameless item named after the file, a
  // name taken earlier in the folder given its first free "%s_%d" form, counts brought within
  // their limits; they keep their lock flag and content otherwise.
  Imported import_folder(const std::filesystem::path& file) {
    const FileRead read = read_file(file, static_cast<std::uint64_t>(Traits::max_records) * Record::kSize);
    if (!read.ok()) return library_detail::failed<Imported>(library_detail::read_problem(read, file));
    return import_folder(ConstBytes(read.bytes), library_detail::base_name(file), file.string());
  }
  Imported import_folder(ConstBytes content, std::u16string_view base, const std::string& source = "input") {
    Imported r;
    if (content.empty() || content.size() % Record::kSize != 0)
      r.error = source + ": " + std::to_string(content.size()) + " bytes is not a whole number of " + Traits::noun +
                " records (" + std::to_string(Record::kSize) + " bytes each)";
    if (!r.ok()) return r;

    r.folder = unique_name(base, [&](std::u16string_view n) { return folder_exists(n); });
    if (r.folder.empty()) {
      r.error = source + ": no usable name for the folder";
      return r;
    }
    std::vector<Record> incoming;
    bool has_folder_record = false;
    std::size_t renamed = 0;
    std::size_t clamped = 0;
    for (std::size_t at = 0; at < content.size(); at += Record::kSize) {
      Record rec(content.subspan(at, Record::kSize));
      View v = rec.view();
      v.set(lib::folder_name, r.folder);
      if (v.get(Traits::record_type) == lib::kFolderRecord) {
        if (has_folder_record) continue;
        has_folder_record = true;
        incoming.push_back(std::move(rec));
        continue;
      }
      if (!Traits::clamp_counts(v).empty()) ++clamped;
      const std::u16string read_name = v.get(Traits::item_name);
      std::u16string wanted = library_detail::kept_name(read_name);
      if (wanted.empty()) wanted = library_detail::kept_name(base);
      const std::u16string name = unique_name(wanted, [&](std::u16string_view n) {
        for (const Record& other : incoming)
          if (other.view().get(Traits::record_type) != lib::kFolderRecord &&
              names_equal(other.view().get(Traits::item_name), n))
            return true;
        return false;
      });
      if (name != read_name) ++renamed;
      v.set(Traits::item_name, name);
      incoming.push_back(std::move(rec));
    }
    if (!has_folder_record) {
      incoming.insert(incoming.begin(), folder_record(r.folder));
      r.new_folder = true;
    }
    if (renamed)
      r.notes.push_back(std::to_string(renamed) + " " + Traits::noun +
                        "(s) renamed: a name was empty, longer than 49 characters or taken in the folder");
    if (clamped)
      r.notes.push_back(std::to_string(clamped) + " " + Traits::noun +
                        "(s) with counts past their limits, cut to them");
    r.error = room_for(incoming.size());
    if (!r.ok()) return r;
    r.first = size();
    r.count = incoming.size();
    r.error = change([&](std::vector<Record>& next) {
      for (auto& rec : incoming) next.push_back(std::move(rec));
      return std::string();
    });
    if (!r.ok()) return library_detail::failed<Imported>(std::move(r.error));
    return r;
  }

 private:
  std::uint32_t get(std::size_t i, Scalar<std::uint32_t> f) const { return i < size() ? at(i)->view().get(f) : 0; }

  static std::string records_name() { return std::string(Traits::noun) + " records"; }

  // The load's own result: a failed load keeps the file from being saved over.
  bool loaded(bool ok, std::string* error) {
    if (ok) {
      unreadable_.clear();
      return true;
    }
    if (unreadable_.empty()) unreadable_ = file_.string() + ": cannot be read";
    if (error) *error = unreadable_;
    return false;
  }
  std::string* error_sink() {
    unreadable_.clear();
    return &unreadable_;
  }

  // Refuses a change that would take the library past the records it keeps.
  std::string room_for(std::size_t more) const {
    if (size() + more <= Traits::max_records) return {};
    return std::string("the ") + Traits::noun + " library holds " + files_detail::with_thousands(size()) +
           " records; " + files_detail::with_thousands(more) + " more would pass the limit of " +
           files_detail::with_thousands(Traits::max_records);
  }

  static Record folder_record(std::u16string_view name) {
    Record rec;
    rec.view().set(lib::folder_name, name);
    rec.view().set(Traits::record_type, lib::kFolderRecord);
    return rec;
  }

  std::string no_item(std::size_t index) const {
    return "there is no " + std::string(Traits::noun) + " at index " + std::to_string(index);
  }

  LibraryResult write_records(const std::vector<std::size_t>& which, const std::filesystem::path& file,
                              bool protect) const {
    std::vector<Record> out;
    out.reserve(which.size());
    for (std::size_t i : which) {
      out.push_back(records()[i]);
      if (protect) out.back().view().set(Traits::locked, 1);
    }
    LibraryResult r;
    if (!write_file_atomic(file, join_records(out), &r.error) && r.error.empty())
      r.error = file.string() + ": cannot be written";
    return r;
  }

  // Applies `edit` to a copy of the list, saves the copy and keeps it only when the save worked.
  std::string change(const std::function<std::string(std::vector<Record>&)>& edit) {
    std::vector<Record> next = store_.records;
    std::string error = edit(next);
    if (!error.empty()) return error;
    std::swap(next, store_.records);
    const LibraryResult saved = save();
    if (!saved.ok()) std::swap(next, store_.records);
    return saved.error;
  }

  std::filesystem::path file_;
  std::string unreadable_;  // why the last load failed; empty when the file may be written
  RecordLibrary<Record> store_;
};

// Follows a library change in the button copies of every configuration: after an edit every
// button carrying item `index` gets the item's current copy (an index that names no item changes
// nothing); after a deletion those buttons get their default function and keep their index.
// Only buttons that carry the library's function are touched: a button that once held the item
// and now does something else keeps what it does, and its shared fields (`item_count`,
// `item_name`) stay as they are. Returns whether configuration `current` had such a button.
template <typename Traits>
bool refresh_copies(std::vector<ConfigRecord>& configurations, const FolderLibrary<Traits>& library, long long index,
                    std::size_t current, CopyRefresh what) {
  if (index < 0) return false;
  const typename Traits::Record* item = nullptr;
  if (what == CopyRefresh::edited) {
    if (!library.is_item(static_cast<std::size_t>(index))) return false;
    item = library.at(index);
  }
  bool touched_current = false;
  for (std::size_t c = 0; c < configurations.size(); ++c) {
    for (std::size_t p = 0; p < cfg::kProfiles; ++p) {
      const ProfileView profile = configurations[c].profile(p);
      for (std::size_t b = 0; b < prof::kButtons; ++b) {
        View button = profile.button(b);
        if (button.get(Traits::button_index) != index) continue;
        if (button.get(btn::function_code) != Traits::function) continue;
        if (item)
          Traits::copy_to_button(item->view(), button);
        else
          button.set(btn::function_code, default_function(b));
        if (c == current) touched_current = true;
      }
    }
  }
  return touched_current;
}

// What a button carrying a removed record keeps: a deleted item takes its function with it (the
// button falls back to its default); a deleted folder leaves its buttons their function and copy.
enum class RemovedItems { fall_back, keep_copies };

// Library indices after records left the library: a button naming a removed record names no
// record (-1), so that a later edit of whatever record moves into its old place never reaches it,
// and, with `fall_back`, gets its default function when it still carries the library's function;
// a button naming a later record follows it down. `removed` holds the indices as they were before
// the removal, ascending. Returns which configurations changed; `touched_current` tells whether
// configuration `current` was among them.
template <typename Traits>
bool follow_removal(std::vector<ConfigRecord>& configurations, const std::vector<std::size_t>& removed,
                    std::size_t current, bool* touched_current = nullptr, RemovedItems what = RemovedItems::fall_back) {
  bool changed = false;
  if (touched_current) *touched_current = false;
  if (removed.empty()) return false;
  for (std::size_t c = 0; c < configurations.size(); ++c) {
    for (std::size_t p = 0; p < cfg::kProfiles; ++p) {
      const ProfileView profile = configurations[c].profile(p);
      for (std::size_t b = 0; b < prof::kButtons; ++b) {
        View button = profile.button(b);
        const std::int32_t index = button.get(Traits::button_index);
        if (index < 0) continue;
        const auto at = static_cast<std::size_t>(index);
        const auto below = std::lower_bound(removed.begin(), removed.end(), at);
        if (below != removed.end() && *below == at) {
          button.set(Traits::button_index, -1);
          if (what == RemovedItems::fall_back && button.get(btn::function_code) == Traits::function)
            button.set(btn::function_code, default_function(b));
        } else if (below != removed.begin()) {
          button.set(Traits::button_index,
                     static_cast<std::int32_t>(at - static_cast<std::size_t>(below - removed.begin())));
        } else {
          continue;
        }
        changed = true;
        if (c == current && touched_current) *touched_current = true;
      }
    }
  }
  return changed;
}

namespace library_detail {

// The buttons of every configuration follow a removal that `r` describes; profile.bin is saved
// when a button changed.
template <typename Traits>
void follow(SharedConfigurations configs, Removed& r, RemovedItems what) {
  if (!r.ok()) return;
  {
    std::lock_guard lock(configs.lock);
    r.buttons_changed = follow_removal<Traits>(configs.store.configurations, r.indices, configs.store.selected(),
                                               &r.current_changed, what);
  }
  if (r.buttons_changed) r.save_error = configs.save_configurations();
}

}  // namespace library_detail

// Removes library item `index` and makes the buttons of every configuration follow (see
// follow_removal); macro.bin or gun.bin and, when a button changed, profile.bin are saved. The
// one call the library pages make to delete an item.
template <typename Traits>
Removed remove_item(FolderLibrary<Traits>& library, SharedConfigurations configs, std::size_t index) {
  Removed r = library.delete_item(index);
  library_detail::follow<Traits>(configs, r, RemovedItems::fall_back);
  return r;
}

// The same for a folder with all its items, except that the buttons carrying them keep their
// function and copy (they name no record from then on).
template <typename Traits>
Removed remove_folder(FolderLibrary<Traits>& library, SharedConfigurations configs, std::u16string_view name) {
  Removed r = library.delete_folder(name);
  library_detail::follow<Traits>(configs, r, RemovedItems::keep_copies);
  return r;
}

// How many buttons of all configurations carry an item of folder `name` (by index and function):
// what a folder delete would leave as copies no longer in the library.
template <typename Traits>
std::size_t buttons_using_folder(const std::vector<ConfigRecord>& configurations, const FolderLibrary<Traits>& library,
                                 std::u16string_view name) {
  std::vector<std::size_t> items = library.items(name);
  std::sort(items.begin(), items.end());
  std::size_t count = 0;
  for (const ConfigRecord& c : configurations)
    for (std::size_t p = 0; p < cfg::kProfiles; ++p)
      for (std::size_t b = 0; b < prof::kButtons; ++b) {
        const ConstView button = c.profile(p).button(b);
        const std::int32_t index = button.get(Traits::button_index);
        if (index >= 0 && button.get(btn::function_code) == Traits::function &&
            std::binary_search(items.begin(), items.end(), static_cast<std::size_t>(index)))
          ++count;
      }
  return count;
}

// Gives button `b` library item `index`: the button records the index and gets the function and
// a full copy (folder and name limited to 49 characters). When the index names no item the button
// gets its default function and nothing is copied. Returns the function code the button now has.
// The caller sets the options its dialog returned (`repeat_mode` and the like).
template <typename Traits>
std::uint8_t assign_item(View button, std::size_t b, const FolderLibrary<Traits>& library, std::int32_t index) {
  button.set(Traits::button_index, index);
  if (index < 0 || !library.is_item(static_cast<std::size_t>(index))) {
    button.set(btn::function_code, default_function(b));
    return default_function(b);
  }
  const ConstView item = library.at(index)->view();
  library_detail::copy_name(item, lib::folder_name, button, btn::item_folder);
  Traits::copy_to_button(item, button);
  button.set(btn::function_code, Traits::function);
  return Traits::function;
}

}  // namespace tarn
