/*
 * Reads and writes the program's store files. Reads open only regular files and refuse anything
 * larger than the caller's limit; writes go to a temporary file in the target's folder that is
 * synced and renamed over the target, under a per-file mutex inside the process. Across processes,
 * StoreLock takes the store folder exclusively once to sweep leftover temporaries and then holds
 * it shared, while StoreWriteLock holds a lock file in the folder for each save. save_store_file
 * combines the write lock with a file stamp, so a file another program changed since it was read
 * here is not overwritten. Further helpers name and keep copies of damaged files.
 */
#include "files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tarn {

namespace {

// Called with the temporary's path just before the rename, when set_before_rename_hook has set it;
// empty otherwise.
std::function<void(const fs::path&)>& before_rename_hook() {
  static std::function<void(const fs::path&)> hook;
  return hook;
}

// One mutex per target file, for the life of the process.
std::mutex& file_mutex(const fs::path& path) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> registry;
  std::error_code ec;
  // The canonical path is the key, so two spellings of one file share a mutex; when it cannot be
  // formed the absolute path is used.
  fs::path key = fs::weakly_canonical(path, ec);
  if (ec) key = fs::absolute(path, ec);
  std::lock_guard lock(registry_mutex);
  // Mutexes are never removed, so the returned reference stays valid after the registry lock is
  // released.
  auto& m = registry[key.string()];
  if (!m) m = std::make_unique<std::mutex>();
  return *m;
}

std::string describe(const fs::path& path, const std::string& what) { return path.string() + ": " + what; }

#ifndef _WIN32
// write may take fewer bytes than asked, so it loops until all are written; EINTR retries, any
// other error fails.
bool write_all(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

std::string type_name(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  // Only describe_file_type, which uses lstat, can reach this case; the stat and fstat modes
  // passed by the other callers never name a link.
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISREG(mode)) return "a regular file";
  return "not a regular file";
}

std::string not_regular(const fs::path& path, mode_t mode) {
  if (S_ISDIR(mode)) return describe(path, "is a directory, expected a file");
  return describe(path, "is " + type_name(mode) + ", not a regular file; left as it is");
}
#endif

}  // namespace

namespace files_detail {

Input::~Input() {
#ifndef _WIN32
  if (fd >= 0) ::close(fd);
#endif
}

// Inserts commas from the right: 1234567 gets one at 4 and then at 1, giving 1,234,567.
std::string with_thousands(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

std::string too_large(const fs::path& path, std::uint64_t size, std::uint64_t limit, std::string_view limit_text) {
  return describe(path, with_thousands(size) + " bytes, more than the " + std::string(limit_text) + " (" +
                            with_thousands(limit) + " bytes) the program reads; left as it is");
}

#ifndef _WIN32
bool open_input(const fs::path& path, Input& in, FileRead::Status& status, std::string& error) {
  // Looking before opening keeps a FIFO from blocking the open and a device from being opened at
  // all; the check on the open descriptor catches a swap in between.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      status = FileRead::Status::missing;
      return false;
    }
    status = FileRead::Status::error;
    error = describe(path, std::string("cannot be read: ") + std::strerror(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    status = FileRead::Status::error;
    error = not_regular(path, st.st_mode);
    return false;
  }
  // O_NONBLOCK keeps the open from waiting if the path became a FIFO after the stat; O_NOCTTY
  // keeps a terminal from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    status = errno == ENOENT ? FileRead::Status::missing : FileRead::Status::error;
    if (status == FileRead::Status::error)
      error = describe(path, std::string("cannot be read: ") + std::strerror(errno));
    return false;
  }
  // The descriptor is stored before the second check, so Input's destructor closes it when that
  // check fails.
  in.fd = fd;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    status = FileRead::Status::error;
    error = not_regular(path, st.st_mode);
    return false;
  }
  in.size = static_cast<std::uint64_t>(st.st_size);
  status = FileRead::Status::ok;
  return true;
}

