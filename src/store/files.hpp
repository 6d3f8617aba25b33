#pragma once
// Whole-file reads and crash-safe whole-file writes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bytes.hpp"

namespace tarn {

struct FileRead {
  enum class Status { ok, missing, error };
  Status status = Status::missing;
  std::vector<std::uint8_t> bytes;
  std::string error;  // set when status is error
  bool ok() const { return status == Status::ok; }
};

// Reads a whole regular file. A path that does not exist is `missing`; a directory or a file
// that cannot be read is an `error` with a message naming the path.
FileRead read_file(const std::filesystem::path& path);

// Writes `data` to a temporary file in the same folder, flushes it to disk and renames it over
// `path`, so that a crash or a full disk leaves either the old file or the new one. Writes of
// the same path from different threads never overlap. Returns false and sets `error` on failure;
// the old file is then untouched.
bool write_file_atomic(const std::filesystem::path& path, ConstBytes data, std::string* error = nullptr);

// Test seam: called after the temporary file is complete and flushed, just before the rename.
void set_before_rename_hook(std::function<void(const std::filesystem::path& temp)> hook);

// Splits a record file into records of `size` bytes; a trailing partial record is zero-filled.
template <typename Record>
std::vector<Record> split_records(const std::vector<std::uint8_t>& bytes) {
  std::vector<Record> out;
  for (std::size_t at = 0; at < bytes.size(); at += Record::kSize) {
    const std::size_t n = bytes.size() - at < Record::kSize ? bytes.size() - at : Record::kSize;
    out.emplace_back(ConstBytes(bytes.data() + at, n));
  }
  return out;
}

template <typename Record>
std::vector<std::uint8_t> join_records(const std::vector<Record>& records) {
  std::vector<std::uint8_t> out;
  out.reserve(records.size() * Record::kSize);
  for (const auto& r : records) out.insert(out.end(), r.bytes().begin(), r.bytes().end());
  return out;
}

}  // namespace tarn
