// The fast Encode and Decode against the plain bit-at-a-time references,
// on seeded random arrays, on every class edge, and on streams that are cut
// short, mutated or given too little room: same bytes, same values, same
// faults at the same bit offsets, same coder fields afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "compress/variable_coder.h"
#include "compress/variable_decoder.h"
#include "sample_arrays.h"

using namespace QUOR::COMPRESS;

namespace {

// Differences whose magnitudes sit in each class in turn, or anywhere.
std::vector<std::vector<std::uint32_t>> DifferenceArrays()
{
    std::vector<std::vector<std::uint32_t>> arrays;
    for (const auto& sample : quor_test::SampleArrays()) {
        std::vector<std::uint32_t> d(sample.values.size());
        for (std::size_t i = 0; i < d.size(); ++i) d[i] = sample.values[i] - (i ? sample.values[i - 1] : 0);
        arrays.push_back(d);
    }
    std::mt19937 rng(7);
    const std::int64_t spans[] = {0, 16, 48, 240, 3824, 70000, 2147483648LL};
    for (std::size_t n : {0u, 1u, 5u, 63u, 64u, 65u, 66u, 100u, 257u, 3000u, 12000u}) {
        for (std::int64_t span : spans) {
            std::vector<std::uint32_t> d(n);
            for (auto& x : d)
                x = static_cast<std::uint32_t>(std::uniform_int_distribution<std::int64_t>(-span, span)(rng));
            arrays.push_back(d);
        }
        // Runs of zeros of every length up to a few dozen between other values.
        std::vector<std::uint32_t> runs;
        while (runs.size() < n) {
            runs.insert(runs.end(), std::min<std::size_t>(rng() % 40, n - runs.size()), 0u);
            if (runs.size() < n) runs.push_back(static_cast<std::uint32_t>(rng() % 100) - 50);
        }
        arrays.push_back(runs);
        // A mix of runs of zeros and every class (long enough, at 12000, for
        // the decoder to switch to its loop for mixed codes).
        std::vector<std::uint32_t> d(n);
        for (auto& x : d) {
            const std::int64_t span = spans[rng() % std::size(spans)];
            x = rng() % 3 == 0 ? 0u : static_cast<std::uint32_t>(std::uniform_int_distribution<std::int64_t>(-span, span)(rng));
        }
        arrays.push_back(d);
    }
    // Stretches of short codes and of long ones, several KiB of stream each:
    // the decoder hands over between its loops in both directions mid-stream.
    std::vector<std::uint32_t> stretches;
    for (int stretch = 0; stretch < 4; ++stretch) {
        const std::int64_t span = stretch % 2 ? 3824 : 0;
        for (int i = 0; i < (span ? 10000 : 40000) + 37 * stretch; ++i)
            stretches.push_back(static_cast<std::uint32_t>(std::uniform_int_distribution<std::int64_t>(-span, span)(rng)));
    }
    arrays.push_back(stretches);
    return arrays;
}

struct Encoded {
    std::vector<std::uint8_t> buffer;  // the whole buffer, bytes past the stream included
    std::int32_t result;
    std::uint32_t currentWord, bitsUsed, totalBits;
    std::ptrdiff_t cursor;
    bool operator==(const Encoded& o) const
    {
        return buffer == o.buffer && result == o.result && currentWord == o.currentWord && bitsUsed == o.bitsUsed &&
               totalBits == o.totalBits && cursor == o.cursor;
    }
};

Encoded EncodeWith(VariableCoder& coder, const std::vector<std::uint32_t>& d, bool fast, std::size_t room)
{
    Encoded e;
    e.buffer.assign(room, 0xA5);  // bytes a coder must not touch show up as changed
    coder.Begin(e.buffer.data(), static_cast<std::uint32_t>(room));
    const auto n = static_cast<std::uint32_t>(d.size());
    e.result = fast ? coder.Encode(d.data(), n) : coder.EncodeBitwise(d.data(), n);
    e.currentWord = coder.currentWord;
    e.bitsUsed = coder.bitsUsed;
    e.totalBits = coder.totalBits;
    e.cursor = coder.cursor - coder.bufferStart;
    return e;
}

std::vector<std::uint8_t> StreamOf(const std::vector<std::uint32_t>& d, const DetermineCodeAndBase& table = MakeDefaultCodeTable())
{
    VariableCoder coder(table);
    Encoded e = EncodeWith(coder, d, false, 4096 + 8 * d.size());
    e.buffer.resize(static_cast<std::size_t>(e.result));
    for (std::size_t i = e.buffer.size() - 3; i < e.buffer.size(); ++i) e.buffer[i] = 0;  // a block's trailing bytes
    return e.buffer;
}

struct Decoded {
    std::vector<std::uint32_t> slots;  // every slot, those not written included
    std::uint32_t count = 0;
    bool failed = false;
    StreamFault fault = StreamFault::Truncated;
    std::uint64_t offset = 0;
    // The reader's fields after a successful decode.
    std::uint32_t currentWord = 0, bitsRemaining = 0;
    std::int32_t bitsLeft = 0, missingBits = 0;
    std::ptrdiff_t cursor = 0;
};

std::string Describe(const Decoded& d)
{
    if (d.failed) return "fault " + std::to_string(int(d.fault)) + " at bit " + std::to_string(d.offset);
    return std::to_string(d.count) + " values, bitsLeft " + std::to_string(d.bitsLeft) + ", cursor " +
           std::to_string(d.cursor);
}

enum class Path { Bitwise, Fast, RunningSum };

Decoded DecodeWith(VariableDecoder& decoder, const std::vector<std::uint8_t>& stream, std::uint32_t capacity, Path path)
{
    Decoded d;
    d.slots.assign(capacity + 4, 0x5A5A5A5Au);  // four slots past capacity must stay as they are
    // A copy exactly as long as the stream, so that a read past it is a
    // read past the allocation (and shows under a memory checker).
    const std::vector<std::uint8_t> input(stream);
    try {
        // Begin refuses some of these streams itself; Decode starts over from
        // the attached input all the same, and must refuse them too.
        decoder.Begin(input.data(), static_cast<std::uint32_t>(input.size()));
    } catch (const MalformedStream&) {
    }
    try {
        d.count = path == Path::Fast         ? decoder.Decode(d.slots.data(), capacity)
                  : path == Path::RunningSum ? decoder.DecodeRunningSum(d.slots.data(), capacity)
                                             : decoder.DecodeBitwise(d.slots.data(), capacity);
        d.currentWord = decoder.currentWord;
        d.bitsRemaining = decoder.bitsRemaining;
        d.bitsLeft = decoder.bitsLeft;
        d.missingBits = decoder.missingBits;
        d.cursor = decoder.cursor - decoder.bufferStart;
    } catch (const MalformedStream& e) {
        d.failed = true;
        d.fault = e.fault();
        d.offset = e.bitOffset();
    }
    return d;
}

void ExpectSameDecoding(VariableDecoder& decoder, const std::vector<std::uint8_t>& stream, std::uint32_t capacity,
                        const std::string& what)
{
    const Decoded ref = DecodeWith(decoder, stream, capacity, Path::Bitwise);
    const Decoded fast = DecodeWith(decoder, stream, capacity, Path::Fast);
    ASSERT_EQ(Describe(fast), Describe(ref)) << what;
    EXPECT_EQ(fast.slots, ref.slots) << what;
    EXPECT_EQ(fast.currentWord, ref.currentWord) << what;
    EXPECT_EQ(fast.bitsRemaining, ref.bitsRemaining) << what;
    EXPECT_EQ(fast.missingBits, ref.missingBits) << what;

    // The same decoding with the running sum taken on the way: the same
    // outcome, and on success the sums of the reference's differences.
    const Decoded summed = DecodeWith(decoder, stream, capacity, Path::RunningSum);
    ASSERT_EQ(Describe(summed), Describe(ref)) << what << " (running sum)";
    if (!ref.failed) {
        std::vector<std::uint32_t> sums(ref.slots);
        std::partial_sum(ref.slots.begin(), ref.slots.begin() + ref.count, sums.begin());
        EXPECT_EQ(summed.slots, sums) << what << " (running sum)";
    }
}

void ExpectSameDecoding(const std::vector<std::uint8_t>& stream, std::uint32_t capacity, const std::string& what)
{
    static VariableDecoder decoder(MakeDefaultCodeTable());
    ExpectSameDecoding(decoder, stream, capacity, what);
}

}  // namespace

