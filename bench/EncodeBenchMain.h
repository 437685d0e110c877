// The registration and main shared by the encoder benchmarks: per input, each encoder alone
// and both side by side in one benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace bench {

/// A benchmark of one input file or generated frame.
using TInputBenchmark = void (*)(benchmark::State&, const std::string&);

/// Registers, for each input, group/first/input, group/second/input and the longer
/// group/side-by-side/input (the two encoders timed on the same frame, in one run).
inline void RegisterPerInput(const std::string& group, std::initializer_list<const char*> inputs,
                             std::pair<const char*, TInputBenchmark> first,
                             std::pair<const char*, TInputBenchmark> second,
                             TInputBenchmark sideBySide) {
    for (const char* input : inputs) {
        for (const auto& [name, run] : {first, second})
            benchmark::RegisterBenchmark((group + "/" + name + "/" + input).c_str(), run,
                                         std::string(input))
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((group + "/side-by-side/" + input).c_str(), sideBySide,
                                     std::string(input))
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
    }
}

/// Google Benchmark's main, after the caller's registrations.
inline int RunRegisteredBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
