// Arrays of many shapes from a seeded generator, for round trips.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quor_test {

// Builds named arrays of 32-bit values, each value computed from the one before it and its index.
// All random shapes draw from one generator in turn, so adding or reordering a random array
// changes those after it.
struct SampleArray {
    std::string name;
    std::vector<std::uint32_t> values;
};

inline std::vector<SampleArray> SampleArrays(std::uint32_t seed = 20261212)
{
    std::mt19937 rng(seed);
    std::vector<SampleArray> out;
    // v starts at 0 and holds the previous value, so next sees 0 for the first element.
    auto add = [&](std::string name, std::size_t n, auto next) {
        SampleArray a{std::move(name), {}};
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < n; ++i) a.values.push_back(v = next(v, i));
        out.push_back(std::move(a));
    };
    auto step = [&](std::int64_t lo, std::int64_t hi) {
        return [&rng, lo, hi](std::uint32_t v, std::size_t) {
            // The conversion reduces modulo 2^32, so negative steps work: 10 with a step of -16
            // becomes 4294967290.
            return v + static_cast<std::uint32_t>(std::uniform_int_distribution<std::int64_t>(lo, hi)(rng));
        };
    };
    add("all equal", 1000, [](std::uint32_t, std::size_t) { return 123456789u; });
    add("small walk", 5000, step(-16, 16));
    add("medium walk", 5000, step(-3824, 3824));
    add("large steps", 3000, step(-3000000000LL, 3000000000LL));
    add("uniform random", 3000, [&rng](std::uint32_t, std::size_t) { return static_cast<std::uint32_t>(rng()); });
    // Passes the 32-bit limit repeatedly: 0x7FFFFFFF, 0xFFFFFFFE, then 0x7FFFFFFD.
    add("wrap around", 2000, [](std::uint32_t v, std::size_t) { return v + 0x7FFFFFFFu; });
    add("sorted gaps", 4000, step(0, 300));
    // Every class edge, both signs, in turn.
    const std::int64_t edges[] = {0, 1, 16, 17, 48, 49, 112, 113, 240, 241, 752, 753, 1776, 1777, 3824, 3825,
                                  2147483647, 2147483648LL};
    // Each edge is added and then subtracted, so every second value is 0 again; 18 edges, two
    // signs and three passes give 108 values.
    add("class edges", 2 * std::size(edges) * 3, [&edges](std::uint32_t v, std::size_t i) {
        const std::int64_t d = edges[(i / 2) % std::size(edges)];
        return v + static_cast<std::uint32_t>(i % 2 ? -d : d);
    });
    for (std::size_t n : {1u, 2u, 31u, 32u, 33u, 1023u, 1024u, 1025u})
        add("length " + std::to_string(n), n, step(-5000, 5000));
    return out;
}

}  // namespace quor_test
