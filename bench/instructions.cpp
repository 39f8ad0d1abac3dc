// Compresses and decompresses one data set once through the handle, for
// instruction counts under callgrind (bench/count-instructions), with the
// encoding kernel chosen for this CPU or one named.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data_sets.h"
#include "kernels/registry.h"
#include "interface/compressor.h"

int main(int argc, char** argv)
{
    const std::string wanted = argc > 1 ? argv[1] : "sensor";
    const std::string kernel = argc > 2 ? argv[2] : "";
    const std::string dataDir = argc > 3 ? argv[3] : QUOR_BENCH_DATA_DIR;
    QUOR::COMPRESS::EncodeKernel forced = nullptr;
    for (const auto& k : QUOR::COMPRESS::AllEncodeKernels())
        if (kernel == k.name) forced = k.run;
    if (!kernel.empty() && forced == nullptr) {
        std::fprintf(stderr, "no encoding kernel named %s\n", kernel.c_str());
        return 2;
    }
    std::vector<std::string> notes;
    for (const auto& set : quor_bench::MakeDataSets(1000000, dataDir, notes)) {
        if (set.name != wanted) continue;
        QUOR::CVLICompressor handle;
        handle.encoder.ForceKernel(forced);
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
