// The virtual transport against the real tarn-virtual-mouse program on a socket in a temporary
// folder.

#include "transport/virtual_transport.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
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

  bool start(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {std::string(TARN_APP_DIR) + "/tarn-virtual-mouse", "--data-ini",
                                     std::string(TARN_SOURCE_DIR) + "/data/Data.ini", "--memory",
                                     (dir_ / "memory.json").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string log = (dir_ / "server.log").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      std::freopen(log.c_str(), "a", stderr);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    return pid_ > 0 && eventually([] {
             return VirtualMouseClient(virtual_mouse_socket_path()).request({{"op", "ping"}}).has_value();
           });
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

 private:
  const test::TempDir& dir_;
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

}  // namespace
}  // namespace tarn
