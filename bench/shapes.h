// The shape sweep: generated, seeded arrays of every shape the coder meets,
// so that no shape is tuned for and another left behind. Each family varies
// one thing (the class of the differences, a clock's period, how two classes
// mix, a walk's step, an id's gap, a counter's wrap), from 1-bit codes to
// raw 41-bit ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quor_bench {

struct Shape {
    std::string family;  // "class", "clock", "mix", "walk", "ids", "counter", "constant", "random"
    std::string name;    // unique, short, no spaces
    std::string about;   // one line
    std::vector<std::uint32_t> values;
};

// Every shape of the sweep, count values each, from one seed.
std::vector<Shape> MakeShapes(std::size_t count, std::uint32_t seed = 20261213);

}  // namespace quor_bench
