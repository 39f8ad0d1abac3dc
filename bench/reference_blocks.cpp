// Writes the benchmark's data sets and the blocks this build makes of them,
// for a build on another processor to make again and compare:
//
//   quor_reference_blocks OUT_DIR [DATA_DIR [COUNT]]
//
// For each data set, OUT_DIR/<name>.values holds its values as little-endian
// 32-bit words and OUT_DIR/<name>.block the block. Unlike the benchmark, a
// real data set missing from DATA_DIR is an error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "data_sets.h"
#include "interface/compressor.h"

namespace {

bool Write(const std::string& path, const std::uint8_t* bytes, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    out.close();
    if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s OUT_DIR [DATA_DIR [COUNT]]\n", argv[0]);
        return 2;
    }
    const std::string outDir = argv[1];
    const std::string dataDir = argc > 2 ? argv[2] : QUOR_BENCH_DATA_DIR;
    const std::size_t count = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1000000;

    std::vector<std::string> notes;
    const std::vector<quor_bench::DataSet> sets = quor_bench::MakeDataSets(count, dataDir, notes);
    for (const std::string& note : notes) std::fprintf(stderr, "%s\n", note.c_str());
    if (!notes.empty()) return 1;

    QUOR::CVLICompressor handle;
    for (const quor_bench::DataSet& set : sets) {
        std::string name = set.name;
        for (char& c : name)
            if (c == ' ') c = '-';
        std::vector<std::uint8_t> values;
        values.reserve(4 * set.values.size());
        for (std::uint32_t v : set.values)
            for (int i = 0; i < 4; ++i) values.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        std::uint8_t* block = nullptr;
        std::uint32_t length = 0;
        if (!handle.Compress(set.values.data(), static_cast<std::uint32_t>(set.values.size()), &block, &length)) {
            std::fprintf(stderr, "%s: compression failed\n", set.name.c_str());
            return 1;
        }
        if (!Write(outDir + "/" + name + ".values", values.data(), values.size()) ||
            !Write(outDir + "/" + name + ".block", block, length))
            return 1;
        std::printf("%-12s %8zu values, %8u bytes\n", name.c_str(), set.values.size(), length);
    }
    return 0;
}
