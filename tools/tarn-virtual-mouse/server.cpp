#include "server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "emulator/request.hpp"
#include "store/hex.hpp"

namespace tarn::emu {

namespace {

using nlohmann::json;

constexpr int kSaveAfterIdleMs = 200;
// How long accepting rests when even the spare descriptor could not shed a connection.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
constexpr int kAcceptsPerRound = 16;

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

// A USB vendor or product ID: absent, or a whole number 0..65535. Anything else (-1, 1e300,
// "x") is refused rather than read as "any".
struct IdField {
  bool ok = true;
  std::optional<std::uint32_t> value;
};
IdField id_field(const json& j, const char* key) {
  if (!j.contains(key)) return {};
  const json& v = j[key];
  if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 0xFFFF) return {false, std::nullopt};
  return {true, static_cast<std::uint32_t>(v.get<std::uint64_t>())};
}

void close_quietly(int fd) {
  if (fd >= 0) ::close(fd);
}

json message_json(const DeviceMessage& m) {
  return {{"message", m.message}, {"wparam", m.wparam}, {"lparam", m.lparam}};
}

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
  // The folder is the user's choice or the default one made ready by the caller; a missing one
  // is a mistyped path, not something to create.
  const std::filesystem::path folder = socket_.has_parent_path() ? socket_.parent_path() : ".";
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    *error = "the socket's folder " + folder.string() + " does not exist";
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
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const sockaddr_un addr = address(socket_);
  // Only this user may connect: the socket is made 0600 before it accepts anybody.
  const mode_t old_mask = ::umask(0177);
  const bool bound = listen_fd_ >= 0 && ::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  const int bind_errno = errno;
  ::umask(old_mask);
  struct stat made {};
  if (!bound || ::chmod(p.c_str(), 0600) != 0 || ::lstat(p.c_str(), &made) != 0 || ::listen(listen_fd_, 16) != 0) {
    *error = "cannot listen on " + p + ": " + std::strerror(bound ? errno : bind_errno);
    close_quietly(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  socket_id_ = {made.st_dev, made.st_ino};
  spare_fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  return true;
}

void Server::run(int stop_fd) {
  using Clock = std::chrono::steady_clock;
  for (;;) {
    const bool accepting = Clock::now() >= accept_paused_until_;
    std::vector<pollfd> fds;
    fds.push_back({stop_fd, POLLIN, 0});
    fds.push_back({accepting ? listen_fd_ : -1, POLLIN, 0});
    for (const Client& c : clients_)
      fds.push_back({c.fd, static_cast<short>((wants_input(c) ? POLLIN : 0) | (c.out.empty() ? 0 : POLLOUT)), 0});
    int timeout = memory_file_ && mouse_.dirty() ? kSaveAfterIdleMs : -1;
    if (!accepting) {
      const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(accept_paused_until_ - Clock::now());
      const int rest_ms = static_cast<int>(rest.count()) + 1;
      timeout = timeout < 0 || rest_ms < timeout ? rest_ms : timeout;
    }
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
      // Hung up or broken: nobody is left to read the answers, so none are made.
      if (ev & (POLLHUP | POLLERR | POLLNVAL)) c.closing = true;
      if (c.closing) continue;
      if (ev & POLLIN) read_from(c);
      answer(c);
      if (!c.out.empty()) flush(c);
      if (c.eof && c.out.empty() && c.in.empty()) c.closing = true;
    }
    for (Client& c : clients_)
      if (!c.closing && c.monitor && c.out.size() > kMaxUnsentEvents) {
        log("dropping a monitor that does not read its events");
        c.closing = true;
      }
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
  close_quietly(spare_fd_);
  spare_fd_ = -1;
  // The path is removed only while it is still this server's socket: a file put there since, or
  // the socket of a second server started on the same path, stays.
  struct stat st {};
  if (::lstat(socket_.c_str(), &st) == 0) {
    if (S_ISSOCK(st.st_mode) && st.st_dev == socket_id_.first && st.st_ino == socket_id_.second)
      ::unlink(socket_.c_str());
    else
      log(socket_.string() + " is no longer this server's socket; left as it is");
  }
  save_memory();
}

void Server::save_memory() {
  if (!memory_file_ || !mouse_.dirty()) return;
  std::string error;
  if (!mouse_.save(*memory_file_, &error)) log("could not save the memory: " + error);
}

void Server::accept_clients() {
  for (int n = 0; n < kAcceptsPerRound; ++n) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE) shed_one();
      return;  // EAGAIN: nobody else waiting; anything else: try again next round
    }
    if (clients_.size() >= kMaxClients) {
      const std::string line = refuse("too many clients").dump() + "\n";
      [[maybe_unused]] const ssize_t sent = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::close(fd);
      continue;
    }
    Client c;
    c.fd = fd;
    clients_.push_back(std::move(c));
  }
}

