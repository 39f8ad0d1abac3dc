#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "codec/neighbour_differences.h"

// The four-at-a-time loop and its one-at-a-time end, against the standard
// algorithm, for every length up to a few groups and across the wrap-around
// of 32-bit arithmetic.
TEST(NeighbourDifferences, MatchTheStandardAlgorithmForEveryLength)
{
    std::mt19937 rng(3);
    for (std::size_t n = 0; n <= 21; ++n) {
        std::vector<std::uint32_t> values(n);
        for (auto& v : values) v = static_cast<std::uint32_t>(rng());
        std::vector<std::uint32_t> expected(n), got(n);
        std::adjacent_difference(values.begin(), values.end(), expected.begin());
        QUOR::COMPRESS::NeighbourDifferences(values.data(), got.data(), n);
        EXPECT_EQ(got, expected) << n << " values";
    }
}
