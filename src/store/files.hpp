#pragma once
// Whole-file reads and crash-safe whole-file writes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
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
// The same for content in several parts (the records of a list), written back to back.
bool write_file_atomic(const std::filesystem::path& path, std::span<const ConstBytes> parts,
                       std::string* error = nullptr);

// Test seam: called after the temporary file is complete and flushed, just before the rename.
void set_before_rename_hook(std::function<void(const std::filesystem::path& temp)> hook);

// Reads a record file straight into records; a trailing partial record is zero-filled. The
// status says whether the file was missing or unreadable, as read_file's does.
template <typename Record>
struct RecordsRead {
  FileRead::Status status = FileRead::Status::missing;
  std::vector<Record> records;
  std::string error;
};
// Opens `path` for reading records and gives its size; false with `status` set when it cannot.
bool open_for_records(const std::filesystem::path& path, std::ifstream& in, std::uint64_t& size, FileRead& status);

template <typename Record>
RecordsRead<Record> read_records(const std::filesystem::path& path) {
  RecordsRead<Record> out;
  std::ifstream in;
  std::uint64_t size = 0;
  FileRead st;
  if (!open_for_records(path, in, size, st)) {
    out.status = st.status;
    out.error = st.error;
    return out;
  }
  out.records.reserve(static_cast<std::size_t>((size + Record::kSize - 1) / Record::kSize));
  for (std::uint64_t at = 0; at < size; at += Record::kSize) {
    Record r;
    const auto n = static_cast<std::streamsize>(size - at < Record::kSize ? size - at : Record::kSize);
    if (!in.read(reinterpret_cast<char*>(r.bytes().data()), n)) {
      out.status = FileRead::Status::error;
      out.error = path.string() + ": read failed";
      out.records.clear();
      return out;
    }
    out.records.push_back(std::move(r));
  }
  out.status = FileRead::Status::ok;
  return out;
}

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

// The records of a list as the parts of one file, without copying them.
template <typename Record>
std::vector<ConstBytes> record_parts(const std::vector<Record>& records) {
  std::vector<ConstBytes> parts;
  parts.reserve(records.size());
  for (const auto& r : records) parts.push_back(r.bytes());
  return parts;
}

template <typename Record>
std::vector<std::uint8_t> join_records(const std::vector<Record>& records) {
  std::vector<std::uint8_t> out;
  out.reserve(records.size() * Record::kSize);
  for (const auto& r : records) out.insert(out.end(), r.bytes().begin(), r.bytes().end());
  return out;
}

}  // namespace tarn
