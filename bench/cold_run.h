// Timing as a host meets the data: before every call the caches are swept
// clean, so the input, the codec's buffers and its output all come from
// memory. The codecs take turns call by call (not one codec's whole run and
// then the next), so that a noisy neighbour slows them alike, and each
// figure is the median of many calls.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codecs.h"
#include "data_sets.h"

namespace quor_bench {

struct ColdSettings {
    int rounds = 15;                        // calls per codec, data set and direction
    std::size_t evictBytes = 64u << 20;     // swept before every call
};

// Median million values a second, keyed "data/codec"; first is compression,
// second decompression.
using ColdFigures = std::map<std::string, std::pair<double, double>>;

ColdFigures RunCold(const std::vector<DataSet>& sets, const std::vector<std::unique_ptr<Codec>>& codecs,
                    const ColdSettings& settings);

}  // namespace quor_bench
