#include "server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/hex.hpp"

namespace tarn::emu {

namespace {

using nlohmann::json;

// Requests are short; a dump reply is long but goes the other way. A client that sends more
// without a newline, or lets this much output pile up unread, is dropped.
constexpr std::size_t kMaxRequest = 1u << 20;
constexpr std::size_t kMaxPending = 64u << 20;
constexpr int kSaveAfterIdleMs = 200;

void log(const std::string& text) { std::fprintf(stderr, "tarn-virtual-mouse: %s\n", text.c_str()); }

json refuse(const std::string& error) { return {{"ok", false}, {"error", error}}; }

sockaddr_un address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string p = path.string();
  std::memcpy(addr.sun_path, p.c_str(), std::min(p.size() + 1, sizeof addr.sun_path - 1));
  return addr;
}

bool server_alive(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const sockaddr_un addr = address(path);
  const bool alive = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return alive;
}

std::optional<std::uint32_t> unsigned_field(const json& j, const char* key) {
  if (!j.contains(key) || !j[key].is_number_unsigned()) return std::nullopt;
  return static_cast<std::uint32_t>(j[key].get<std::uint64_t>());
}

json message_json(const DeviceMessage& m) { return {{"message", m.message}, {"wparam", m.wparam}, {"lparam", m.lparam}}; }

}  // namespace

Server::Server(VirtualMouse& mouse, std::filesystem::path socket, std::optional<std::filesystem::path> memory_file)
    : mouse_(mouse), socket_(std::move(socket)), memory_file_(std::move(memory_file)) {
  // Every mouse call happens on the loop's thread, so the listener runs there too.
  listener_ = mouse_.add_listener([this](const DeviceMessage& m) { broadcast(m); });
}

Server::~Server() {
  mouse_.remove_listener(listener_);
  shut_down();
}

bool Server::listen(std::string* error) {
  const std::string p = socket_.string();
  if (p.size() >= sizeof(sockaddr_un::sun_path)) {
    *error = "socket path too long: " + p;
    return false;
  }
  struct stat st {};
  if (::lstat(p.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      *error = p + " exists and is not a socket; not touching it";
      return false;
    }
    if (server_alive(socket_)) {
      *error = "a virtual mouse is already served at " + p;
      return false;
    }
    ::unlink(p.c_str());  // left behind by a server that did not shut down cleanly
  }
  std::error_code ec;
  if (socket_.has_parent_path()) std::filesystem::create_directories(socket_.parent_path(), ec);
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const sockaddr_un addr = address(socket_);
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0) {
    *error = "cannot listen on " + p + ": " + std::strerror(errno);
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  return true;
}

void Server::run(int stop_fd) {
  for (;;) {
    std::vector<pollfd> fds;
    fds.push_back({stop_fd, POLLIN, 0});
    fds.push_back({listen_fd_, POLLIN, 0});
    for (const Client& c : clients_)
      fds.push_back({c.fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
    const int timeout = memory_file_ && mouse_.dirty() ? kSaveAfterIdleMs : -1;
    const int r = ::poll(fds.data(), fds.size(), timeout);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      log(std::string("poll: ") + std::strerror(errno));
      break;
    }
    if (fds[0].revents) break;
    if (r == 0) {
      save_memory();  // quiet for a moment: the write is over, keep what it left
      continue;
    }
    if (fds[1].revents & POLLIN) accept_clients();
    // New clients were appended after the ones polled; only look at those polled.
    for (std::size_t i = 0; i + 2 < fds.size() && i < clients_.size(); ++i) {
      Client& c = clients_[i];
      const short ev = fds[i + 2].revents;
      if (ev & (POLLIN | POLLHUP | POLLERR)) read_from(c);
      if (!c.closing && (ev & POLLOUT)) flush(c);
    }
    for (Client& c : clients_)
      if (!c.closing && !c.out.empty()) flush(c);
    for (auto it = clients_.begin(); it != clients_.end();) {
      if (it->closing) {
        ::close(it->fd);
        it = clients_.erase(it);
      } else {
        ++it;
      }
    }
  }
  shut_down();
}

void Server::shut_down() {
  if (listen_fd_ < 0) return;
  for (Client& c : clients_) ::close(c.fd);
  clients_.clear();
  ::close(listen_fd_);
  listen_fd_ = -1;
  ::unlink(socket_.c_str());
  save_memory();
}

void Server::save_memory() {
  if (!memory_file_ || !mouse_.dirty()) return;
  std::string error;
  if (!mouse_.save(*memory_file_, &error)) log("could not save the memory: " + error);
}

void Server::accept_clients() {
  for (;;) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    Client c;
    c.fd = fd;
    clients_.push_back(std::move(c));
  }
}

