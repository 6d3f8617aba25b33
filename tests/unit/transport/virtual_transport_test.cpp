// The virtual transport against the real tarn-virtual-mouse program on a socket in a temporary
// folder.

#include "transport/virtual_transport.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "device/virtual_mouse_protocol.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(10);  // only bounds a wait that should end at once

std::array<std::uint8_t, 8> report(std::initializer_list<std::uint8_t> bytes) {
  std::array<std::uint8_t, 8> r{};
  std::size_t i = 0;
  unsigned sum = 0;
  for (auto b : bytes) sum += (r[i++] = b);
  r[7] = static_cast<std::uint8_t>(0xFF - (sum & 0xFF));
  return r;
}

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = Clock::now() + kPatience;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs tarn-virtual-mouse on the socket TARN_VIRTUAL_MOUSE names, with the shipped Data.ini.
class ServerProcess {
 public:
  explicit ServerProcess(const test::TempDir& dir) : dir_(dir) {}
  ~ServerProcess() { stop(SIGKILL); }

  struct Limits {
    rlim_t open_files = 0;  // RLIMIT_NOFILE of the server; 0 = as inherited
    uid_t user = 0;         // run as this user (root only); 0 = as the test
  };

  bool start(const std::vector<std::string>& extra = {}) { return start(extra, Limits()); }
  bool start(const std::vector<std::string>& extra, Limits limits) {
    std::vector<std::string> args = {program_, "--data-ini", data_ini_, "--memory", (dir_ / "memory.json").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string log = (dir_ / "server.log").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      std::freopen(log.c_str(), "a", stderr);
      if (limits.open_files) {
        const rlimit r{limits.open_files, limits.open_files};
        ::setrlimit(RLIMIT_NOFILE, &r);
      }
      if (limits.user && (::setgid(limits.user) != 0 || ::setuid(limits.user) != 0)) ::_exit(126);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    if (pid_ <= 0) return false;
    // Another user's server does not answer this one's clients: its log tells when it serves.
    if (limits.user) return eventually([&] { return read_log().find("serving on") != std::string::npos; });
    return eventually([] {
      return VirtualMouseClient(virtual_mouse_socket_path()).request({{"op", "ping"}}).has_value();
    });
  }

  // Runs a copy of the program and Data.ini in `folder`: another user may not be able to enter the
  // folders of the build (a clone under a private home, say).
  void run_from(const fs::path& folder) {
    fs::copy_file(program_, folder / "tarn-virtual-mouse", fs::copy_options::overwrite_existing);
    fs::copy_file(data_ini_, folder / "Data.ini", fs::copy_options::overwrite_existing);
    program_ = (folder / "tarn-virtual-mouse").string();
    data_ini_ = (folder / "Data.ini").string();
  }

  std::string read_log() const {
    std::ifstream in(dir_ / "server.log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Returns the exit status (or -signal).
  int stop(int signal) {
    if (pid_ <= 0) return 0;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  pid_t pid() const { return pid_; }

  // A line of /proc/PID/status, in kB ("VmHWM", "VmRSS").
  long status_kb(const std::string& key) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
  }
  // Processor time used so far, in clock ticks.
  long cpu_ticks() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
      if (i == 14) utime = std::stol(f);
      if (i == 15) {
        stime = std::stol(f);
        break;
      }
    }
    return utime + stime;
  }

 private:
  const test::TempDir& dir_;
  std::string program_ = std::string(TARN_APP_DIR) + "/tarn-virtual-mouse";
  std::string data_ini_ = std::string(TARN_SOURCE_DIR) + "/data/Data.ini";
  pid_t pid_ = -1;
};

// Collects what the monitor hands over, from the monitor's thread.
class Messages {
 public:
  DeviceMessageSink sink() {
    return [this](const DeviceMessage& m) {
      std::lock_guard lock(mutex_);
      seen_.push_back(m);
      cv_.notify_all();
    };
  }
  // Waits for a message like `expected`; takes it and everything before it off the list.
  bool wait_for(int message, std::uint32_t wparam, std::uint32_t lparam) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, kPatience, [&] {
      for (std::size_t i = 0; i < seen_.size(); ++i) {
        if (seen_[i].message == message && seen_[i].wparam == wparam && seen_[i].lparam == lparam) {
          seen_.erase(seen_.begin(), seen_.begin() + static_cast<std::ptrdiff_t>(i + 1));
          return true;
        }
      }
      return false;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<DeviceMessage> seen_;
};

class VirtualTransportTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv(kSocketEnv, (dir_ / "mouse.sock").c_str(), 1); }
  void TearDown() override { ::unsetenv(kSocketEnv); }

