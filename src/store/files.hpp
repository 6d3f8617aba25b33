#pragma once
// Reading files that may be hostile (a FIFO, a device, a huge sparse file, a dangling link) without
// hanging or swallowing memory, and crash-safe whole-file writes that keep symbolic links.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.hpp"

namespace tarn {

struct FileRead {
  enum class Status { ok, missing, error };
  Status status = Status::missing;
  std::vector<std::uint8_t> bytes;
  std::string error;       // set when status is error
  std::uint64_t size = 0;  // the file's length as found (a head read may hold fewer bytes)
  bool ok() const { return status == Status::ok; }
};

// Reads a whole regular file of at most `max_size` bytes. A path that does not exist (or a link
// whose target does not) is `missing`. Anything else that is not a regular file (a directory, a
// FIFO, a device, a socket) is an `error` without ever being opened for long or read, and so is a
// file longer than `max_size`: its size is taken from the file system before anything is
// allocated. Messages name the path and say what is wrong.
FileRead read_file(const std::filesystem::path& path, std::uint64_t max_size);
// The first `count` bytes of a regular file (all of it when shorter); `size` says how long it is.
FileRead read_file_head(const std::filesystem::path& path, std::size_t count);

// What a file system entry is, for messages: "a FIFO", "a character device", ...
std::string describe_file_type(const std::filesystem::path& path);

// Writes `data` to a temporary file in the same folder, flushes it to disk and renames it over
// `path`, so that a crash or a full disk leaves either the old file or the new one. When `path`
// is a symbolic link the link stays and its target is replaced (in the target's folder). Writes
// of the same path from different threads never overlap. Returns false and sets `error` on
// failure; the old file is then untouched.
bool write_file_atomic(const std::filesystem::path& path, ConstBytes data, std::string* error = nullptr);
// The same for content in several parts (the records of a list), written back to back.
bool write_file_atomic(const std::filesystem::path& path, std::span<const ConstBytes> parts,
                       std::string* error = nullptr);

// Test seam: called after the temporary file is complete and flushed, just before the rename.
void set_before_rename_hook(std::function<void(const std::filesystem::path& temp)> hook);

// The file a path names once symbolic links are followed (the path itself when it is none). A
// dangling link gives the path its target would have. Relative targets count from the link's
// folder; a loop ends after 40 links and gives the last path reached.
std::filesystem::path resolve_links(const std::filesystem::path& path);

// Temporary files of write_file_atomic are named "<file>.tmp-XXXXXX" beside the file they replace.
inline constexpr std::string_view kTemporarySuffix = ".tmp-";
// The part of a file's name its temporary files start with: the whole name, or as much of it as
// leaves room for the suffix within the file system's 255 bytes.
std::string temporary_base(std::string_view file_name);
// Whether `name` is a temporary file of a save of `file_name`.
bool is_temporary_of(std::string_view name, std::string_view file_name);

// Removes the temporary files that interrupted saves of `files` left behind, in each file's own
// folder and in the folder of its link target. Returns what was removed.
std::vector<std::filesystem::path> remove_stale_temporaries(std::span<const std::filesystem::path> files);

// Held by every program that works on a store folder, for as long as it does: a shared lock on
// the folder itself. Only a program alone on the folder may clear what killed saves left there,
// since another one may be in the middle of a save.
class StoreLock {
 public:
  StoreLock() = default;
  // Takes the lock on `folder`; when no other program holds it, first removes the stale
  // temporaries of `files`. A folder that does not exist yet is not locked (nothing to clear).
  StoreLock(const std::filesystem::path& folder, std::span<const std::filesystem::path> files);
  ~StoreLock();
  StoreLock(StoreLock&& other) noexcept;
  StoreLock& operator=(StoreLock&& other) noexcept;
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

  bool held() const { return fd_ >= 0; }
  // True when no other program held the folder when this one took it.
  bool alone() const { return alone_; }
  const std::vector<std::filesystem::path>& removed() const { return removed_; }

 private:
  int fd_ = -1;
  bool alone_ = false;
  std::vector<std::filesystem::path> removed_;
};

// Makes a store folder and the folders above it that are missing. Root making them in a user's
// folder (through sudo) gives them to the owner of the folder they were made in, so that the user
// can still save there. False with the system's word in `error`.
bool create_store_folder(const std::filesystem::path& folder, std::error_code& error);

// Who a file is, to tell whether another program replaced or changed it since it was read: a
// save renames a new file over the old one, so the identity changes with every save.
struct FileStamp {
  bool exists = false;
  bool regular = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The stamp of the file `path` names (stat follows links); `exists` is false when there is none.
FileStamp file_stamp(const std::filesystem::path& path);

// Every program that changes a store holds this for the whole of one read-change-save, so that
// two writers never interleave and neither saves over what the other did: an exclusive lock on
// the store folder's lock file (kStoreWriteLockName). Within one process it nests: the holder's
// own saves take it again without waiting. A folder where the lock file can be neither made nor
// opened (a read-only store) gives a hold that locks nothing; nothing can be saved there anyway.
inline constexpr std::string_view kStoreWriteLockName = ".store.lock";
class StoreWriteLock {
 public:
  StoreWriteLock() = default;
  ~StoreWriteLock();
  StoreWriteLock(StoreWriteLock&& other) noexcept;
  StoreWriteLock& operator=(StoreWriteLock&& other) noexcept;
  StoreWriteLock(const StoreWriteLock&) = delete;
  StoreWriteLock& operator=(const StoreWriteLock&) = delete;