bool read_exact(const Input& in, std::uint8_t* to, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::read(in.fd, to, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;  // an error, or the file shrank under us
    to += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}
#else
bool open_input(const fs::path& path, Input& in, FileRead::Status& status, std::string& error) {
  std::error_code ec;
  const auto st = fs::status(path, ec);
  if (!fs::exists(st)) {
    status = FileRead::Status::missing;
    return false;
  }
  if (!fs::is_regular_file(st)) {
    status = FileRead::Status::error;
    error = describe(path, fs::is_directory(st) ? "is a directory, expected a file" : "is not a regular file");
    return false;
  }
  in.fd = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY);
  if (in.fd < 0) {
    status = FileRead::Status::error;
    error = describe(path, std::string("cannot be read: ") + std::strerror(errno));
    return false;
  }
  in.size = fs::file_size(path, ec);
  status = FileRead::Status::ok;
  return true;
}

bool read_exact(const Input& in, std::uint8_t* to, std::size_t n) {
  while (n > 0) {
    const int r = ::_read(in.fd, to, static_cast<unsigned>(n));
    if (r <= 0) return false;
    to += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}
#endif

}  // namespace files_detail

std::string describe_file_type(const fs::path& path) {
#ifndef _WIN32
  struct stat st {};
  // lstat names a symbolic link as one instead of its target; any failure reads as missing.
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  return type_name(st.st_mode);
#else
  std::error_code ec;
  return fs::is_regular_file(path, ec) ? "a regular file" : "not a regular file";
#endif
}

FileRead read_file(const fs::path& path, std::uint64_t max_size) {
  FileRead r;
  files_detail::Input in;
  if (!files_detail::open_input(path, in, r.status, r.error)) return r;
  r.size = in.size;
  // The size comes from the open descriptor before reading, so an oversized file is refused
  // without a byte read; an empty file passes with no bytes.
  if (in.size > max_size) {
    r.status = FileRead::Status::error;
    r.error = files_detail::too_large(path, in.size, max_size, "limit");
    return r;
  }
  r.bytes.resize(static_cast<std::size_t>(in.size));
  // A file that shrank after its size was taken makes read_exact fail, and the bytes are cleared
  // so a partial read never passes for a whole one.
  if (!files_detail::read_exact(in, r.bytes.data(), r.bytes.size())) {
    r.status = FileRead::Status::error;
    r.error = describe(path, "read failed");
    r.bytes.clear();
  }
  return r;
}

FileRead read_file_head(const fs::path& path, std::size_t count) {
  FileRead r;
  files_detail::Input in;
  if (!files_detail::open_input(path, in, r.status, r.error)) return r;
  r.size = in.size;
  // Reads the smaller of the size and count: a 10-byte file with count 64 gives 10 bytes, while
  // r.size still holds 10 and a 200-byte file gives 64 with r.size 200.
  r.bytes.resize(static_cast<std::size_t>(in.size < count ? in.size : count));
  if (!files_detail::read_exact(in, r.bytes.data(), r.bytes.size())) {
    r.status = FileRead::Status::error;
    r.error = describe(path, "read failed");
    r.bytes.clear();
  }
  return r;
}

void set_before_rename_hook(std::function<void(const fs::path&)> hook) { before_rename_hook() = std::move(hook); }

fs::path resolve_links(const fs::path& path) {
  fs::path at = path;
  // At most 40 hops, so a loop of links ends at the last path reached.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(at, ec))) return at;
    const fs::path target = fs::read_symlink(at, ec);
    if (ec) return at;
    // A relative link target is taken from the link's own folder, as the system resolves it.
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return at;
}

