#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "codec/neighbour_differences.h"
#include "kernels/registry.h"

using namespace QUOR::COMPRESS;

// Every differences kernel this CPU runs, forced, and the choice: their
// vector loops and one-at-a-time ends against the standard algorithm, for
// every length up to a few groups of the widest, across the wrap-around of
// 32-bit arithmetic, with the value before the piece taken into account.
TEST(NeighbourDifferences, MatchTheStandardAlgorithmForEveryLength)
{
    std::vector<std::pair<const char*, DifferencesKernel>> kernels{{"choice", &NeighbourDifferences}};
    for (const DifferencesKernelInfo& k : AllDifferencesKernels())
        if (Supports(DetectCpuFeatures(), k.set)) kernels.push_back({k.name, k.run});
    std::mt19937 rng(3);
    for (const auto& [name, run] : kernels)
        for (std::size_t n = 0; n <= 70; ++n) {
            std::vector<std::uint32_t> values(n + 1);
            for (auto& v : values) v = static_cast<std::uint32_t>(rng());
            // values[0] is the one before the piece; a guard after it.
            std::vector<std::uint32_t> expected(n + 1), got(n + 1, 0xDEADBEEFu);
            std::adjacent_difference(values.begin(), values.end(), expected.begin());
            run(values.data() + 1, got.data(), n, values[0]);
            expected.erase(expected.begin());
            expected.push_back(0xDEADBEEFu);
            EXPECT_EQ(got, expected) << name << ", " << n << " values";
        }
}
