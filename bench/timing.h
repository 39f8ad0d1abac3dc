// What the cold timings share: a sweep of the caches before each call, the
// calling thread's processor time, and the median of the calls. Used by the
// comparison with other codecs (cold_run.cpp) and the shape sweep
// (sweep_main.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

namespace quor_bench {

// Reads every cache line of a buffer several times the size of the caches,
// pushing out whatever the last call left there. Reading (not writing)
// leaves clean lines behind, so the next call pays no write-back for them.
class Evictor {
public:
    explicit Evictor(std::size_t bytes) : lines_(std::max<std::size_t>(bytes / 64, 1) * 8, 1) {}
    void Sweep()
    {
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < lines_.size(); i += 8) sum += lines_[i];
        sink_ = sink_ + sum;
    }

private:
    std::vector<std::uint64_t> lines_;
    volatile std::uint64_t sink_ = 0;
};

// Processor time of this thread, as Google Benchmark counts it: on a shared
// machine a long call is often preempted, and wall time would charge it the
// other processes' turns.
inline double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

inline double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

}  // namespace quor_bench
