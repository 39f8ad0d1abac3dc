// Compresses and decompresses one data set once through the handle, for
// instruction counts under callgrind (bench/count-instructions).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data_sets.h"
#include "interface/compressor.h"

int main(int argc, char** argv)
{
    const std::string wanted = argc > 1 ? argv[1] : "sensor";
    const std::string dataDir = argc > 2 ? argv[2] : QUOR_BENCH_DATA_DIR;
    std::vector<std::string> notes;
    for (const auto& set : quor_bench::MakeDataSets(1000000, dataDir, notes)) {
        if (set.name != wanted) continue;
        QUOR::CVLICompressor handle;
        std::uint8_t* block = nullptr;
        std::uint32_t length = 0;
        std::uint32_t* values = nullptr;
        std::uint32_t count = 0;
        const auto n = static_cast<std::uint32_t>(set.values.size());
        if (!handle.Compress(set.values.data(), n, &block, &length) ||
            !handle.Decompress(block, length, &values, &count) || count != n ||
            std::memcmp(values, set.values.data(), 4 * std::size_t(n)) != 0) {
            std::fprintf(stderr, "%s: round trip failed\n", wanted.c_str());
            return 1;
        }
        std::printf("%s: %u values, %u bytes\n", wanted.c_str(), n, length);
        return 0;
    }
    std::fprintf(stderr, "no data set named %s\n", wanted.c_str());
    return 2;
}
