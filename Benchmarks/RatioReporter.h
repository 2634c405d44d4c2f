// The console reporter of the heavy-against-empty benchmarks: it notes each benchmark's real time
// per iteration (and its counters), and after the run prints the ratios of the named pairs, so
// figures taken on a noisy machine are read as ratios of one run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace harbinet::benchData {

struct RatioPair {
    const char* heavy;
    const char* empty;
    const char* note; // printed after the ratio: the goal, or what the pair shows
};

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                perRun_[run.run_name.function_name] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
                for (const auto& [name, counter] : run.counters) {
                    counters_[run.run_name.function_name + "." + name] = counter.value;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // "heavy / empty: 2.00x (20.0 ms against 10.0 ms)   note" for each pair that ran.
    void printRatios(std::span<const RatioPair> pairs) const {
        for (const auto& pair : pairs) {
            const auto h = perRun_.find(pair.heavy);
            const auto e = perRun_.find(pair.empty);
            if (h != perRun_.end() && e != perRun_.end() && e->second > 0) {
                std::printf("%s / %s: %.2fx (%.1f ms against %.1f ms)   %s\n", pair.heavy, pair.empty,
                            h->second / e->second, h->second * 1e3, e->second * 1e3, pair.note);
            }
        }
    }

    // The value of counter `name` of the benchmark `function`, when it ran.
    const double* counter(const std::string& function, const std::string& name) const {
        const auto found = counters_.find(function + "." + name);
        return found == counters_.end() ? nullptr : &found->second;
    }

private:
    std::map<std::string, double> perRun_; // real seconds per iteration
    std::map<std::string, double> counters_;
};

} // namespace harbinet::benchData
