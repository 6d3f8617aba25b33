#include "files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tarn {

namespace {

std::function<void(const fs::path&)>& before_rename_hook() {
  static std::function<void(const fs::path&)> hook;
  return hook;
}

// One mutex per target file, for the life of the process.
std::mutex& file_mutex(const fs::path& path) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> registry;
  std::error_code ec;
  fs::path key = fs::weakly_canonical(path, ec);
  if (ec) key = fs::absolute(path, ec);
  std::lock_guard lock(registry_mutex);
  auto& m = registry[key.string()];
  if (!m) m = std::make_unique<std::mutex>();
  return *m;
}

std::string describe(const fs::path& path, const std::string& what) { return path.string() + ": " + what; }

#ifndef _WIN32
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
#endif

}  // namespace

bool open_for_records(const fs::path& path, std::ifstream& in, std::uint64_t& size, FileRead& r) {
  std::error_code ec;
  const auto st = fs::status(path, ec);
  if (!fs::exists(st)) {
    r.status = FileRead::Status::missing;
    return false;
  }
  if (fs::is_directory(st)) {
    r.status = FileRead::Status::error;
    r.error = describe(path, "is a directory, expected a file");
    return false;
  }
  in.open(path, std::ios::binary);
  if (!in) {
    r.status = FileRead::Status::error;
    r.error = describe(path, std::string("cannot be read: ") + std::strerror(errno));
    return false;
  }
  in.seekg(0, std::ios::end);
  const auto end = in.tellg();
  in.seekg(0, std::ios::beg);
  if (end < 0) {
    r.status = FileRead::Status::error;
    r.error = describe(path, "cannot be read");
    return false;
  }
  size = static_cast<std::uint64_t>(end);
  r.status = FileRead::Status::ok;
  return true;
}

FileRead read_file(const fs::path& path) {
  FileRead r;
  std::ifstream in;
  std::uint64_t size = 0;
  if (!open_for_records(path, in, size, r)) return r;
  r.bytes.resize(static_cast<std::size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(r.bytes.data()), static_cast<std::streamsize>(size))) {
    r.status = FileRead::Status::error;
    r.error = describe(path, "read failed");
    r.bytes.clear();
  }
  return r;
}

void set_before_rename_hook(std::function<void(const fs::path&)> hook) { before_rename_hook() = std::move(hook); }

bool write_file_atomic(const fs::path& path, ConstBytes data, std::string* error) {
  const ConstBytes parts[] = {data};
  return write_file_atomic(path, std::span<const ConstBytes>(parts), error);
}

bool write_file_atomic(const fs::path& path, std::span<const ConstBytes> parts, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = describe(path, what);
    return false;
  };
  std::lock_guard lock(file_mutex(path));
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");

#ifdef _WIN32
  const fs::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot create temporary file");
    for (const auto& data : parts)
      out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    out.flush();
    if (!out) return fail("write failed");
  }
#else
  std::string pattern = (dir / (path.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return fail(std::string("cannot create temporary file: ") + std::strerror(errno));
  const fs::path temp(name.data());
  ::fchmod(fd, 0644);
  bool written = true;
  for (const auto& data : parts) written = written && write_all(fd, data.data(), data.size());
  written = written && ::fsync(fd) == 0;
  const int saved_errno = errno;
  ::close(fd);
  if (!written) {
    std::error_code ec;
    fs::remove(temp, ec);
    return fail(std::string("write failed: ") + std::strerror(saved_errno));
  }
#endif

  if (before_rename_hook()) before_rename_hook()(temp);

  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return fail("cannot replace file: " + ec.message());
  }
#ifndef _WIN32
  // Make the rename itself durable.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
#endif
  return true;
}

}  // namespace tarn
