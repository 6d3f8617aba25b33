#pragma once
// A record file loaded as an ordered list of owned records (macro.bin, gun.bin).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files.hpp"

namespace tarn {

template <typename Record>
class RecordLibrary {
 public:
  // A missing file is an empty library. A file that exists but cannot be read (not a regular
  // file, unreadable, more than `max_records`) is an error and leaves the library as it was. A
  // trailing partial record is zero-filled and reported in `warnings`, and the file is kept as
  // found before the first save over it. `what` names the records in messages ("macro records").
  bool load(const std::filesystem::path& file, std::size_t max_records, std::string_view what,
            std::string* error = nullptr) {
    if (file.empty()) return load_from(RecordsRead<Record>{}, file, what, error);
    // The file as it is before reading: a later save refuses to go over another program's.
    const FileStamp before = file_stamp(file);
    if (!load_from(read_records<Record>(file, max_records, what), file, what, error)) return false;
    guard_.expected = before;
    return true;
  }
  // The same from what was read, in memory or from the file.
  bool load_from(RecordsRead<Record> read, const std::filesystem::path& file, std::string_view what,
                 std::string* error = nullptr) {
    if (read.status == FileRead::Status::error) {
      if (error) *error = read.error;
      return false;
    }
    records = std::move(read.records);
    warnings.clear();
    damaged_copy_.reset();
    guard_ = {};
    if (read.partial != 0) {
      const std::string name = file.empty() ? std::string("input") : file.string();
      warnings.push_back(name + ": " + files_detail::with_thousands(read.size) + " bytes is not a whole number of " +
                         std::string(what) + " (" + files_detail::with_thousands(Record::kSize) +
                         " bytes each); the last one has only " + files_detail::with_thousands(read.partial) +
                         " bytes, and the rest of it was filled with zeros");
      if (!file.empty()) {
        damaged_copy_ = damaged_copy_name(file);
        warnings.push_back(name + ": the file as found is kept as " + damaged_copy_->string() +
                           " before it is next saved");
      }
    }
    return true;
  }
  // Rewrites the whole file (an empty library gives an empty file), creating its folder. A
  // library without a file lives in memory only and saves nothing.
  bool save(const std::filesystem::path& file, std::string* error = nullptr) const {
    if (file.empty()) return true;
    std::error_code ec;
    if (file.has_parent_path() && !std::filesystem::is_directory(file.parent_path(), ec))
      create_store_folder(file.parent_path(), ec);
    if (damaged_copy_) {
      std::string why;
      if (std::filesystem::exists(resolve_links(file), ec) && !keep_copy(file, *damaged_copy_, &why)) {
        if (error) *error = why + "; not saved";
        return false;
      }
      damaged_copy_.reset();
    }
    const auto parts = record_parts(records);
    return save_store_file(file, parts, guard_, error);
  }
  // True when the last save was refused because another program changed the file meanwhile.
  bool changed_on_disk_refusal() const { return guard_.changed; }
  // True when the file is no longer the one this library last read or saved.
  bool changed_on_disk(const std::filesystem::path& file) const {
    return !file.empty() && guard_.expected && file_stamp(file) != *guard_.expected;
  }

  std::vector<Record> records;
  std::vector<std::string> warnings;  // what the last load found damaged

 private:
  mutable std::optional<std::filesystem::path> damaged_copy_;
  mutable GuardedSave guard_;
};

}  // namespace tarn
