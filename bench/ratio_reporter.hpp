#pragma once
// A console reporter that also keeps each benchmark's mean real time, so a program can print
// ratios between benchmarks of the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace tarn::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
      auto& s = seconds_[r.benchmark_name()];
      s.first += r.GetAdjustedRealTime() * static_cast<double>(r.iterations);
      s.second += static_cast<double>(r.iterations);
    }
  }
  // Mean real time per iteration, in the benchmark's time unit.
  double mean(const std::string& name) const {
    for (const auto& [n, s] : seconds_)
      if (n.rfind(name, 0) == 0) return s.second > 0 ? s.first / s.second : 0;
    return 0;
  }
  void ratio(const char* label, const std::string& a, const std::string& b) const {
    const double ta = mean(a), tb = mean(b);
    std::printf("%-44s %10.2f ms vs %10.2f ms  ratio %.2f\n", label, ta, tb, tb > 0 ? ta / tb : 0.0);
  }

 private:
  std::map<std::string, std::pair<double, double>> seconds_;
};

}  // namespace tarn::bench
