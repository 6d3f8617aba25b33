// Loading and saving a 100-configuration profile.bin (about 35 MB), next to copying the same
// file with cp and sync in the same run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "ratio_reporter.hpp"
#include "store/files.hpp"
#include "store/store.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
// The number of configuration records written to profile.bin; every byte count below is this times
// cfg::kSize.
constexpr std::size_t kConfigurations = 100;

// One static temporary folder shared by prepare and all three benchmarks.
tarn::test::TempDir& dir() {
  static tarn::test::TempDir d;
  return d;
}

fs::path data_dir() { return dir() / "Data"; }

// Must run before the benchmarks: it writes the profile.bin they load, save and copy, plus an
// 8-byte Data.bin beside it.
void prepare() {
  fs::create_directories(data_dir());
  // A fixed seed gives the same file content on every run.
  std::mt19937 rng(1);
  std::vector<std::uint8_t> bytes(kConfigurations * tarn::cfg::kSize);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  std::ofstream(data_dir() / "profile.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::ofstream(data_dir() / "Data.bin", std::ios::binary).write("\0\0\0\0\0\0\0\0", 8);
}

// A fresh store each iteration, so every iteration times a whole load from data_dir.
void BM_LoadConfigurations(benchmark::State& state) {
  for (auto _ : state) {
    tarn::ConfigStore store(data_dir());
    if (!store.load(3389, u"Profile ", u"Onboard ", nullptr)) state.SkipWithError("load failed");
    // Keeps the loaded data from being discarded as unused.
    benchmark::DoNotOptimize(store.configurations.data());
  }
  // Bytes per iteration equal the file size in all three benchmarks, so their rates compare
  // directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kConfigurations * tarn::cfg::kSize));
}

void BM_SaveConfigurations(benchmark::State& state) {
  // Loaded once outside the loop; each iteration saves the same configurations again.
  tarn::ConfigStore store(data_dir());
  store.load(3389, u"Profile ", u"Onboard ", nullptr);
  for (auto _ : state) {
    if (!store.save_configurations()) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kConfigurations * tarn::cfg::kSize));
}

void BM_CpAndSync(benchmark::State& state) {
  // Paths are shell-quoted; the sync of the copy puts flushing to disk inside the timed command.
  const std::string cmd = "cp " + tarn::test::shell_quote((data_dir() / "profile.bin").string()) + " " +
                          tarn::test::shell_quote((dir() / "copy.bin").string()) + " && sync " +
                          tarn::test::shell_quote((dir() / "copy.bin").string());
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kConfigurations * tarn::cfg::kSize));
}

// At least 2 s each, in real time, since disk waits do not count as CPU time.
BENCHMARK(BM_LoadConfigurations)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_SaveConfigurations)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CpAndSync)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  prepare();
  tarn::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nprofile.bin of %zu configurations (%zu bytes)\n", kConfigurations, kConfigurations * tarn::cfg::kSize);
  // Prints each mean in ms and the first divided by the second; 0 when the second is 0.
  reporter.ratio("save vs cp+sync:", "BM_SaveConfigurations", "BM_CpAndSync");
  reporter.ratio("load vs cp+sync:", "BM_LoadConfigurations", "BM_CpAndSync");
  benchmark::Shutdown();
  return 0;
}