std::string temporary_base(std::string_view file_name) {
  // A name as long as the file system allows leaves no room for the suffix: the base is cut
  // (never inside a UTF-8 sequence) so that the temporary name still fits in 255 bytes.
  constexpr std::size_t kNameMax = 255;
  // The 6 leaves room for the XXXXXX that mkstemp replaces.
  const std::size_t room = kNameMax - kTemporarySuffix.size() - 6;
  if (file_name.size() <= room) return std::string(file_name);
  // Steps back over UTF-8 continuation bytes (10xxxxxx) so the byte at cut begins a character,
  // which the base then excludes whole.
  std::size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(file_name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(file_name.substr(0, cut));
}

bool is_temporary_of(std::string_view name, std::string_view full_name) {
  const std::string base = temporary_base(full_name);
  const std::string_view file_name = base;
  const std::size_t stem = file_name.size() + kTemporarySuffix.size();
  // The name must be exactly base, suffix and six more characters; the base is recomputed with
  // temporary_base, so a long name cut when the temporary was made still matches.
  if (name.size() != stem + 6 || name.substr(0, file_name.size()) != file_name ||
      name.substr(file_name.size(), kTemporarySuffix.size()) != kTemporarySuffix)
    return false;
  // Only letters and digits are accepted in the last six, the characters mkstemp fills in.
  for (char c : name.substr(stem)) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

std::vector<fs::path> remove_stale_temporaries(std::span<const fs::path> files) {
  std::vector<fs::path> removed;
  auto sweep = [&](const fs::path& file) {
    // A bare name is swept in the working folder.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const std::string name = file.filename().string();
    std::error_code ec;
    // A folder that cannot be listed, or an error while listing, ends that sweep without a word.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (!is_temporary_of(it->path().filename().string(), name)) continue;
      std::error_code type_ec;
      // Only plain files: a link or a folder of that name is not ours.
      if (!fs::is_regular_file(it->symlink_status(type_ec))) continue;
      std::error_code rm_ec;
      if (fs::remove(it->path(), rm_ec)) removed.push_back(it->path());
    }
  };
  for (const fs::path& file : files) {
    sweep(file);
    const fs::path target = resolve_links(file);
    // Writes replace the file a link names, so their temporaries sit beside the target and that
    // folder is swept too.
    if (target != file) sweep(target);
  }
  return removed;
}

StoreLock::StoreLock(const fs::path& folder, std::span<const fs::path> files) {
#ifndef _WIN32
  // A first start makes the folder here, so that the program holds it from its first save on.
  std::error_code mk_ec;
  // The folder has to exist for the O_DIRECTORY open below; if it still cannot be opened, the
  // constructor returns holding no lock.
  if (!fs::exists(folder, mk_ec)) create_store_folder(folder, mk_ec);
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  int r;
  // Nonblocking: the exclusive lock, and with it alone_, is had only while no other process holds
  // the folder in any mode.
  while ((r = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  alone_ = r == 0;
  // Temporaries are removed only while alone, so none that another running program is writing gets
  // removed.
  if (alone_) removed_ = remove_stale_temporaries(files);
  // Shared from now on, so that the next program sees this one; a moment's wait at most, while
  // another program clears the folder.
  while (::flock(fd_, LOCK_SH) != 0 && errno == EINTR) {
  }
#else
  (void)folder;
  (void)files;
#endif
}

StoreLock::~StoreLock() {
#ifndef _WIN32
  if (fd_ >= 0) ::close(fd_);
#endif
}

StoreLock::StoreLock(StoreLock&& other) noexcept
    : fd_(other.fd_), alone_(other.alone_), removed_(std::move(other.removed_)) {
  // The moved-from object gets -1, so only one destructor closes the descriptor.
  other.fd_ = -1;
}

StoreLock& StoreLock::operator=(StoreLock&& other) noexcept {
  if (this != &other) {
#ifndef _WIN32
    if (fd_ >= 0) ::close(fd_);
#endif
    fd_ = other.fd_;
    alone_ = other.alone_;
    removed_ = std::move(other.removed_);
    other.fd_ = -1;
  }
  return *this;
}

bool create_store_folder(const fs::path& folder, std::error_code& error) {
  error.clear();
  // A folder that is already there returns at once with nothing changed.
  if (fs::is_directory(folder, error)) return true;
  // The folders that are missing, outermost first, and the owner of the one they go into.
  std::vector<fs::path> missing;
  fs::path at = fs::absolute(folder, error);
  if (error) return false;
  std::error_code ec;
  // Walks up to the nearest existing ancestor; a root is its own parent, which ends the walk.
  while (!at.empty() && !fs::exists(at, ec) && at != at.parent_path()) {
    missing.push_back(at);
    at = at.parent_path();
  }
  if (!fs::create_directories(folder, error) && error) return false;
#ifndef _WIN32
  struct stat parent {};
  // Only root re-owns the new folders, and only when the existing parent is not root's, so a run
  // through sudo leaves them to the parent's owner; a failed chown is ignored.
  if (::geteuid() == 0 && ::stat(at.c_str(), &parent) == 0 && parent.st_uid != 0)
    for (const fs::path& made : missing)
      [[maybe_unused]] const int r = ::chown(made.c_str(), parent.st_uid, parent.st_gid);
#endif
  return true;
}

FileStamp file_stamp(const fs::path& path) {
  FileStamp stamp;
#ifndef _WIN32
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.regular = S_ISREG(st.st_mode);
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  // Nanoseconds from st_mtim, so two saves within the same second still give different stamps.
  stamp.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#else
  std::error_code ec;
  if (!fs::exists(path, ec)) return stamp;
  stamp.exists = true;
  stamp.regular = fs::is_regular_file(path, ec);
  stamp.size = fs::file_size(path, ec);
  stamp.mtime_ns = fs::last_write_time(path, ec).time_since_epoch().count();
#endif
  return stamp;
}

namespace {

// The write locks this process holds, by folder: a hold nests instead of waiting for itself.
struct WriteLockRegistry {
  struct Entry {
    int fd = -1;
    int count = 0;
  };
  std::mutex mutex;
  std::map<std::string, Entry> held;
};

WriteLockRegistry& write_locks() {
  static WriteLockRegistry registry;
  return registry;
}

std::string lock_key(const fs::path& folder) {
  std::error_code ec;
  fs::path key = fs::weakly_canonical(folder, ec);
  if (ec) key = fs::absolute(folder, ec);
  return key.string();
}

}  // namespace

std::chrono::milliseconds StoreWriteLock::default_wait() {
  // The variable replaces the 5000 ms wait only when the whole text parses as a number in
  // 0..600000: 250 gives 250 ms, while 250ms or -1 keep 5000.
  if (const char* v = std::getenv("TARN_MOUSE_STORE_WAIT_MS")) {
    char* end = nullptr;
    const long ms = std::strtol(v, &end, 10);
    if (end && *end == '\0' && ms >= 0 && ms <= 600000) return std::chrono::milliseconds(ms);
  }
  return std::chrono::milliseconds(5000);
}

bool StoreWriteLock::acquire(const fs::path& folder, std::chrono::milliseconds wait, std::string* error) {
  // Any hold this object already has is given up first, so one object never counts twice.
  release();
  const std::string key = lock_key(folder);
  auto& registry = write_locks();
  std::lock_guard guard(registry.mutex);
  auto found = registry.held.find(key);
  // A folder this process already holds adds to the count instead of locking again; a flock on a
  // second descriptor of the same file would wait on the first.
  if (found != registry.held.end()) {
    ++found->second.count;
    key_ = key;
    return true;
  }
  int fd = -1;
#ifndef _WIN32
  std::error_code ec;
  // The lock file lives in the store folder, so a missing folder is made first.
  if (!fs::is_directory(folder, ec)) create_store_folder(folder, ec);
  const fs::path file = folder / std::string(kStoreWriteLockName);
  fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  // A lock file this user cannot write is opened read-only; flock works on either descriptor.
  if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd >= 0) {
    struct stat st {};
    // O_NOFOLLOW refuses a link, and anything but a regular file is closed; with no descriptor the
    // hold below goes on unlocked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd >= 0) {
    // Polls every 10 ms until the deadline; a wait of 0 tries once and fails at once while another
    // program holds the lock.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
      if (errno != EWOULDBLOCK && errno != EINTR) break;  // a file system without locks: go on unlocked
      if (errno == EWOULDBLOCK && std::chrono::steady_clock::now() >= deadline) {
        ::close(fd);
        if (error)
          *error = "the store " + folder.string() +
                   " is busy: another program (tarn-mouse or tarnctl) is changing it; try again";
        return false;
      }
      if (errno == EWOULDBLOCK) ::usleep(10000);
    }
  }
#else
  (void)wait;
  (void)error;
#endif
  // An entry may carry fd -1 when no lock file could be used; nested holds still count and the
  // last release closes nothing.
  registry.held[key] = {fd, 1};
  key_ = key;
  return true;
}

void StoreWriteLock::release() {
  if (key_.empty()) return;
  auto& registry = write_locks();
  std::lock_guard guard(registry.mutex);
  auto found = registry.held.find(key_);
  // Only the last release for a folder closes the lock file, which lets the flock go.
  if (found != registry.held.end() && --found->second.count == 0) {
#ifndef _WIN32
    if (found->second.fd >= 0) ::close(found->second.fd);
#endif
    registry.held.erase(found);
  }
  key_.clear();
}

StoreWriteLock::~StoreWriteLock() { release(); }

// Only the key moves; the registry entry and its count stay, and the moved-from object releases
// nothing.
StoreWriteLock::StoreWriteLock(StoreWriteLock&& other) noexcept : key_(std::move(other.key_)) { other.key_.clear(); }

StoreWriteLock& StoreWriteLock::operator=(StoreWriteLock&& other) noexcept {
  if (this != &other) {
    release();
    key_ = std::move(other.key_);
    other.key_.clear();
  }
  return *this;
}

namespace {

std::mutex& unwritable_notes_mutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::string>& unwritable_notes() {
  static std::map<std::string, std::string> notes;
  return notes;
}

}  // namespace

void note_unwritable_store(const fs::path& folder, const std::string& note) {
  std::lock_guard lock(unwritable_notes_mutex());
  // Notes are keyed as the write locks are, so save_store_file finds the note for a folder under
  // any spelling of its path.
  unwritable_notes()[lock_key(folder)] = note;
}

namespace {

// The folder a store file is saved in (the working folder for a bare name).
fs::path folder_of(const fs::path& file) { return file.parent_path().empty() ? fs::path(".") : file.parent_path(); }

// The stamp is compared and the file written under one write lock, so no other program taking that
// lock can change the file in between.
bool save_guarded(const fs::path& file, std::span<const ConstBytes> parts, GuardedSave& guard, std::string* error) {
  guard.changed = false;
  StoreWriteLock lock;
  if (!lock.acquire(folder_of(file), StoreWriteLock::default_wait(), error)) return false;
  const FileStamp now = file_stamp(file);
  // Only a regular file that differs from the expected stamp is a conflict; no expected stamp, a
  // missing file or a non-file goes on to the write, which refuses a non-file itself.
  if (guard.expected && now.regular && now != *guard.expected) {
    guard.changed = true;
    if (error)
      *error = file.string() + ": changed by another program since it was read here; not saved over, so that " +
               "change is kept";
    return false;
  }
  if (!write_file_atomic(file, parts, error)) return false;
  // The new stamp becomes the expected one, so the next save through this guard compares with what
  // was written here; a failed write leaves it unchanged.
  guard.expected = file_stamp(file);
  return true;
}

}  // namespace

bool save_store_file(const fs::path& file, std::span<const ConstBytes> parts, GuardedSave& guard, std::string* error) {
  const bool saved = save_guarded(file, parts, guard, error);
  // A conflict keeps its own message; other failures get the folder's note, when one was recorded.
  if (!saved && error && !guard.changed) {
    std::lock_guard lock(unwritable_notes_mutex());
    const auto note = unwritable_notes().find(lock_key(folder_of(file)));
    if (note != unwritable_notes().end()) *error += " (" + note->second + ")";
  }
  return saved;
}

fs::path damaged_copy_name(const fs::path& file) {
  const fs::path target = resolve_links(file);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char stamp[32];
  // The copy is named after the link's target with a local-time stamp to the second.
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = target.string() + ".damaged-" + stamp;
  fs::path candidate = base;
  std::error_code ec;
  // A name already taken, a dangling link included, gets -2, then -3 and so on, until one is free.
  for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n) candidate = base + "-" + std::to_string(n);
  return candidate;
}