TEST(FastPaths, EncodeMatchesTheReferenceByteForByte)
{
    VariableCoder fast(MakeDefaultCodeTable());
    VariableCoder ref(MakeDefaultCodeTable());
    for (const auto& d : DifferenceArrays()) {
        // Room for the worst case and no more (41 bits a value), and ample room.
        const std::size_t worst = 4 * ((224 + 41 * d.size() + 31) / 32) + 3;
        for (std::size_t room : {worst, worst + 4096}) {
            const Encoded a = EncodeWith(fast, d, true, room);
            const Encoded b = EncodeWith(ref, d, false, room);
            EXPECT_TRUE(a == b) << d.size() << " differences, room " << room << ": result " << a.result << " vs "
                                << b.result << ", bitsUsed " << a.bitsUsed << " vs " << b.bitsUsed;
        }
    }
}

TEST(FastPaths, DecodeMatchesTheReferenceOnValidStreams)
{
    for (const auto& d : DifferenceArrays()) {
        const std::vector<std::uint8_t> stream = StreamOf(d);
        const auto n = static_cast<std::uint32_t>(d.size());
        ExpectSameDecoding(stream, n + 1024, "room to spare");
        ExpectSameDecoding(stream, n, "exact room");
        if (n > 0) ExpectSameDecoding(stream, n - 1, "one slot short");
        if (n > 2) ExpectSameDecoding(stream, n / 2, "half the room");
        // Without the block's trailing bytes the end code is still inside.
        ExpectSameDecoding(std::vector<std::uint8_t>(stream.begin(), stream.end() - 3), n + 1024, "no trailing bytes");
    }
}