// At the descriptor limit the waiting connection keeps the listening socket readable: left
// there, every poll() would return at once. The spare descriptor makes room to take it off the
// queue and close it; without one, accepting rests for a moment.
void Server::shed_one() {
  log("out of file descriptors; refusing a connection");
  if (spare_fd_ >= 0) {
    ::close(spare_fd_);
    spare_fd_ = -1;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    close_quietly(fd);
    spare_fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) return;
  }
  accept_paused_until_ = std::chrono::steady_clock::now() + kAcceptPause;
}

bool Server::wants_input(const Client& c) {
  // Requests already read wait for their turn first; more are read only while the client reads
  // what it was sent.
  return !c.eof && !c.closing && c.out.size() < kMaxUnsent && c.in.find('\n') == std::string::npos;
}

void Server::read_from(Client& c) {
  char buf[65536];
  const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
  if (n > 0) {
    c.in.append(buf, static_cast<std::size_t>(n));
  } else if (n == 0) {
    c.eof = true;  // the client shut down its side; what it sent still gets answered
  } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
    c.closing = true;
  }
}

void Server::answer(Client& c) {
  std::size_t start = 0;
  for (std::size_t nl; !c.closing && c.out.size() < kMaxUnsent && (nl = c.in.find('\n', start)) != std::string::npos;
       start = nl + 1) {
    const json reply = handle(c, c.in.substr(start, nl - start));
    c.out += reply.dump() + "\n";
  }
  c.in.erase(0, start);
  if (c.in.find('\n') != std::string::npos) return;  // more requests, once the client reads
  if (c.eof && !c.in.empty() && c.out.size() < kMaxUnsent) {
    // A last request without its newline before the client shut down its side.
    const json reply = handle(c, c.in);
    c.out += reply.dump() + "\n";
    c.in.clear();
  }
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
}

void Server::broadcast(const DeviceMessage& m) {
  const std::string line = message_json(m).dump() + "\n";
  for (Client& c : clients_)
    if (c.monitor && !c.closing) c.out += line;
}

json Server::handle(Client& c, const std::string& line) {
  std::string problem;
  const std::optional<json> parsed = parse_request(line, &problem);
  if (!parsed) return refuse(problem);
  const json& request = *parsed;
  const std::string op = request["op"].get<std::string>();

  if (op == "ping") return {{"ok", true}, {"plugged", mouse_.plugged()}};
  if (op == "open") {
    const auto& d = mouse_.description();
    const IdField vid = id_field(request, "vid");
    const IdField pid = id_field(request, "pid");
    if (!vid.ok) return refuse("\"vid\" must be a whole number 0..65535");
    if (!pid.ok) return refuse("\"pid\" must be a whole number 0..65535");
    const bool matches = (!vid.value || *vid.value == d.vid) && (!pid.value || *pid.value == d.pid);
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

namespace {
int g_stop_pipe[2] = {-1, -1};
extern "C" void on_stop_signal(int) {
  const char b = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_stop_pipe[1], &b, 1);
}
}  // namespace

int stop_on_signals() {
  if (::pipe2(g_stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  ::sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  return g_stop_pipe[0];
}

}  // namespace tarn::emu