bool keep_copy(const fs::path& file, const fs::path& copy, std::string* error) {
  const fs::path source = resolve_links(file);
  std::error_code ec;
  // A hard link keeps the damaged bytes without copying them; it is made to the target the link
  // names.
  fs::create_hard_link(source, copy, ec);
  if (!ec) return true;
  // File systems without hard links (and files of other users under protected_hardlinks) get a
  // plain copy; the source is known to be a regular file, it was read as one.
  ec.clear();
  // copy_options::none fails when the copy already exists, instead of overwriting it.
  fs::copy_file(source, copy, fs::copy_options::none, ec);
  if (!ec) return true;
  if (error) *error = describe(copy, "cannot keep a copy of " + file.string() + ": " + ec.message());
  return false;
}

bool write_file_atomic(const fs::path& path, ConstBytes data, std::string* error) {
  const ConstBytes parts[] = {data};
  return write_file_atomic(path, std::span<const ConstBytes>(parts), error);
}

bool write_file_atomic(const fs::path& path, std::span<const ConstBytes> parts, std::string* error) {
  // A link into a dotfiles folder stays a link: the file it names is what gets replaced.
  const fs::path target = resolve_links(path);
  auto fail = [&](const std::string& what) {
    // When a link was followed, the message names both, as link (target).
    if (error) *error = describe(target == path ? path : fs::path(path.string() + " (" + target.string() + ")"), what);
    return false;
  };
  // The mutex is taken on the resolved target, so saves through a link and through its target are
  // serialised within this process.
  std::lock_guard lock(file_mutex(target));
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");

#ifdef _WIN32
  // On Windows the temporary is the target's name plus .tmp, written and flushed through a stream;
  // no owner or mode is carried over.
  const fs::path temp = target.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot create temporary file");
    for (const auto& data : parts)
      out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    out.flush();
    if (!out) return fail("write failed");
  }
