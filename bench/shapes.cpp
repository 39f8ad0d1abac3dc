#include "shapes.h"

#include <random>

#include "code_table.h"

namespace quor_bench {

namespace {

using Rng = std::mt19937_64;

std::int64_t Uniform(Rng& rng, std::int64_t lo, std::int64_t hi)
{
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
}

// Magnitudes of class k of the built-in table: from its base to one below
// its limit (the raw class: 3825 up to 2^31).
void ClassRange(int k, std::int64_t& lo, std::int64_t& hi)
{
    using namespace QUOR::COMPRESS;
    static const DetermineCodeAndBase table = MakeDefaultCodeTable();
    lo = table.GetBases()[k];
    hi = std::int64_t(table.GetLimits()[k]) - 1;
    if (k == table.GetClassCount() - 1) lo = DefaultRawFrom, hi = 2147483647;
}

// A difference of class k, either sign.
std::uint32_t OfClass(Rng& rng, int k)
{
    std::int64_t lo, hi;
    ClassRange(k, lo, hi);
    const std::int64_t m = Uniform(rng, lo, hi);
    return static_cast<std::uint32_t>(rng() & 1 ? -m : m);
}

// Values whose differences come from step(), starting at start.
template <typename Step>
std::vector<std::uint32_t> Sum(std::size_t n, std::uint32_t start, Step step)
{
    std::vector<std::uint32_t> v(n);
    std::uint32_t x = start;
    for (std::size_t i = 0; i < n; ++i) v[i] = x += step();
    return v;
}

}  // namespace

std::vector<Shape> MakeShapes(std::size_t n, std::uint32_t seed)
{
    Rng rng(seed);
    std::vector<Shape> shapes;
    auto add = [&](const char* family, std::string name, std::string about, std::vector<std::uint32_t> v) {
        shapes.push_back({family, std::move(name), std::move(about), std::move(v)});
    };
    const int codeBits[] = {1, 7, 9, 11, 13, 16, 18, 20, 41};

    // Every class alone (class 0 alone is the constant shape below).
    for (int k = 1; k <= 8; ++k)
        add("class", "class" + std::to_string(k), "differences of class " + std::to_string(k) + " alone, " +
                                                      std::to_string(codeBits[k]) + "-bit codes",
            Sum(n, 1u << 30, [&] { return OfClass(rng, k); }));

    // Clocks ticking at a steady period with a little jitter: one class each.
    const struct { int period, jitter; } clocks[] = {{10, 2}, {30, 3}, {80, 5}, {180, 10}, {500, 20},
                                                     {1200, 50}, {2500, 100}, {10000, 200}};
    for (const auto& c : clocks)
        add("clock", "clock" + std::to_string(c.period),
            "a clock ticking every " + std::to_string(c.period) + " with jitter of +-" + std::to_string(c.jitter),
            Sum(n, 3600000, [&] { return static_cast<std::uint32_t>(c.period + Uniform(rng, -c.jitter, c.jitter)); }));

    // Two classes mixed: a share of the values from the second, the rest
    // from the first, in random order.
    const struct { int a, b; } pairs[] = {{0, 1}, {1, 3}, {2, 5}, {1, 8}, {5, 8}};
    for (const auto& p : pairs)
        for (int percent : {10, 50, 90})
            add("mix", "mix" + std::to_string(p.a) + "+" + std::to_string(p.b) + "@" + std::to_string(percent),
                std::to_string(percent) + "% of class " + std::to_string(p.b) + " among class " + std::to_string(p.a),
                Sum(n, 1u << 30, [&] { return OfClass(rng, Uniform(rng, 0, 99) < percent ? p.b : p.a); }));

    // Random walks with steps up to 2^k either way.
    for (int k = 0; k <= 16; ++k) {
        const std::int64_t m = std::int64_t(1) << k;
        add("walk", "walk" + std::to_string(k), "a random walk, steps from -2^" + std::to_string(k) + " to 2^" + std::to_string(k),
            Sum(n, 1u << 31, [&] { return static_cast<std::uint32_t>(Uniform(rng, -m, m)); }));
    }

    // Sorted ids with gaps drawn evenly from 1 to twice the mean.
    for (int gap : {4, 10, 30, 100, 300, 1000})
        add("ids", "ids" + std::to_string(gap), "sorted ids, mean gap " + std::to_string(gap),
            Sum(n, 1000000, [&] { return static_cast<std::uint32_t>(Uniform(rng, 1, 2 * gap - 1)); }));

    // Counters counting up by one and wrapping to 0.
    for (std::uint32_t wrap : {1000u, 4096u, 65536u}) {
        std::vector<std::uint32_t> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint32_t>(i % wrap);
        add("counter", "counter" + std::to_string(wrap), "a counter wrapping every " + std::to_string(wrap), std::move(v));
    }

    add("constant", "constant", "one value throughout", std::vector<std::uint32_t>(n, 123456789u));
    {
        std::vector<std::uint32_t> v(n);
        for (auto& x : v) x = static_cast<std::uint32_t>(rng());
        add("random", "random", "uniform random 32-bit values", std::move(v));
    }
    return shapes;
}

}  // namespace quor_bench
