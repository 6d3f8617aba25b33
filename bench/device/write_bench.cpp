// A first full write and a write after one edit, against tarn-virtual-mouse over its socket with
// the real pauses. Each wall time is printed next to the sum of the pauses the write made (the
// pacing floor: no write can be faster), and the ratio.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "device/write_worker.hpp"
#include "support/temp_dir.hpp"
#include "transport/decorators.hpp"
#include "transport/virtual_transport.hpp"

namespace {

using namespace tarn;

// Adds up the pauses it passes on.
class PauseMeter final : public TransportDecorator {
 public:
  using TransportDecorator::TransportDecorator;
  // Each pause is added to total_ms before it is forwarded, so total_ms holds the pacing floor of
  // everything the inner transport was asked to wait.
  void pause(int ms) override {
    total_ms += ms;
    inner_.pause(ms);
  }
  // Reset by the benchmarks just before each timed write and read right after it.
  long total_ms = 0;
};

// Members are declared in dependency order (meter wraps transport, link wraps meter, worker refers
// to store, mutex, description, link and pointer), so they are built in that order and destroyed
// in reverse.
struct Rig {
  test::TempDir dir;
  pid_t server = -1;
  std::unique_ptr<VirtualTransport> transport;
  std::unique_ptr<PauseMeter> meter;
  std::unique_ptr<DeviceLink> link;
  std::unique_ptr<ConfigStore> store;
  std::mutex mutex;
  DeviceDescription description;
  NoPointerSettings pointer;
  std::unique_ptr<WriteWorker> worker;

  Rig() {
    const auto socket = dir / "mouse.sock";
    // The child replaces itself with the virtual mouse serving the socket; if exec fails it exits
    // with 127 instead of running on as a copy of the benchmark.
    server = ::fork();
    if (server == 0) {
      const std::string exe = std::string(TARN_APP_DIR) + "/tarn-virtual-mouse";
      ::execl(exe.c_str(), exe.c_str(), "--socket", socket.c_str(), "--no-memory", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Polls for the server's socket at most 100 times, 20 ms apart (about 2 s); on timeout it goes
    // on, and open_report_device below prints that the mouse did not answer.
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    transport = std::make_unique<VirtualTransport>(socket);
    meter = std::make_unique<PauseMeter>(*transport);
    link = std::make_unique<DeviceLink>(*meter);
    description = read_device_description(std::filesystem::path(TARN_APP_DIR) / "Data.ini");
    // The vid and pid come from Data.ini and are set before either device is opened.
    meter->set_vid_pid(description.vid, description.pid);
    meter->open_feature_device();
    if (!meter->open_report_device()) std::fprintf(stderr, "the virtual mouse did not answer\n");
    store = std::make_unique<ConfigStore>(dir / "Data");
    store->load(description.sensor, u"Profile ", u"Onboard ", nullptr);
    worker = std::make_unique<WriteWorker>(*store, mutex, description, *link, pointer);
  }
  ~Rig() {
    // The worker goes first, as it refers to the link and store; the transport is closed before
    // the server gets SIGTERM, and waitpid reaps the child.
    worker.reset();
    transport.reset();
    if (server > 0) {
      ::kill(server, SIGTERM);
      ::waitpid(server, nullptr, 0);
    }
  }
};

// A function-local static, so the server and transport stack start once, on the first benchmark,
// and are shared by both.
Rig& rig() {
  static Rig r;
  return r;
}

double g_first_pauses = 0;
double g_edit_pauses = 0;

void BM_FirstFullWrite(benchmark::State& state) {
  auto& r = rig();
  long pauses = 0;
  for (auto _ : state) {
    // Called before every iteration so each timed write starts as the first one does.
    r.worker->invalidate_last_applied();
    r.meter->total_ms = 0;
    r.worker->full_write();
    pauses += r.meter->total_ms;
  }
  // Mean pauses per iteration: 5 iterations summing 23500 ms give 4700. Kept in a global because
  // main prints it after the runs.
  g_first_pauses = static_cast<double>(pauses) / static_cast<double>(state.iterations());
  state.counters["pauses_ms"] = g_first_pauses;
}

void BM_OneEditWrite(benchmark::State& state) {
  auto& r = rig();
  // An untimed full write first, so each timed write follows an applied state and differs from it
  // by one edit.
  r.worker->full_write();
  long pauses = 0;
  int step = 10;
  for (auto _ : state) {
    // step is incremented before use, giving 11, 12, ..., so every iteration changes the value and
    // its write has something to send.
    r.store->current().profile(2).set(prof::dpi_value, 3, ++step);
    r.meter->total_ms = 0;
    r.worker->full_write();
    pauses += r.meter->total_ms;
  }
  g_edit_pauses = static_cast<double>(pauses) / static_cast<double>(state.iterations());
  state.counters["pauses_ms"] = g_edit_pauses;
}

// Real time, since the pauses are spent waiting, not on the CPU.
BENCHMARK(BM_FirstFullWrite)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_OneEditWrite)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

#include "ratio_reporter.hpp"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tarn::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // In milliseconds, from Unit(kMillisecond); mean matches the name by prefix.
  const double first = reporter.mean("BM_FirstFullWrite");
  const double edit = reporter.mean("BM_OneEditWrite");
  // A ratio of 1.0 would mean the write costs nothing beyond its pauses; with no pauses counted it
  // prints 0.
  std::printf("\nfirst full write:  %8.1f ms wall, %8.1f ms of pauses, ratio %.3f\n", first, g_first_pauses,
              g_first_pauses > 0 ? first / g_first_pauses : 0.0);
  std::printf("one-edit write:    %8.1f ms wall, %8.1f ms of pauses, ratio %.3f\n", edit, g_edit_pauses,
              g_edit_pauses > 0 ? edit / g_edit_pauses : 0.0);
  benchmark::Shutdown();
  return 0;
}