  json control(const json& request) {
    auto reply = VirtualMouseClient(virtual_mouse_socket_path()).request(request);
    return reply ? *reply : json();
  }
  std::string tarnctl(const std::string& args) {
    return test::shell_quote(std::string(TARN_APP_DIR) + "/tarnctl") + " " + args;
  }

  test::TempDir dir_;
  ServerProcess server_{dir_};
};

TEST_F(VirtualTransportTest, CarriesPacketsAndDeliversTheMouseEvents) {
  ASSERT_TRUE(server_.start());
  VirtualTransport t;  // finds the socket through TARN_VIRTUAL_MOUSE
  Messages messages;
  t.open_monitor(messages.sink());
  t.set_vid_pid(0x04D9, 0xA09F);
  ASSERT_TRUE(t.open_feature_device());
  ASSERT_TRUE(t.open_report_device());

  const auto sync = report({0x01, 0x88});
  const auto announce = report({0x0F, 0x0B, 0x80});
  std::array<std::uint8_t, 64> first{}, second{};
  first.fill(0x11);
  second.fill(0x22);
  EXPECT_TRUE(t.set_feature(sync.data(), sync.size()));
  EXPECT_TRUE(t.set_feature(announce.data(), announce.size()));
  EXPECT_TRUE(t.write(first.data(), first.size()));
  EXPECT_TRUE(t.write(second.data(), second.size()));

  const auto query = report({0x80});
  std::array<std::uint8_t, 8> reply{0x80};
  EXPECT_TRUE(t.set_feature(query.data(), query.size()));
  EXPECT_TRUE(t.get_feature(reply.data(), reply.size()));
  EXPECT_EQ(reply[1], 1);  // Ver_H and Ver_L of the shipped Data.ini
  EXPECT_EQ(reply[2], 4);

  const json state = control({{"op", "dump"}})["state"];
  EXPECT_EQ(state["counters"]["data_blocks"]["11"], 1);
  EXPECT_EQ(state["counters"]["syncs"], 1);
  EXPECT_EQ(state["counters"]["malformed"], 0);
  EXPECT_EQ(state["data_blocks"], json({11}));

  // The on-board DPI button, pressed through tarnctl: level 2 -> 3.
  const auto pressed = test::run(tarnctl("virtual press dpi"));
  ASSERT_EQ(pressed.exit_code, 0) << pressed.err;
  EXPECT_EQ(pressed.out, "DPI level 3\n");
  EXPECT_TRUE(messages.wait_for(kMsgDeviceEvent, 0x0700, 3));
  ASSERT_EQ(control({{"op", "press"}, {"button", "profile"}})["ok"], true);
  EXPECT_TRUE(messages.wait_for(kMsgDeviceEvent, 0x0800, 2));

  ASSERT_EQ(test::run(tarnctl("virtual unplug")).exit_code, 0);
  EXPECT_TRUE(messages.wait_for(kMsgConnectionEvent, 0, 0));
  EXPECT_FALSE(t.set_feature(sync.data(), sync.size()));
  EXPECT_FALSE(t.open_report_device());
  const auto refused = test::run(tarnctl("virtual press rate"));
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("unplugged"), std::string::npos);

  ASSERT_EQ(test::run(tarnctl("virtual plug")).exit_code, 0);
  EXPECT_TRUE(messages.wait_for(kMsgConnectionEvent, 1, 0));
  ASSERT_TRUE(t.open_report_device());
  EXPECT_TRUE(t.set_feature(sync.data(), sync.size()));
  t.close_monitor();
}

