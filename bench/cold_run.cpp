#include "cold_run.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

namespace quor_bench {

namespace {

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
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

}  // namespace

ColdFigures RunCold(const std::vector<DataSet>& sets, const std::vector<std::unique_ptr<Codec>>& codecs,
                    const ColdSettings& settings)
{
    Evictor evictor(settings.evictBytes);
    // Seconds a call, per data set and codec, for each direction.
    std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> seconds;
    volatile std::uint32_t sink = 0;
    for (int round = 0; round < settings.rounds; ++round) {
        for (const DataSet& set : sets) {
            const std::size_t n = set.values.size();
            // A different codec goes first each round.
            for (std::size_t k = 0; k < codecs.size(); ++k) {
                Codec& codec = *codecs[(k + static_cast<std::size_t>(round)) % codecs.size()];
                auto& times = seconds[set.name + "/" + codec.Name()];
                evictor.Sweep();
                double start = ThreadSeconds();
                codec.Compress(set.values.data(), n);
                times.first.push_back(ThreadSeconds() - start);
                evictor.Sweep();
                start = ThreadSeconds();
                const std::uint32_t* out = codec.Decompress(n);
                times.second.push_back(ThreadSeconds() - start);
                sink = sink + (n ? out[n - 1] : 0);
            }
        }
    }
    ColdFigures figures;
    for (const auto& [key, times] : seconds) {
        const std::size_t slash = key.find('/');
        std::size_t n = 0;
        for (const DataSet& set : sets)
            if (key.compare(0, slash, set.name) == 0 && set.name.size() == slash) n = set.values.size();
        const double c = Median(times.first), d = Median(times.second);
        figures[key] = {c > 0 ? n / c / 1e6 : 0, d > 0 ? n / d / 1e6 : 0};
    }
    return figures;
}

}  // namespace quor_bench