void Server::read_from(Client& c) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n > 0) {
      c.in.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    c.closing = true;  // gone (or broken); whatever it still sent complete is handled below
    break;
  }
  std::size_t start = 0;
  for (std::size_t nl; (nl = c.in.find('\n', start)) != std::string::npos; start = nl + 1) {
    const json reply = handle(c, c.in.substr(start, nl - start));
    if (!c.closing) c.out += reply.dump() + "\n";
  }
  c.in.erase(0, start);
  if (c.in.size() > kMaxRequest) {
    log("dropping a client whose request has no end");
    c.closing = true;
  }
}

void Server::flush(Client& c) {
  while (!c.out.empty()) {
    const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n > 0) {
      c.out.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    c.closing = true;  // the client vanished mid-reply; nothing to do for it any more
    return;
  }
  if (c.out.size() > kMaxPending) {
    log("dropping a client that does not read its replies");
    c.closing = true;
  }
}

void Server::broadcast(const DeviceMessage& m) {
  const std::string line = message_json(m).dump() + "\n";
  for (Client& c : clients_)
    if (c.monitor && !c.closing) c.out += line;
}

json Server::handle(Client& c, const std::string& line) {
  const json request = json::parse(line, nullptr, false);
  if (!request.is_object() || !request.contains("op") || !request["op"].is_string())
    return refuse("a request is one JSON object with an \"op\"");
  const std::string op = request["op"].get<std::string>();

  if (op == "ping") return {{"ok", true}, {"plugged", mouse_.plugged()}};
  if (op == "open") {
    const auto& d = mouse_.description();
    const auto vid = unsigned_field(request, "vid");
    const auto pid = unsigned_field(request, "pid");
    const bool matches = (!vid || *vid == d.vid) && (!pid || *pid == d.pid);
    c.session = matches ? mouse_.open_session() : 0;
    return {{"ok", true}, {"present", c.session != 0}};
  }
  if (op == "close") {
    c.session = 0;
    return {{"ok", true}};
  }
  if (op == "set" || op == "get" || op == "write") {
    if (!request.contains("data") || !request["data"].is_string()) return refuse("\"data\" must be hex bytes");
    auto bytes = parse_hex(request["data"].get<std::string>());
    if (!bytes) return refuse("\"data\" must be hex bytes");
    if (c.session == 0) return refuse("device not open");
    Fault fault = Fault::none;
    if (op == "set")
      fault = mouse_.set_feature(*bytes, c.session);
    else if (op == "get")
      fault = mouse_.get_feature(*bytes, c.session);
    else
      fault = mouse_.write(*bytes, c.session);
    if (fault == Fault::unplugged) return refuse("unplugged");
    if (fault == Fault::not_open) return refuse("device not open (the mouse was plugged in again since)");
    json reply = {{"ok", true}};
    if (fault != Fault::none) reply["fault"] = fault_name(fault);
    if (op == "get") reply["data"] = to_hex(*bytes);
    return reply;
  }
  if (op == "monitor") {
    c.monitor = true;
    return {{"ok", true}, {"plugged", mouse_.plugged()}};
  }
  if (op == "plug" || op == "unplug") {
    if (op == "plug")
      mouse_.plug();
    else
      mouse_.unplug();
    return {{"ok", true}, {"plugged", mouse_.plugged()}};
  }
  if (op == "press") {
    const auto button = request.contains("button") && request["button"].is_string()
                            ? onboard_button_from_name(request["button"].get<std::string>())
                            : std::nullopt;
    if (!button) return refuse("\"button\" must be profile, dpi or rate");
    if (!mouse_.press(*button)) return refuse("unplugged");
    return {{"ok", true}};
  }
  if (op == "dump") return {{"ok", true}, {"state", mouse_.dump()}};
  if (op == "packets") return {{"ok", true}, {"packets", mouse_.packet_log()}};
  if (op == "reset_counters") {
    mouse_.reset_counters();
    return {{"ok", true}};
  }
  if (op == "factory_reset") {
    mouse_.factory_reset();
    return {{"ok", true}};
  }
  return refuse("unknown op \"" + op + "\"");
}

}  // namespace tarn::emu