// The whole road: tarnctl writes a configuration through the virtual transport, the mouse holds
// all of it, and a press on the mouse comes back as an event.
TEST_F(VirtualTransportTest, TarnctlApplyReachesTheMouseAndAPressComesBack) {
  ASSERT_TRUE(server_.start());
  const auto applied =
      test::run(tarnctl("--home " + test::shell_quote((dir_ / "home").string()) + " --transport virtual apply --no-wait"));
  ASSERT_EQ(applied.exit_code, 0) << applied.err;
  const json state = control({{"op", "dump"}})["state"];
  const json& counters = state["counters"];
  EXPECT_EQ(counters["malformed"], 0) << counters.dump();
  EXPECT_EQ(counters["settings_blocks"], json({1, 1, 1, 1, 1}));
  EXPECT_EQ(counters["button_blocks"], json({1, 1, 1, 1, 1}));
  EXPECT_EQ(counters["global_blocks"], 1);
  EXPECT_EQ(counters["syncs"], 2);
  EXPECT_EQ(state["profiles"][0]["buttons"][0]["function"], "click");
  EXPECT_EQ(state["profiles"][4]["settings"]["dpi_levels"][1]["dpi"], 1000);

  VirtualTransport t;
  Messages messages;
  t.open_monitor(messages.sink());
  ASSERT_EQ(test::run(tarnctl("virtual press dpi")).exit_code, 0);
  EXPECT_TRUE(messages.wait_for(kMsgDeviceEvent, 0x0700, 3));  // the configuration sent level 2
}

