// The arrays the benchmark compresses: generated kinds from a seeded
// generator, and real data rebuilt from files that Debian packages ship
// (see bench/run, which prepares them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quor_bench {

struct DataSet {
    std::string name;
    std::string about;  // one line: what the values are
    std::vector<std::uint32_t> values;
};

// Every kind the benchmark knows, count values each. Real data sets whose
// files are missing from dataDir are left out, and a note says why.
std::vector<DataSet> MakeDataSets(std::size_t count, const std::string& dataDir, std::vector<std::string>& notes);

}  // namespace quor_bench
