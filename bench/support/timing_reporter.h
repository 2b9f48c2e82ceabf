#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zelmo::bench {

// The usual console table, plus each case's wall and CPU time per iteration kept by name, so a
// program can print its cases as ratios to a baseline measured in the same run. Both ratios are
// printed: on a shared machine the wall clock also counts other people's work.
class TimingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (!r.error_occurred && r.run_type == Run::RT_Iteration) {
                // With --benchmark_repetitions the fastest repetition counts: on a loaded machine
                // the others mostly measure the load.
                const std::string name = r.benchmark_name();
                const bool first = !has(name);
                times[name] = first ? r.GetAdjustedRealTime() : std::min(times[name], r.GetAdjustedRealTime());
                cpuTimes[name] = first ? r.GetAdjustedCPUTime() : std::min(cpuTimes[name], r.GetAdjustedCPUTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    bool has(const std::string& name) const { return times.count(name) && cpuTimes.count(name); }

    // "  label   wall 1.23x   cpu 1.10x" for a case against its baseline; nothing when either is missing.
    void printRatio(const std::string& label, const std::string& name, const std::string& baseline) const
    {
        if (!has(name) || !has(baseline) || times.at(baseline) <= 0 || cpuTimes.at(baseline) <= 0)
            return;
        std::printf("  %-22s wall %6.2fx   cpu %6.2fx\n", label.c_str(), times.at(name) / times.at(baseline),
                    cpuTimes.at(name) / cpuTimes.at(baseline));
    }

    std::map<std::string, double> times;     // wall clock
    std::map<std::string, double> cpuTimes;  // this process's CPU
};

}  // namespace zelmo::bench
