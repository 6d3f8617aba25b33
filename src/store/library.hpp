#pragma once
// A record file loaded as an ordered list of owned records (macro.bin, gun.bin).

#include <filesystem>
#include <string>
#include <vector>

#include "files.hpp"

namespace tarn {

template <typename Record>
class RecordLibrary {
 public:
  // A missing file is an empty library; a trailing partial record is zero-filled. A file that
  // exists but cannot be read is an error and leaves the library as it was.
  bool load(const std::filesystem::path& file, std::string* error = nullptr) {
    auto r = read_records<Record>(file);
    if (r.status == FileRead::Status::error) {
      if (error) *error = r.error;
      return false;
    }
    records = std::move(r.records);
    return true;
  }
  // Rewrites the whole file (an empty library gives an empty file), creating its folder.
  bool save(const std::filesystem::path& file, std::string* error = nullptr) const {
    std::error_code ec;
    if (file.has_parent_path() && !std::filesystem::is_directory(file.parent_path(), ec))
      std::filesystem::create_directories(file.parent_path(), ec);
    return write_file_atomic(file, record_parts(records), error);
  }

  std::vector<Record> records;
};

}  // namespace tarn
