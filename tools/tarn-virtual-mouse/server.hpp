#pragma once
// Serves one VirtualMouse on a local socket to any number of clients with a single poll() loop:
// the configurator's transport, its monitor and tarnctl's control commands. One JSON object per
// line each way; the requests are listed in docs/virtual-mouse.md.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "emulator/virtual_mouse.hpp"

namespace tarn::emu {

class Server {
 public:
  Server(VirtualMouse& mouse, std::filesystem::path socket, std::optional<std::filesystem::path> memory_file);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the socket. A stale socket file of a server that is gone is replaced; a live server or
  // a file that is not a socket is an error.
  bool listen(std::string* error);
  // Serves until `stop_fd` becomes readable; then saves the memory and removes the socket.
  void run(int stop_fd);

 private:
  struct Client {
    int fd = -1;
    std::string in;
    std::string out;
    bool monitor = false;
    std::uint64_t session = 0;  // the plugging its device was opened in; 0 = not open
    bool closing = false;
  };

  void accept_clients();
  void read_from(Client& client);
  void flush(Client& client);
  nlohmann::json handle(Client& client, const std::string& line);
  void broadcast(const DeviceMessage& message);
  void save_memory();
  void shut_down();

  VirtualMouse& mouse_;
  std::filesystem::path socket_;
  std::optional<std::filesystem::path> memory_file_;
  int listen_fd_ = -1;
  std::vector<Client> clients_;
  int listener_ = 0;
};

}  // namespace tarn::emu
