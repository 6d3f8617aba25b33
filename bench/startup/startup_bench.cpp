// Time from process start to the main window shown: tarn-mouse against a running virtual mouse,
// next to a minimal Qt program that loads the same main.ui and shows it. Both run on the same
// Qt platform (offscreen unless QT_QPA_PLATFORM says otherwise), several times each; the medians
// and their ratio are printed.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

extern char** environ;

namespace {

// Starts `argv`, waits for its "shown" line on standard output, returns the milliseconds it took.
double time_to_shown(const std::vector<std::string>& args) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return -1;
  ::close(out[1]);
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  const auto shown = std::chrono::steady_clock::now();
  ::close(out[0]);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  posix_spawn_file_actions_destroy(&actions);
  if (line != "shown 1") {
    std::fprintf(stderr, "%s said '%s'\n", args[0].c_str(), line.c_str());
    return -1;
  }
  return std::chrono::duration<double, std::milli>(shown - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
  setenv("QT_QPA_PLATFORM", getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "offscreen", 1);
  tarn::test::TempDir dir;
  const std::string app = TARN_APP_DIR;
  const std::string socket = (dir / "mouse.sock").string();
  setenv("TARN_VIRTUAL_MOUSE", socket.c_str(), 1);
  setenv("TARN_MOUSE_HOME", (dir / "home").c_str(), 1);
  setenv("TARN_MOUSE_TRANSPORT", "virtual", 1);
  setenv("TARN_MOUSE_INSTANCE", "startup-bench", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("TARN_MOUSE_REPORT_SHOWN", "1", 1);
  setenv("TARN_MOUSE_QUIT_WHEN_SHOWN", "1", 1);

  pid_t mouse = ::fork();
  if (mouse == 0) {
    const std::string exe = app + "/tarn-virtual-mouse";
    ::execl(exe.c_str(), exe.c_str(), "--no-memory", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

  // One start each first: the store is created and the files are in the page cache.
  time_to_shown({app + "/tarn-mouse"});
  time_to_shown({std::string(TARN_BENCH_DIR) + "/bench_minimal_show", app + "/res"});

  std::vector<double> ours, minimal;
  for (int i = 0; i < runs; ++i) {
    ours.push_back(time_to_shown({app + "/tarn-mouse"}));
    minimal.push_back(time_to_shown({std::string(TARN_BENCH_DIR) + "/bench_minimal_show", app + "/res"}));
  }
  // One more start with a trace, for the pauses the mouse's protocol asks for on the way.
  const std::string trace = (dir / "trace").string();
  setenv("TARN_MOUSE_TRACE", trace.c_str(), 1);
  time_to_shown({app + "/tarn-mouse"});
  unsetenv("TARN_MOUSE_TRACE");
  double pauses = 0;
  if (FILE* f = std::fopen(trace.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "sleep ", 6) == 0) pauses += std::atof(line + 6);
    std::fclose(f);
  }
  ::kill(mouse, SIGTERM);
  ::waitpid(mouse, nullptr, 0);

  const double a = median(ours), b = median(minimal);
  std::printf("start-up to window shown, median of %d runs (platform %s)\n", runs, getenv("QT_QPA_PLATFORM"));
  std::printf("  tarn-mouse:         %8.1f ms\n", a);
  std::printf("  minimal Qt program: %8.1f ms\n", b);
  std::printf("  ratio               %8.2f\n", b > 0 ? a / b : 0.0);
  std::printf("  of tarn-mouse's time, pacing pauses of the mouse's protocol: %.0f ms; ratio without them %.2f\n",
              pauses, b > 0 ? (a - pauses) / b : 0.0);
  return 0;
}
