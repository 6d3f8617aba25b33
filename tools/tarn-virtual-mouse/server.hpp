#pragma once
// Serves one VirtualMouse on a local socket to any number of clients with a single poll() loop:
// the configurator's transport, its monitor and tarnctl's control commands. One JSON object per
// line each way; the requests are listed in docs/virtual-mouse.md.
//
// No client can take the server down or starve the others: a client's requests are taken only
// while its unsent replies stay under kMaxUnsent (the rest wait in the socket, so a client that
// never reads holds at most that much of the server's memory), request lines are limited, a
// client that hangs up is dropped without its pending requests being answered, the number of
// clients is limited, and running out of descriptors sheds the new connection instead of
// spinning on it.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "emulator/virtual_mouse.hpp"

namespace tarn::emu {

// A pipe whose read end becomes readable on SIGINT or SIGTERM (for Server::run), with SIGPIPE
// ignored: a client that vanishes mid-reply must not take the server with it. -1 when no pipe
// could be made.
int stop_on_signals();

class Server {
 public:
  // A request line is a few hundred bytes; anything longer without a newline is not a client.
  static constexpr std::size_t kMaxRequest = 64u << 10;
  // Unsent replies past which a client's further requests wait in its socket.
  static constexpr std::size_t kMaxUnsent = 1u << 20;
  // Unsent events past which a monitor that does not read them is dropped.
  static constexpr std::size_t kMaxUnsentEvents = 4u << 20;
  static constexpr std::size_t kMaxClients = 64;

  Server(VirtualMouse& mouse, std::filesystem::path socket, std::optional<std::filesystem::path> memory_file);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the socket (mode 0600) in its folder, which must exist. A stale socket file of a
  // server that is gone is replaced; a live server or a file that is not a socket is an error.
  bool listen(std::string* error);
  // Serves until `stop_fd` becomes readable; then saves the memory and removes the socket if
  // the path still names the one it made (same device and inode).
  void run(int stop_fd);

 private:
  struct Client {
    int fd = -1;
    std::string in;
    std::string out;
    bool monitor = false;
    std::uint64_t session = 0;  // the plugging its device was opened in; 0 = not open
    bool eof = false;           // sent all it will send (shut down its side); still gets its replies
    bool closing = false;       // gone, or done: closed at the end of the round
  };

  void accept_clients();
  void shed_one();
  void read_from(Client& client);
  void answer(Client& client);
  void flush(Client& client);
  static bool wants_input(const Client& client);
  nlohmann::json handle(Client& client, const std::string& line);
  void broadcast(const DeviceMessage& message);
  void save_memory();
  void shut_down();

  VirtualMouse& mouse_;
  std::filesystem::path socket_;
  std::optional<std::filesystem::path> memory_file_;
  std::pair<dev_t, ino_t> socket_id_{};  // the socket file bind() made: removed on shutdown only while still there
  int listen_fd_ = -1;
  int spare_fd_ = -1;  // given up for a moment to accept and shed a connection at the descriptor limit
  std::chrono::steady_clock::time_point accept_paused_until_{};
  std::vector<Client> clients_;
  int listener_ = 0;
};

}  // namespace tarn::emu
