#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "interface/difference_transform.h"

// The four-at-a-time loops and their one-at-a-time ends, against the
// standard algorithms, for every length up to a few groups and across the
// wrap-around of 32-bit arithmetic.
TEST(DifferenceTransform, MatchesTheStandardAlgorithmsForEveryLength)
{
    std::mt19937 rng(3);
    for (std::size_t n = 0; n <= 21; ++n) {
        std::vector<std::uint32_t> values(n);
        for (auto& v : values) v = static_cast<std::uint32_t>(rng());
        std::vector<std::uint32_t> expected(n), got(n);
        std::adjacent_difference(values.begin(), values.end(), expected.begin());
        QUOR::NeighbourDifferences(values.data(), got.data(), n);
        EXPECT_EQ(got, expected) << n << " values";

        std::partial_sum(values.begin(), values.end(), expected.begin());
        got = values;
        QUOR::RunningSum(got.data(), n);
        EXPECT_EQ(got, expected) << n << " values";
    }
}