  // Waits at most `wait` while another program holds the store; false with "the store ... is
  // busy" in `error` when it still does. Creates the folder when it is missing.
  bool acquire(const std::filesystem::path& folder, std::chrono::milliseconds wait, std::string* error);
  void release();
  bool held() const { return !key_.empty(); }

  // How long a writer waits for the store: TARN_MOUSE_STORE_WAIT_MS, else 5 seconds.
  static std::chrono::milliseconds default_wait();

 private:
  std::string key_;
};

// A whole-file save of a store file that another program may also write: under the store's
// write lock (bounded wait), refused when the file is no longer the one `expected` describes (it
// was changed since it was read or last saved here; the message says so and `changed` is set),
// and `expected` follows the file saved. A file that is gone, or is no regular file, is no change
// of someone else's data to keep: the save goes on (and refuses a non-regular target itself). An `expected` that was
// never taken (nothing read yet) checks nothing.
struct GuardedSave {
  std::optional<FileStamp> expected;
  bool changed = false;  // the last save was refused because another program changed the file
};
bool save_store_file(const std::filesystem::path& file, std::span<const ConstBytes> parts, GuardedSave& guard,
                     std::string* error);
// What a failed save in `folder` adds to its message: the store folders that were tried and why
// neither can be written (set where the application folder is resolved).
void note_unwritable_store(const std::filesystem::path& folder, const std::string& note);

// A store file found damaged (a length that is not whole records, values out of range) is kept as
// it was found, once, before the first save over it: "<file>.damaged-YYYYMMDD-HHMMSS" beside the
// file (beside its link target), with "-2", "-3", ... when that name is taken.
std::filesystem::path damaged_copy_name(const std::filesystem::path& file);
// Keeps the file at `file` (through links) under `copy`: a hard link when the file system allows
// one, else a copy of the bytes. False with `error` when neither worked.
bool keep_copy(const std::filesystem::path& file, const std::filesystem::path& copy, std::string* error);

// Records read from a file or from memory. A trailing partial record is zero-filled and counted
// in `partial`, so the caller can tell the user and keep the file as it was found.
template <typename Record>
struct RecordsRead {
  FileRead::Status status = FileRead::Status::missing;
  std::vector<Record> records;
  std::string error;
  std::uint64_t size = 0;   // bytes found
  std::size_t partial = 0;  // bytes of the last record when it is not whole; 0 otherwise
  bool ok() const { return status == FileRead::Status::ok; }
};

namespace files_detail {
// An open regular file: what read_records needs of the non-template part.
struct Input {
  int fd = -1;
  std::uint64_t size = 0;
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input();
};
// Opens `path` as read_file does; false with `status`, `error` set when it cannot.
bool open_input(const std::filesystem::path& path, Input& in, FileRead::Status& status, std::string& error);
bool read_exact(const Input& in, std::uint8_t* to, std::size_t n);
std::string too_large(const std::filesystem::path& path, std::uint64_t size, std::uint64_t limit,
                      std::string_view limit_text);
std::string with_thousands(std::uint64_t n);
}  // namespace files_detail

// Reads a record file straight into records: at most `max_records`, or the file is refused
// (`what` names the records in the message: "configurations").
template <typename Record>
RecordsRead<Record> read_records(const std::filesystem::path& path, std::size_t max_records, std::string_view what) {
  RecordsRead<Record> out;
  files_detail::Input in;
  if (!files_detail::open_input(path, in, out.status, out.error)) return out;
  out.size = in.size;
  const std::uint64_t limit = static_cast<std::uint64_t>(max_records) * Record::kSize;
  if (in.size > limit) {
    out.status = FileRead::Status::error;
    out.error = files_detail::too_large(path, in.size, limit,
                                        files_detail::with_thousands(max_records) + " " + std::string(what));
    return out;
  }
  out.records.reserve(static_cast<std::size_t>((in.size + Record::kSize - 1) / Record::kSize));
  for (std::uint64_t at = 0; at < in.size; at += Record::kSize) {
    Record r;
    const auto n = static_cast<std::size_t>(in.size - at < Record::kSize ? in.size - at : Record::kSize);
    if (!files_detail::read_exact(in, r.bytes().data(), n)) {
      out.status = FileRead::Status::error;
      out.error = path.string() + ": read failed";
      out.records.clear();
      return out;
    }
    out.records.push_back(std::move(r));
  }
  out.partial = static_cast<std::size_t>(in.size % Record::kSize);
  out.status = FileRead::Status::ok;
  return out;
}

// The same from bytes in memory (a file already read, a fuzz input).
template <typename Record>
RecordsRead<Record> records_from_bytes(ConstBytes bytes, std::size_t max_records, std::string_view what,
                                       std::string_view name = "input") {
  RecordsRead<Record> out;
  out.size = bytes.size();
  const std::uint64_t limit = static_cast<std::uint64_t>(max_records) * Record::kSize;
  if (bytes.size() > limit) {
    out.status = FileRead::Status::error;
    out.error = files_detail::too_large(std::filesystem::path(name), bytes.size(), limit,
                                        files_detail::with_thousands(max_records) + " " + std::string(what));
    return out;
  }
  out.records.reserve((bytes.size() + Record::kSize - 1) / Record::kSize);
  for (std::size_t at = 0; at < bytes.size(); at += Record::kSize) {
    const std::size_t n = bytes.size() - at < Record::kSize ? bytes.size() - at : Record::kSize;
    out.records.emplace_back(bytes.subspan(at, n));
  }
  out.partial = bytes.size() % Record::kSize;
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