#else
  // Never replace what is not a file: a FIFO or a device stays, and the write fails. A file
  // that is there keeps its permissions and its owner; a new one gets what the umask leaves of
  // 0666, as any program's new file does (mkstemp alone would give 0600).
  const auto umask_now = [] {
    // The umask is read without setting it where the system tells it: setting it, even for a
    // moment, would give another thread's new file the wrong mode.
    std::ifstream status("/proc/self/status");
    // The Umask line of /proc/self/status holds the mask in octal.
    for (std::string line; std::getline(status, line);)
      if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
  };
  // A umask of 022 gives 0644 for a new file.
  mode_t mode = 0666 & ~umask_now();
  bool keep_owner = false;
  uid_t uid = 0;
  gid_t gid = 0;
  // An existing target passes on its owner and all twelve mode bits, setuid, setgid and sticky
  // included; a non-file is refused before any temporary exists.
  if (struct stat st{}; ::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return fail("is " + type_name(st.st_mode) + ", not a regular file; not replaced");
    mode = st.st_mode & 07777;
    keep_owner = true;
    uid = st.st_uid;
    gid = st.st_gid;
  } else if (struct stat dst{}; ::geteuid() == 0 && ::stat(dir.c_str(), &dst) == 0) {
    // Root saving in a user's folder (through sudo) leaves a file that user can still write.
    keep_owner = true;
    uid = dst.st_uid;
    gid = dst.st_gid;
  }
  std::string pattern =
      (dir / (temporary_base(target.filename().string()) + std::string(kTemporarySuffix) + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp replaces XXXXXX to make a unique name and creates and opens that file exclusively.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return fail(std::string("cannot create temporary file: ") + std::strerror(errno));
  const fs::path temp(name.data());
  // The owner where this user may give it (root may; others only a group of their own), then
  // the mode, which a change of owner may have cleared bits of. Neither failing stops the save.
  if (keep_owner && (uid != ::geteuid() || gid != ::getegid())) {
    // First owner and group; failing that, just the group, which a non-root user may set to one of
    // their own groups.
    [[maybe_unused]] const bool given = ::fchown(fd, uid, gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), gid) == 0;
  }
  ::fchmod(fd, mode);
  bool written = true;
  // The && stops at the first failed part, so no later part is written after an error.
  for (const auto& data : parts) written = written && write_all(fd, data.data(), data.size());
  // The data reaches the disk before the rename, so the target's name never points at contents
  // that are not yet stored.
  written = written && ::fsync(fd) == 0;
  // errno is kept before close can change it, so the message reports the write's own error.
  const int saved_errno = errno;
  ::close(fd);
  if (!written) {
    std::error_code ec;
    fs::remove(temp, ec);
    return fail(std::string("write failed: ") + std::strerror(saved_errno));
  }
#endif

  // The hook runs after the temporary is complete and before it replaces anything.
  if (before_rename_hook()) before_rename_hook()(temp);

  std::error_code ec;
  // The rename replaces the target in one step: a reader sees the old file or the new one, never a
  // mix.
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    // A failed rename removes the temporary, so no leftover is left for a later sweep.
    fs::remove(temp, ignored);
    return fail("cannot replace file: " + ec.message());
  }
#ifndef _WIN32
  // Make the rename itself durable.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
#endif
  return true;
}

}  // namespace tarn
