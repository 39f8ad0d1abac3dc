// Compresses and decompresses one data set, or one shape of the sweep, once
// through the handle, for instruction counts under callgrind
// (bench/count-instructions), with the kernels chosen for this CPU or an
// encoding and a decoding kernel named.
//   quor_bench_once [SET [ENCODING KERNEL [DECODING KERNEL [DATA DIR]]]]
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data_sets.h"
#include "shapes.h"
#include "kernels/registry.h"
#include "interface/compressor.h"

int main(int argc, char** argv)
{
    const std::string wanted = argc > 1 ? argv[1] : "sensor";
    const std::string kernel = argc > 2 ? argv[2] : "";
    const std::string decodeKernel = argc > 3 ? argv[3] : "";
    const std::string dataDir = argc > 4 ? argv[4] : QUOR_BENCH_DATA_DIR;
    QUOR::COMPRESS::EncodeKernel forced = nullptr;
    for (const auto& k : QUOR::COMPRESS::AllEncodeKernels())
        if (kernel == k.name) forced = k.run;
    if (!kernel.empty() && kernel != "-" && forced == nullptr) {
        std::fprintf(stderr, "no encoding kernel named %s\n", kernel.c_str());
        return 2;
    }
    // Decoding kernels, separated by commas: one decompression each ("-" or
    // nothing: the choice), for callgrind --dump-after to count apart.
    std::vector<QUOR::COMPRESS::DecodeKernel> decodeKernels;
    std::string list = decodeKernel + ",";
    for (std::size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1) {
        const std::string name = list.substr(at, comma - at);
        QUOR::COMPRESS::DecodeKernel forcedDecode = nullptr;
        for (const auto& k : QUOR::COMPRESS::AllDecodeKernels())
            if (name == k.name) forcedDecode = k.run;
        if (!name.empty() && name != "-" && forcedDecode == nullptr) {
            std::fprintf(stderr, "no decoding kernel named %s\n", name.c_str());
            return 2;
        }
        decodeKernels.push_back(forcedDecode);
    }
    std::vector<std::string> notes;
    std::vector<quor_bench::DataSet> sets = quor_bench::MakeDataSets(1000000, dataDir, notes);
    for (auto& shape : quor_bench::MakeShapes(1000000)) sets.push_back({shape.name, shape.about, std::move(shape.values)});
    for (const auto& set : sets) {
        if (set.name != wanted) continue;
        QUOR::CVLICompressor handle;
        handle.encoder.ForceKernel(forced);
        // The models' own choice: the measured one follows the times of the
        // segments, which under callgrind are its, not the processor's, and
        // its counts would not repeat.
        handle.decoder.MeasureRoles(false);
        std::uint8_t* block = nullptr;
        std::uint32_t length = 0;
        std::uint32_t* values = nullptr;
        std::uint32_t count = 0;
        const auto n = static_cast<std::uint32_t>(set.values.size());
        if (!handle.Compress(set.values.data(), n, &block, &length)) {
            std::fprintf(stderr, "%s: compression failed\n", wanted.c_str());
            return 1;
        }
        for (QUOR::COMPRESS::DecodeKernel k : decodeKernels) {
            handle.decoder.ForceKernel(k);
            if (!handle.Decompress(block, length, &values, &count) || count != n ||
                std::memcmp(values, set.values.data(), 4 * std::size_t(n)) != 0) {
                std::fprintf(stderr, "%s: round trip failed\n", wanted.c_str());
                return 1;
            }
        }
        std::printf("%s: %u values, %u bytes\n", wanted.c_str(), n, length);
        return 0;
    }
    std::fprintf(stderr, "no data set named %s\n", wanted.c_str());
    return 2;
}