TEST(FastPaths, DecodeMatchesTheReferenceOnCutStreams)
{
    std::mt19937 rng(11);
    for (const auto& d : DifferenceArrays()) {
        const std::vector<std::uint8_t> stream = StreamOf(d);
        // Every length near the start and the end, a few in between.
        std::vector<std::size_t> cuts;
        for (std::size_t k = 0; k < 40 && k < stream.size(); ++k) cuts.push_back(k), cuts.push_back(stream.size() - 1 - k);
        for (int k = 0; k < 8; ++k) cuts.push_back(rng() % stream.size());
        for (std::size_t cut : cuts)
            ExpectSameDecoding(std::vector<std::uint8_t>(stream.begin(), stream.begin() + cut),
                               static_cast<std::uint32_t>(d.size() + 1024), "cut at " + std::to_string(cut));
    }
}

TEST(FastPaths, DecodeMatchesTheReferenceOnMutatedStreams)
{
    std::mt19937 rng(13);
    for (const auto& d : DifferenceArrays()) {
        const std::vector<std::uint8_t> stream = StreamOf(d);
        for (int trial = 0; trial < 12; ++trial) {
            std::vector<std::uint8_t> s = stream;
            switch (trial % 4) {
            case 0:  // one flipped bit
                s[rng() % s.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                break;
            case 1:  // a run of zero bytes: long prefixes, unknown ones, early end codes
                for (std::size_t i = rng() % s.size(), k = 0; i < s.size() && k < 6; ++i, ++k) s[i] = 0;
                break;
            case 2:  // random bytes after the table
                for (std::size_t i = 26 + rng() % (s.size() - 26 + 1); i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(rng());
                break;
            default:  // another table header length
                s[3] = static_cast<std::uint8_t>(rng());
                break;
            }
            ExpectSameDecoding(s, static_cast<std::uint32_t>(d.size() + 1024), "trial " + std::to_string(trial));
        }
    }
}

TEST(FastPaths, DecodeMatchesTheReferenceOnRandomBytes)
{
    std::mt19937 rng(17);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<std::uint8_t> s(rng() % 200);
        for (auto& b : s) b = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0 : rng());
        if (s.size() >= 4 && trial % 2 == 0) s[0] = s[1] = s[2] = 0, s[3] = static_cast<std::uint8_t>(rng() % 24);
        ExpectSameDecoding(s, rng() % 64, "random stream " + std::to_string(trial));
    }
}

// The fast tables are built from whatever table a coder holds: tables of
// other shapes (no class of its own for zero, wide classes, codes out of
// order, a last class that is not raw) take the same paths or none.
TEST(FastPaths, OtherCodeTablesMatchTheReference)
{
    const DetermineCodeAndBase tables[] = {
        DetermineCodeAndBase({0, 8, 12, 16, 32}, {1, 2, 3, 4, 5}, 1),
        DetermineCodeAndBase({3, 6, 10, 32}, {1, 2, 3, 4}, 0),
        DetermineCodeAndBase({0, 2, 5, 9, 14, 32}, {2, 1, 4, 3, 6, 5}, 1),
        DetermineCodeAndBase({1, 4, 20}, {1, 2, 3}, 0),
    };
    for (std::size_t t = 0; t < std::size(tables); ++t) {
        VariableCoder fast(tables[t]), ref(tables[t]);
        VariableDecoder decoder(tables[t]);
        for (const auto& d : DifferenceArrays()) {
            const std::size_t room = 4096 + 8 * d.size();
            const Encoded a = EncodeWith(fast, d, true, room);
            const Encoded b = EncodeWith(ref, d, false, room);
            EXPECT_TRUE(a == b) << "table " << t << ", " << d.size() << " differences";
            const std::vector<std::uint8_t> stream = StreamOf(d, tables[t]);
            const auto n = static_cast<std::uint32_t>(d.size());
            ExpectSameDecoding(decoder, stream, n + 1024, "table " + std::to_string(t));
            ExpectSameDecoding(decoder, std::vector<std::uint8_t>(stream.begin(), stream.begin() + stream.size() / 2),
                               n + 1024, "table " + std::to_string(t) + ", cut in half");
        }
    }
}