// What tarnctl prints about the mouse is meant for a person: a short device summary, events by
// name, and an apply that had nothing to send says so.
TEST_F(VirtualTransportTest, TarnctlSpeaksPlainlyAboutTheMouse) {
  ASSERT_TRUE(server_.start());
  const std::string home = "--home " + test::shell_quote((dir_ / "home").string()) + " --transport virtual ";
  ASSERT_EQ(test::run(tarnctl(home + "apply --no-wait")).exit_code, 0);
  // The mouse now holds the configuration: applied again against what it holds, nothing differs.
  const auto again = test::run(tarnctl(home + "apply --no-wait --last-applied " +
                                       test::shell_quote((dir_ / "home" / "Data" / "profile.bin").string())));
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_NE(again.out.find("nothing of the five profiles differs"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("profile 1:"), std::string::npos) << again.out;

  const auto device = test::run(tarnctl(home + "device"));
  ASSERT_EQ(device.exit_code, 0) << device.err;
  EXPECT_NE(device.out.find("Virtual mouse: plugged in, profile 1 of 5 active"), std::string::npos) << device.out;
  EXPECT_LT(std::count(device.out.begin(), device.out.end(), '\n'), 15) << device.out;

  auto watched =
      std::async(std::launch::async, [&] { return test::run(tarnctl(home + "watch --count 1 --timeout 20")); });
  // Pressed until the watcher, which may not listen yet, has seen one.
  while (watched.wait_for(std::chrono::milliseconds(300)) != std::future_status::ready)
    test::run(tarnctl("virtual press dpi"));
  const auto events = watched.get();
  ASSERT_EQ(events.exit_code, 0) << events.err;
  EXPECT_NE(events.out.find("{\"event\":\"dpi\",\"level\":"), std::string::npos) << events.out;
  EXPECT_EQ(events.out.find("wparam"), std::string::npos) << events.out;
}

// The probe for bug reports: where it looked when no node is the mouse's (this machine has no
// such mouse), and what the virtual transport can say.
TEST_F(VirtualTransportTest, TheProbeSaysWhereItLookedAndWhatItFound) {
  const std::string home = "--home " + test::shell_quote((dir_ / "home").string()) + " ";
  const auto hid = test::run(tarnctl(home + "--transport hid device --probe --json"));
  ASSERT_EQ(hid.exit_code, 1) << hid.err;
  const json j = json::parse(hid.out);
  EXPECT_EQ(j["hid_id"], "*:000004D9:0000A09F");
  EXPECT_NE(j["searched"].get<std::string>().find("every hidraw node udev lists"), std::string::npos);
  EXPECT_TRUE(j["looked_at"].is_array());
  EXPECT_TRUE(j["nodes"].empty()) << j.dump();
  EXPECT_TRUE(j["chosen"]["feature"]["path"].is_null());
  EXPECT_EQ(j["chosen"]["output"]["why"], "no hidraw node of the mouse");
  EXPECT_FALSE(j["opened"].get<bool>());
  EXPECT_EQ(j["last_error"], "no mouse found");
  EXPECT_TRUE(j["udev_rule"].contains("installed"));
  const auto text = test::run(tarnctl(home + "--transport hid device --probe"));
  EXPECT_NE(text.out.find("No hidraw node of the mouse. Searched every hidraw node"), std::string::npos) << text.out;

  ASSERT_TRUE(server_.start());
  const auto virt = test::run(tarnctl(home + "--transport virtual device --probe --json"));
  ASSERT_EQ(virt.exit_code, 0) << virt.err;
  const json v = json::parse(virt.out);
  EXPECT_TRUE(v["opened"].get<bool>());
  EXPECT_EQ(v["chosen"]["events"]["why"], "the virtual transport has no hidraw nodes");
}

TEST_F(VirtualTransportTest, ADeviceOpenedBeforeAReplugMustBeOpenedAgain) {
  ASSERT_TRUE(server_.start());
  VirtualTransport t;
  const auto sync = report({0x01, 0x88});
  EXPECT_FALSE(t.set_feature(sync.data(), sync.size()));  // never opened
  t.set_vid_pid(0x1234, 0x5678);
  EXPECT_FALSE(t.open_report_device());  // another mouse
  t.set_vid_pid(0x04D9, 0xA09F);
  ASSERT_TRUE(t.open_report_device());
  control({{"op", "unplug"}});
  control({{"op", "plug"}});
  EXPECT_FALSE(t.set_feature(sync.data(), sync.size()));
  EXPECT_NE(t.last_error().find("not open"), std::string::npos) << t.last_error();
}

TEST_F(VirtualTransportTest, CallsFailWhenTheServerDiesAndTheMonitorFindsItAgain) {
  ASSERT_TRUE(server_.start());
  VirtualTransport t;
  Messages messages;
  t.open_monitor(messages.sink());
  ASSERT_TRUE(t.open_report_device());

  ASSERT_EQ(server_.stop(SIGKILL), -SIGKILL);
  EXPECT_TRUE(messages.wait_for(kMsgConnectionEvent, 0, 0));
  const auto sync = report({0x01, 0x88});
  std::array<std::uint8_t, 8> buffer{0x80};
  std::array<std::uint8_t, 64> chunk{};
  EXPECT_FALSE(t.set_feature(sync.data(), sync.size()));
  EXPECT_FALSE(t.get_feature(buffer.data(), buffer.size()));
  EXPECT_FALSE(t.write(chunk.data(), chunk.size()));
  EXPECT_FALSE(t.open_report_device());
  EXPECT_EQ(t.read(buffer.data(), buffer.size(), 0), -1);

  // A new server on the same socket (the dead one's socket file is still there).
  ASSERT_TRUE(server_.start());
  EXPECT_TRUE(messages.wait_for(kMsgConnectionEvent, 1, 0));
  EXPECT_TRUE(t.open_report_device());
  EXPECT_TRUE(t.set_feature(sync.data(), sync.size()));
}

TEST_F(VirtualTransportTest, WithoutAServerEverythingFailsQuietly) {
  VirtualTransport t;
  Messages messages;
  t.open_monitor(messages.sink());
  const auto sync = report({0x01, 0x88});
  EXPECT_FALSE(t.open_report_device());
  EXPECT_FALSE(t.set_feature(sync.data(), sync.size()));
  EXPECT_NE(t.last_error().find("no virtual mouse"), std::string::npos) << t.last_error();
  t.close_monitor();

  const auto r = test::run(tarnctl("virtual dump"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("is tarn-virtual-mouse running?"), std::string::npos) << r.err;
}

TEST_F(VirtualTransportTest, MemoryOutlivesTheServerAndTheSocketIsRemoved) {
  ASSERT_TRUE(server_.start({"--unplugged"}));
  EXPECT_EQ(control({{"op", "ping"}})["plugged"], false);
  control({{"op", "plug"}});
  VirtualTransport t;
  ASSERT_TRUE(t.open_report_device());
  const auto active = report({0x02, 0x04});
  ASSERT_TRUE(t.set_feature(active.data(), active.size()));
  EXPECT_EQ(server_.stop(SIGTERM), 0);
  EXPECT_FALSE(fs::exists(dir_ / "mouse.sock"));
  EXPECT_TRUE(fs::exists(dir_ / "memory.json"));

  ASSERT_TRUE(server_.start());
  const auto dump = test::run(tarnctl("virtual dump --json"));
  ASSERT_EQ(dump.exit_code, 0) << dump.err;
  EXPECT_EQ(json::parse(dump.out)["active_profile"], 4);
  const auto text = test::run(tarnctl("virtual dump"));
  EXPECT_NE(text.out.find("profile 4 active"), std::string::npos) << text.out;
}

TEST_F(VirtualTransportTest, ClientsThatMisbehaveOrVanishDoNotHurtTheServer) {
  ASSERT_TRUE(server_.start());
  auto raw = [&](const std::string& bytes, bool read_reply) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (dir_ / "mouse.sock").c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    if (read_reply) {
      char c = 0;
      ::recv(fd, &c, 1, 0);
    }
    ::close(fd);
  };
  raw("{\"op\":\"set\",\"data\":\"01 88", false);              // gone mid-request
  raw(std::string(4096, '{') + "\n", true);                    // not JSON
  for (int i = 0; i < 20; ++i) raw("{\"op\":\"dump\"}\n{\"op\":\"dump\"}\n", false);  // gone before the reply
  raw("{\"op\":\"monitor\"}\n", true);                          // a monitor that leaves
  EXPECT_EQ(control({{"op", "press"}, {"button", "dpi"}})["ok"], true);  // sends to the gone monitor
  const json bad[] = {
      {{"op", "nonsense"}}, {{"op", "set"}, {"data", "zz"}}, {{"op", "set"}, {"data", 5}},
      {{"op", "press"}, {"button", "left"}}, {{"no_op", 1}},
  };
  for (const json& request : bad) {
    const json reply = control(request);
    EXPECT_EQ(reply["ok"], false) << request;
    EXPECT_TRUE(reply["error"].is_string());
  }
  EXPECT_EQ(control({{"op", "ping"}})["ok"], true);
  EXPECT_EQ(control({{"op", "set"}, {"data", "01 88 00 00 00 00 00 76"}})["error"], "device not open");
}

// ---- clients that would take the server down ---------------------------------------------------

int raw_connect(const fs::path& socket) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What a client gets until the server closes the connection.
std::string read_to_end(int fd) {
  std::string out;
  pollfd p{fd, POLLIN, 0};
  char buf[4096];
  while (::poll(&p, 1, 10000) > 0) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// The server's memory with one client that asks for the packet log over and over and never
// reads: its further requests wait in its socket once 1 MiB of replies is unsent. Documented in
// docs/virtual-mouse.md: a flooding client costs the server at most a few MiB, and the others
// are answered meanwhile.
TEST_F(VirtualTransportTest, AFloodingClientNeitherSwellsTheServerNorStallsOthers) {
  ASSERT_TRUE(server_.start({"--no-memory"}));
  // A full packet log of long lines, so that every "packets" reply is large (some 850 kB).
  {
    const int fd = raw_connect(dir_ / "mouse.sock");
    ASSERT_GE(fd, 0);
    std::string chunks = "{\"op\":\"open\"}\n";
    std::string bytes = "77";
    for (int i = 1; i < 64; ++i) bytes += " 77";
    const std::string chunk = "{\"op\":\"write\",\"data\":\"" + bytes + "\"}\n";
    for (int i = 0; i < 4096; ++i) chunks += chunk;  // the length of the packet log
    ASSERT_EQ(::send(fd, chunks.data(), chunks.size(), MSG_NOSIGNAL), static_cast<ssize_t>(chunks.size()));
    ::shutdown(fd, SHUT_WR);
    EXPECT_EQ(std::count_if(chunks.begin(), chunks.end(), [](char c) { return c == '\n'; }),
              [&] {
                const std::string replies = read_to_end(fd);
                return std::count(replies.begin(), replies.end(), '\n');
              }());
    ::close(fd);
  }
  const long baseline_kb = server_.status_kb("VmRSS");

  const int flood = raw_connect(dir_ / "mouse.sock");
  ASSERT_GE(flood, 0);
  const timeval send_limit{2, 0};
  ::setsockopt(flood, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
  std::string requests;
  for (int i = 0; i < 5555; ++i) requests += "{\"op\":\"packets\"}\n";
  std::size_t sent = 0;
  while (sent < requests.size()) {  // until the server stops taking them
    const ssize_t n = ::send(flood, requests.data() + sent, requests.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }

  // Another client is answered at once, again and again.
  double slowest_ms = 0;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Clock::now();
    const auto dump = test::run(tarnctl("virtual dump --json"));
    slowest_ms = std::max(slowest_ms, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    ASSERT_EQ(dump.exit_code, 0) << dump.err;
  }
  std::printf("slowest virtual dump during the flood: %.0f ms (tarnctl start included)\n", slowest_ms);
  EXPECT_LT(slowest_ms, 5000);  // a cap for a loaded machine; it takes tens of milliseconds

  const long peak_kb = server_.status_kb("VmHWM");
  std::printf("server memory: %ld kB before the flood, peak %ld kB\n", baseline_kb, peak_kb);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' shadow memory and freed-block quarantine grow with every reply written, so the
  // bound only means something in a plain build.
#else
  EXPECT_LT(peak_kb - baseline_kb, 16 * 1024);
#endif

  // The flooder goes: its waiting requests are not answered for nobody.
  const long ticks = server_.cpu_ticks();
  ::close(flood);
  EXPECT_EQ(control({{"op", "ping"}})["ok"], true);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LT(server_.cpu_ticks() - ticks, ::sysconf(_SC_CLK_TCK) / 2);
}

TEST_F(VirtualTransportTest, ARequestBeforeTheClientShutsItsSideGetsItsReply) {
  ASSERT_TRUE(server_.start());
  for (const std::string request : {"{\"op\":\"ping\"}\n", "{\"op\":\"ping\"}", "{\"op\":\"ping\"}\n{\"op\":\"ping\"}"}) {
    const int fd = raw_connect(dir_ / "mouse.sock");
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    ::shutdown(fd, SHUT_WR);
    const std::string reply = read_to_end(fd);
    ::close(fd);
    const auto lines = std::count(reply.begin(), reply.end(), '\n');
    EXPECT_EQ(lines, std::count(request.begin(), request.end(), '{')) << request << " -> " << reply;
    EXPECT_EQ(json::parse(reply.substr(0, reply.find('\n')))["ok"], true) << reply;
  }
}

TEST_F(VirtualTransportTest, OpenRefusesIdsThatAreNoIds) {
  ASSERT_TRUE(server_.start());
  for (const json& vid : {json(-1), json(1e300), json("04d9"), json(70000), json(1241.5)}) {
    const json reply = control({{"op", "open"}, {"vid", vid}, {"pid", 0xA09F}});
    EXPECT_EQ(reply["ok"], false) << vid;
    EXPECT_NE(reply.value("error", "").find("\"vid\" must be"), std::string::npos) << reply;
  }
  EXPECT_EQ(control({{"op", "open"}, {"vid", 0x04D9}, {"pid", -1}})["ok"], false);
  EXPECT_EQ(control({{"op", "open"}, {"vid", 0x04D9}, {"pid", 0xA09F}})["present"], true);
}

// At the descriptor limit a waiting connection keeps the listening socket readable; the server
// must shed it rather than spin on it, and serve again once descriptors are free.
TEST_F(VirtualTransportTest, AtTheDescriptorLimitTheServerShedsConnectionsWithoutSpinning) {
  ASSERT_TRUE(server_.start({"--no-memory"}, {.open_files = 16}));
  std::vector<int> held;
  for (int i = 0; i < 30; ++i) {
    const int fd = raw_connect(dir_ / "mouse.sock");
    if (fd >= 0) held.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long ticks = server_.cpu_ticks();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long used = server_.cpu_ticks() - ticks;
  std::printf("server processor time over 2 s at the descriptor limit: %ld ticks of %ld per second\n", used,
              ::sysconf(_SC_CLK_TCK));
  EXPECT_LT(used, ::sysconf(_SC_CLK_TCK) / 2);
  EXPECT_NE(server_.read_log().find("out of file descriptors"), std::string::npos);
  for (int fd : held) ::close(fd);
  EXPECT_TRUE(eventually([&] { return control({{"op", "ping"}})["ok"] == true; }));
}

TEST_F(VirtualTransportTest, AClientGivesUpOnAServerThatTakesNoConnections) {
  // A socket that listens but never accepts, its queue full.
  const fs::path path = dir_ / "stuck.sock";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  std::vector<int> queued;
  for (int i = 0; i < 8; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      break;
    }
    queued.push_back(fd);
  }
  VirtualMouseClient client(path, 300);
  std::string error;
  const auto t0 = Clock::now();
  EXPECT_FALSE(client.request({{"op", "ping"}}, &error));
  EXPECT_LT(Clock::now() - t0, kPatience);
  EXPECT_NE(error.find("does not take connections in time"), std::string::npos) << error;
  for (int fd : queued) ::close(fd);
  ::close(listener);
}

// ---- whose socket it is -------------------------------------------------------------------------

class PrivateSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default place, under a temporary folder of the test's own.
    for (const char* name : {kSocketEnv, "XDG_RUNTIME_DIR", "TMPDIR"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    ::unsetenv(kSocketEnv);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", dir_.path().c_str(), 1);
    folder_ = dir_ / ("tarn-virtual-mouse-" + std::to_string(::geteuid()));
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  test::RunResult run_server(const std::string& args) {
    return test::run("timeout 10 " + test::shell_quote(std::string(TARN_APP_DIR) + "/tarn-virtual-mouse") +
                     " --no-memory --data-ini " + test::shell_quote(std::string(TARN_SOURCE_DIR) + "/data/Data.ini") +
                     " " + args);
  }

  test::TempDir dir_;
  fs::path folder_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  ServerProcess server_{dir_};
};

TEST_F(PrivateSocketTest, TheDefaultSocketLivesInAPrivateFolderOfTheUser) {
  ASSERT_TRUE(server_.start({"--no-memory"}));
  EXPECT_EQ(virtual_mouse_socket_path(), folder_ / "tarn-virtual-mouse.sock");
  struct stat st {};
  ASSERT_EQ(::lstat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::lstat((folder_ / "tarn-virtual-mouse.sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(VirtualMouseClient(virtual_mouse_socket_path()).request({{"op", "ping"}}).value()["ok"], true);
}

TEST_F(PrivateSocketTest, AFolderOthersCanWriteToIsRefusedByServerAndClient) {
  fs::create_directory(folder_);
  fs::permissions(folder_, fs::perms::all);  // 0777: anybody could have put a socket there
  const auto r = run_server("");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("may be written by other users (mode 0777)"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(folder_ / "tarn-virtual-mouse.sock"));
  std::string error;
  EXPECT_FALSE(VirtualMouseClient(virtual_mouse_socket_path()).request({{"op", "ping"}}, &error));
  EXPECT_NE(error.find("may be written by other users"), std::string::npos) << error;
}

// Another user made the folder (or runs a server) first: this user's programs keep away.
TEST_F(PrivateSocketTest, AnotherUsersFolderOrServerIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  constexpr uid_t kOther = 65534;
  fs::create_directory(folder_);
  ASSERT_EQ(::chown(folder_.c_str(), kOther, kOther), 0);
  ::chmod(folder_.c_str(), 0700);
  const auto r = run_server("");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("belongs to user 65534"), std::string::npos) << r.err;
  std::string error;
  EXPECT_FALSE(VirtualMouseClient(virtual_mouse_socket_path()).request({{"op", "ping"}}, &error));
  EXPECT_NE(error.find("belongs to user 65534"), std::string::npos) << error;

  // The other user's server, on a socket this user names itself: refused by who runs it.
  const fs::path theirs = dir_ / "theirs";
  fs::create_directory(theirs);
  ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
  ASSERT_EQ(::chown(dir_.path().c_str(), kOther, kOther), 0);  // so that they can write the log
  ::setenv(kSocketEnv, (theirs / "mouse.sock").c_str(), 1);
  server_.run_from(theirs);
  ASSERT_TRUE(server_.start({"--no-memory"}, {.user = kOther})) << server_.read_log();
  EXPECT_FALSE(VirtualMouseClient(theirs / "mouse.sock").request({{"op", "ping"}}, &error));
  EXPECT_NE(error.find("is run by user 65534, not by this user (0)"), std::string::npos) << error;
  const auto ctl = test::run(test::shell_quote(std::string(TARN_APP_DIR) + "/tarnctl") + " virtual dump");
  EXPECT_EQ(ctl.exit_code, 1);
  EXPECT_NE(ctl.err.find("run by user 65534"), std::string::npos) << ctl.err;
  server_.stop(SIGTERM);
  ::chown(dir_.path().c_str(), 0, 0);
}

TEST_F(PrivateSocketTest, ANamedSocketNeedsItsFolderAndAMemoryFileMustBeAFile) {
  const auto missing = run_server("--socket " + test::shell_quote((dir_ / "no" / "such" / "m.sock").string()));
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("does not exist"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(dir_ / "no"));

  ASSERT_EQ(::mkfifo((dir_ / "memory.json").c_str(), 0644), 0);
  const auto fifo = test::run("timeout 10 " + test::shell_quote(std::string(TARN_APP_DIR) + "/tarn-virtual-mouse") +
                              " --socket " + test::shell_quote((dir_ / "m.sock").string()) + " --memory " +
                              test::shell_quote((dir_ / "memory.json").string()));
  EXPECT_EQ(fifo.exit_code, 1);
  EXPECT_NE(fifo.err.find("is a FIFO (named pipe), not a regular file"), std::string::npos) << fifo.err;
  EXPECT_EQ(fs::status(dir_ / "memory.json").type(), fs::file_type::fifo);
}

}  // namespace
}  // namespace tarn
