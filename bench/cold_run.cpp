/*
 * Times single calls right after a cache sweep, collecting seconds for each "data/codec" key, then
 * turns the median of each list into million values a second. Each Decompress directly follows the
 * same codec's Compress, since it reads what that call left in the codec.
 */
#include "cold_run.h"

#include <cstdint>
#include <vector>

#include "timing.h"

namespace quor_bench {

ColdFigures RunCold(const std::vector<DataSet>& sets, const std::vector<std::unique_ptr<Codec>>& codecs,
                    const ColdSettings& settings)
{
    Evictor evictor(settings.evictBytes);
    // Seconds a call, per data set and codec, for each direction.
    std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> seconds;
    // Reading one output value into a volatile keeps the decompressed result in use.
    volatile std::uint32_t sink = 0;
    for (int round = 0; round < settings.rounds; ++round) {
        for (const DataSet& set : sets) {
            const std::size_t n = set.values.size();
            // A different codec goes first each round.
            for (std::size_t k = 0; k < codecs.size(); ++k) {
                // With 7 codecs, round 2 starts at index 2 and ends at index 1.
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
        // Recovers the data set from the key; comparing lengths too stops a mere prefix from
        // matching.
        const std::size_t slash = key.find('/');
        std::size_t n = 0;
        for (const DataSet& set : sets)
            if (key.compare(0, slash, set.name) == 0 && set.name.size() == slash) n = set.values.size();
        const double c = Median(times.first), d = Median(times.second);
        // 1000000 values in 0.0005 s give 2000; a zero median gives 0.
        figures[key] = {c > 0 ? n / c / 1e6 : 0, d > 0 ? n / d / 1e6 : 0};
    }
    return figures;
}

}  // namespace quor_bench
