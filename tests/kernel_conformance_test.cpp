// Every coding kernel this machine supports, forced, against the plain
// bit-at-a-time references (EncodeBitwise, DecodeBitwise), and the kernels
// the run-time choice picks, as the library runs them.
//
// Decoding runs over one table of streams: valid ones, the same cut short at
// every byte near their start and end (so in every field: header length,
// table, prefix, payload, raw value, end code), with unknown prefixes, with
// codes ending exactly at the input's end, and with every capacity from
// ample to short by one. The input is followed by guard bytes that are not
// part of it and the output by guard slots past the capacity: a kernel that
// reads or writes past its bounds answers differently from the reference.
// Compared: values, count, every slot, fault kind and fault bit offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "kernels/registry.h"
#include "codec/variable_coder.h"
#include "codec/variable_decoder.h"
#include "example_blocks.h"
#include "sample_arrays.h"

using namespace QUOR::COMPRESS;

namespace {

// Differences whose magnitudes sit in each class in turn, or anywhere.
std::vector<std::vector<std::uint32_t>> DifferenceArrays()
{
    std::vector<std::vector<std::uint32_t>> arrays;
    for (const auto& sample : quor_test::SampleArrays()) {
        std::vector<std::uint32_t> d(sample.values.size());
        std::adjacent_difference(sample.values.begin(), sample.values.end(), d.begin());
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
        // Sorted ids a few tens apart: positive differences of a few
        // classes, every code ending in a sign bit of 0, where a walk begun
        // inside a code falls into step with the codes slowly.
        std::vector<std::uint32_t> ids(n);
        for (auto& x : ids) x = 1 + rng() % 60;
        arrays.push_back(ids);
        // A mix of runs of zeros and every class (long enough, at 12000, for
        // the decoder to switch to its kernel for mixed codes).
        std::vector<std::uint32_t> d(n);
        for (auto& x : d) {
            const std::int64_t span = spans[rng() % std::size(spans)];
            x = rng() % 3 == 0 ? 0u : static_cast<std::uint32_t>(std::uniform_int_distribution<std::int64_t>(-span, span)(rng));
        }
        arrays.push_back(d);
    }
    // Every class of the built-in table alone (codes of one length, which
    // the steady-length kernels take in groups), and the same with a value
    // of another class now and then (a group with a bad prefix).
    const DetermineCodeAndBase table = MakeDefaultCodeTable();
    for (std::uint32_t k = 1; k < table.GetClassCount(); ++k)
        for (bool odd : {false, true}) {
            const bool raw = k + 1 == table.GetClassCount();
            const std::int64_t lo = raw ? 3825 : table.GetBases()[k];
            const std::int64_t hi = raw ? 2147483647 : std::int64_t(table.GetLimits()[k]) - 1;
            std::vector<std::uint32_t> d(700);
            for (auto& x : d) {
                const std::int64_t m = std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
                x = static_cast<std::uint32_t>(rng() % 2 ? -m : m);
                if (odd && rng() % 61 == 0) x = rng() % 3 == 0 ? 0u : static_cast<std::uint32_t>(rng());
            }
            arrays.push_back(d);
        }
    // Stretches of short codes and of long ones, several KiB of stream each:
    // the decoder hands over between its kernels in both directions mid-stream.
    std::vector<std::uint32_t> stretches;
    for (int stretch = 0; stretch < 4; ++stretch) {
        const std::int64_t span = stretch % 2 ? 3824 : 0;
        for (int i = 0; i < (span ? 10000 : 40000) + 37 * stretch; ++i)
            stretches.push_back(static_cast<std::uint32_t>(std::uniform_int_distribution<std::int64_t>(-span, span)(rng)));
    }
    arrays.push_back(stretches);
    // Stretches of a few hundred values each: runs of zeros (whole runs of
    // 64 and cut ones), raw codes alone, raw codes mixed into short ones,
    // short codes alone, in every order, so the encoder's packers change
    // ways mid-stream in both directions.
    std::vector<std::uint32_t> ways;
    for (int stretch = 0; stretch < 40; ++stretch) {
        const int kind = static_cast<int>(rng() % 4);
        const int length = 1 + static_cast<int>(rng() % 300);
        for (int i = 0; i < length; ++i) {
            std::uint32_t x = 0;
            if (kind == 1) x = 3825u + rng() % 1000000u;
            if (kind == 2) x = rng() % 2 ? static_cast<std::uint32_t>(rng()) : rng() % 9;
            if (kind == 3) x = static_cast<std::uint32_t>(static_cast<int>(rng() % 7000) - 3500);
            ways.push_back(x);
        }
    }
    arrays.push_back(ways);
    // Runs of one class each, from a few values to a few thousand, classes
    // in random order, a value of another class between some: the encoder
    // lays out groups of one class whole, starting at every bit of a byte,
    // and goes back to its other ways at each change.
    std::vector<std::uint32_t> steady;
    while (steady.size() < 60000) {
        const std::uint32_t k = static_cast<std::uint32_t>(rng() % table.GetClassCount());
        const bool raw = k + 1 == table.GetClassCount();
        const std::int64_t lo = raw ? 3825 : table.GetBases()[k];
        const std::int64_t hi = raw ? 2147483648LL : std::int64_t(table.GetLimits()[k]) - 1;
        const int length = 1 + static_cast<int>(rng() % (rng() % 4 == 0 ? 3000 : 100));
        for (int i = 0; i < length; ++i) {
            const std::int64_t m = std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
            steady.push_back(static_cast<std::uint32_t>(rng() % 2 ? -m : m));
        }
        if (rng() % 3 == 0) steady.push_back(static_cast<std::uint32_t>(rng() % 40));
    }
    arrays.push_back(steady);
    // Differences that repeat: one value (a counter, a clock without jitter)
    // or a pattern of 16, in every class, a value of another class now and
    // then (a counter's wrap), up to the end: the encoder stores a group's
    // bytes again for every group the same as the one before.
    for (std::uint32_t k = 0; k < table.GetClassCount(); ++k)
        for (bool uniform : {true, false}) {
            const bool raw = k + 1 == table.GetClassCount();
            const std::uint32_t lo = raw ? 3825u : table.GetBases()[k];
            const std::uint32_t hi = raw ? 2147483648u : table.GetLimits()[k] - 1;
            auto pick = [&] {
                const std::uint32_t m = lo + static_cast<std::uint32_t>(rng() % (hi - lo + 1));
                return rng() % 2 ? 0u - m : m;
            };
            std::vector<std::uint32_t> pattern(16, pick());
            if (!uniform)
                for (auto& x : pattern) x = pick();
            std::vector<std::uint32_t> d;
            while (d.size() < 6000 + k) {
                // Some repeats begin after values of the class that do not repeat.
                for (std::size_t i = rng() % 2 ? rng() % 40 : 0; i > 0; --i) d.push_back(pick());
                const std::size_t length = 100 + rng() % 2000;
                for (std::size_t i = 0; i < length; ++i) d.push_back(pattern[i % 16]);
                d.push_back(static_cast<std::uint32_t>(rng()));
            }
            d.resize(6000 + k);
            arrays.push_back(d);
        }
    // A run of one class right up to the values a kernel leaves at the end,
    // and those all zeros: the last groups' stores must stay inside the
    // short stream that follows.
    for (std::uint32_t k = 1; k < table.GetClassCount(); ++k)
        for (std::size_t zeros : {64u, 71u, 80u}) {
            const bool raw = k + 1 == table.GetClassCount();
            const std::uint32_t lo = raw ? 3825u : table.GetBases()[k];
            std::vector<std::uint32_t> d(1000);
            for (auto& x : d) x = lo + static_cast<std::uint32_t>(rng() % 16);
            d.insert(d.end(), zeros, 0u);
            arrays.push_back(d);
        }
    return arrays;
}

// ---- Encoding ------------------------------------------------------------

struct Encoded {
    std::vector<std::uint8_t> buffer;  // the whole buffer, bytes past the stream included
    std::int32_t result;
};

// kernel: nullptr for the choice for this CPU, or a forced kernel.
Encoded EncodeWith(VariableCoder& coder, const std::vector<std::uint32_t>& d, bool reference, EncodeKernel kernel,
                   std::size_t room)
{
    Encoded e;
    e.buffer.assign(room, 0xA5);  // bytes a coder must not touch show up as changed
    coder.ForceKernel(kernel);
    coder.Begin(e.buffer.data(), static_cast<std::uint32_t>(room));
    const auto n = static_cast<std::uint32_t>(d.size());
    e.result = reference ? coder.EncodeBitwise(d.data(), n) : coder.Encode(d.data(), n);
    coder.ForceKernel(nullptr);
    return e;
}

struct NamedEncodeKernel {
    std::string name;
    EncodeKernel run;  // nullptr: the choice for this CPU
};

std::vector<NamedEncodeKernel> EncodeKernelsHere()
{
    std::vector<NamedEncodeKernel> kernels = {{"chosen", nullptr}};
    const CpuFeatures cpu = DetectCpuFeatures();
    for (const EncodeKernelInfo& k : AllEncodeKernels())
        if (Supports(cpu, k.set)) kernels.push_back({k.name, k.run});
    return kernels;
}

std::vector<std::uint8_t> StreamOf(const std::vector<std::uint32_t>& d, const DetermineCodeAndBase& table = MakeDefaultCodeTable())
{
    VariableCoder coder(table);
    Encoded e = EncodeWith(coder, d, true, nullptr, 4096 + 8 * d.size());
    e.buffer.resize(static_cast<std::size_t>(e.result));
    for (std::size_t i = e.buffer.size() - 3; i < e.buffer.size(); ++i) e.buffer[i] = 0;  // a block's trailing bytes
    return e.buffer;
}

void ExpectSameEncoding(const DetermineCodeAndBase& table, const std::string& what)
{
    VariableCoder coder(table);
    for (const auto& d : DifferenceArrays()) {
        // Room for the worst case and no more (41 bits a value), and ample room.
        const std::size_t worst = 4 * ((224 + 41 * d.size() + 31) / 32) + 3;
        for (std::size_t room : {worst, worst + 4096}) {
            const Encoded ref = EncodeWith(coder, d, true, nullptr, room);
            for (const auto& k : EncodeKernelsHere()) {
                const Encoded got = EncodeWith(coder, d, false, k.run, room);
                EXPECT_EQ(got.result, ref.result) << what << ", kernel " << k.name << ", " << d.size() << " differences";
                EXPECT_TRUE(got.buffer == ref.buffer)
                    << what << ", kernel " << k.name << ", " << d.size() << " differences, room " << room;
            }
        }
    }
}

// ---- Decoding ------------------------------------------------------------

struct StreamCase {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t capacity;
};

struct Decoded {
    std::vector<std::uint32_t> slots;  // every slot, the guards past capacity included
    std::uint32_t count = 0;
    bool failed = false;
    StreamFault fault = StreamFault::Truncated;
    std::uint64_t offset = 0;
};

std::string Describe(const Decoded& d)
{
    if (d.failed) return "fault " + std::to_string(int(d.fault)) + " at bit " + std::to_string(d.offset);
    return std::to_string(d.count) + " values";
}

constexpr std::size_t kGuardSlots = 8;
constexpr std::size_t kGuardBytes = 16;

enum class Path { Reference, Differences, RunningSum };

Decoded DecodeWith(VariableDecoder& decoder, const StreamCase& c, DecodeKernel kernel, Path path, std::uint8_t guard)
{
    Decoded d;
    d.slots.assign(c.capacity + kGuardSlots, 0x5A5A5A5Au);
    // The stream, then guard bytes that do not belong to it: a kernel that
    // reads them decodes something else than the reference.
    std::vector<std::uint8_t> input(c.bytes);
    input.resize(c.bytes.size() + kGuardBytes, guard);
    decoder.ForceKernel(kernel);
    try {
        // Begin refuses some of these streams itself; Decode starts over from
        // the attached input all the same, and must refuse them too.
        decoder.Begin(input.data(), static_cast<std::uint32_t>(c.bytes.size()));
    } catch (const MalformedStream&) {
    }
    try {
        d.count = path == Path::Differences  ? decoder.Decode(d.slots.data(), c.capacity)
                  : path == Path::RunningSum ? decoder.DecodeRunningSum(d.slots.data(), c.capacity)
                                             : decoder.DecodeBitwise(d.slots.data(), c.capacity);
    } catch (const MalformedStream& e) {
        d.failed = true;
        d.fault = e.fault();
        d.offset = e.bitOffset();
    }
    decoder.ForceKernel(nullptr);
    return d;
}

struct NamedDecodeKernel {
    std::string name;
    DecodeKernel run;  // nullptr: the kernels chosen for this CPU, a segment at a time
};

std::vector<NamedDecodeKernel> DecodeKernelsHere()
{
    std::vector<NamedDecodeKernel> kernels = {{"chosen", nullptr}};
    const CpuFeatures cpu = DetectCpuFeatures();
    for (const DecodeKernelInfo& k : AllDecodeKernels())
        if (Supports(cpu, k.set)) kernels.push_back({k.name, k.run});
    return kernels;
}

void ExpectSameDecoding(VariableDecoder& decoder, const StreamCase& c)
{
    for (std::uint8_t guard : {0xFF, 0x00}) {
        const Decoded ref = DecodeWith(decoder, c, nullptr, Path::Reference, guard);
        for (const auto& k : DecodeKernelsHere()) {
            const std::string what = c.name + ", capacity " + std::to_string(c.capacity) + ", kernel " + k.name;
            const Decoded got = DecodeWith(decoder, c, k.run, Path::Differences, guard);
            ASSERT_EQ(Describe(got), Describe(ref)) << what;
            ASSERT_EQ(got.slots, ref.slots) << what;

            // The running sum taken on the way: the same outcome, and on
            // success the sums of the reference's differences.
            const Decoded summed = DecodeWith(decoder, c, k.run, Path::RunningSum, guard);
            ASSERT_EQ(Describe(summed), Describe(ref)) << what << " (running sum)";
            if (!ref.failed) {
                std::vector<std::uint32_t> sums(ref.slots);
                std::partial_sum(ref.slots.begin(), ref.slots.begin() + ref.count, sums.begin());
                ASSERT_EQ(summed.slots, sums) << what << " (running sum)";
            }
        }
    }
}

// The last byte holding a one bit, and everything before it: the stream then
// ends with its end code, exactly at the input's end when that code's last
// bit is the byte's lowest.
std::vector<std::uint8_t> WithoutPadding(std::vector<std::uint8_t> s)
{
    while (!s.empty() && s.back() == 0) s.pop_back();
    return s;
}

std::vector<std::uint8_t> Cut(const std::vector<std::uint8_t>& s, std::size_t length)
{
    return std::vector<std::uint8_t>(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(std::min(length, s.size())));
}

// The table of streams for the built-in code table.
std::vector<StreamCase> StreamCases()
{
    std::vector<StreamCase> cases;
    const std::string start = quor_test::kStreamStart;
    // Written out: unknown prefixes, the end code first, a prefix of 10,
    // a table header length past the end, codes ending at the input's end.
    const struct { const char* name; std::string hex; } written[] = {
        {"empty", ""},
        {"shorter than its first word", "000000"},
        {"header length past the end", "00000100 00000000"},
        {"huge header length", "ffffffff 00000000"},
        {"end code first", start + "00010001"},
        {"prefix of 10", start + "00010040 00400000"},
        {"prefix of 11", start + "00010020 00000000"},
        {"prefix of 15", start + "00010002 00000000"},
        {"prefix of 17", start + "00010000 80000000"},
        {"all zero bits", start + std::string(64, '0')},
        {"end code is the last bit", start + "00018000 80"},
        {"raw value is the last bit", start + "00010080 00077880"},
    };
    for (const auto& w : written) cases.push_back({w.name, quor_test::FromHex(w.hex), 64});

    std::mt19937 rng(11);
    for (const auto& d : DifferenceArrays()) {
        const std::vector<std::uint8_t> stream = StreamOf(d);
        const auto n = static_cast<std::uint32_t>(d.size());
        const std::string name = std::to_string(n) + " values";
        // Valid, with every capacity that matters: ample, exact, one short.
        cases.push_back({name, stream, n + 1024});
        cases.push_back({name, stream, n});
        if (n > 0) cases.push_back({name, stream, n - 1});
        if (n > 2) cases.push_back({name, stream, n / 2});
        // Every capacity, for streams of a few hundred codes: the output
        // ends inside each kind of step the kernels take (pairs, runs of
        // zeros, two codes a pass) at every position.
        if (n == 257)
            for (std::uint32_t capacity = 0; capacity < n; ++capacity) cases.push_back({name, stream, capacity});
        // Ending with the end code, and cut inside it.
        const std::vector<std::uint8_t> tight = WithoutPadding(stream);
        cases.push_back({name + ", no padding", tight, n});
        cases.push_back({name + ", no padding, cut by one byte", Cut(tight, tight.size() - 1), n + 1024});
        // Cut short: every length near the start and the end, a few between.
        std::vector<std::size_t> cuts;
        for (std::size_t k = 0; k < 40 && k < stream.size(); ++k) cuts.push_back(k), cuts.push_back(stream.size() - 1 - k);
        for (int k = 0; k < 4; ++k) cuts.push_back(rng() % stream.size());
        for (std::size_t cut : cuts) cases.push_back({name + ", cut at " + std::to_string(cut), Cut(stream, cut), n + 1024});
        // Damaged: a flipped bit, a run of zero bytes (long and unknown
        // prefixes, early end codes), random bytes after the table.
        for (int trial = 0; trial < 6; ++trial) {
            std::vector<std::uint8_t> s = stream;
            if (trial % 3 == 0) {
                s[rng() % s.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            } else if (trial % 3 == 1) {
                for (std::size_t i = rng() % s.size(), k = 0; i < s.size() && k < 6; ++i, ++k) s[i] = 0;
            } else {
                for (std::size_t i = 26 + rng() % (s.size() - 26 + 1); i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(rng());
            }
            cases.push_back({name + ", damaged " + std::to_string(trial), s, n + 1024});
        }
    }
    // Random bytes, with and without a plausible table header length.
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<std::uint8_t> s(rng() % 200);
        for (auto& b : s) b = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0 : rng());
        if (s.size() >= 4 && trial % 2 == 0) s[0] = s[1] = s[2] = 0, s[3] = static_cast<std::uint8_t>(rng() % 24);
        cases.push_back({"random bytes " + std::to_string(trial), s, static_cast<std::uint32_t>(rng() % 64)});
    }
    return cases;
}

}  // namespace

TEST(KernelConformance, TheBaselineKernelsAreBuiltAndChosenWhereNothingElseIs)
{
    const KernelChoice baseline = ChooseKernels(CpuFeatures{});
    EXPECT_EQ(DecodeKernelFor(baseline, DecodeRole::Careful), &DecodeCarefully);
    EXPECT_EQ(DecodeKernelFor(baseline, DecodeRole::ShortCodes), &DecodeShortCodes);
    EXPECT_EQ(DecodeKernelFor(baseline, DecodeRole::MediumCodes), &DecodeMediumCodes);
    EXPECT_EQ(DecodeKernelFor(baseline, DecodeRole::MixedCodes), &DecodeMixedCodes);
    EXPECT_EQ(DecodeKernelFor(baseline, DecodeRole::SteadyCodes), &DecodeSteadyCodes);
    EXPECT_EQ(baseline.encode, &EncodeSmallCodes);
    EXPECT_EQ(baseline.differences, &TakeDifferences);
    // The roles whose kernels walk have a one-walk form on every CPU, the
    // others none.
    for (std::size_t i = 0; i < kDecodeRoleCount; ++i) {
        const DecodeRole role = static_cast<DecodeRole>(i);
        for (const KernelChoice& choice : {baseline, KernelsForThisCpu()}) {
            EXPECT_EQ(choice.oneWalk[i] != nullptr, RoleInfo(role).walks) << NameOf(role);
            if (RoleInfo(role).walks) {
                EXPECT_NE(DecodeKernelFor(choice, role, true), DecodeKernelFor(choice, role));
            }
        }
    }
    for (const DecodeKernelInfo& k : AllDecodeKernels())
        std::printf("decode kernel %-26s %-8s %s\n", k.name, NameOf(k.set),
                    Supports(DetectCpuFeatures(), k.set) ? "runs here" : "not supported here, skipped");
}

TEST(KernelConformance, EncodeKernelsWriteTheReferenceBytes)
{
    ExpectSameEncoding(MakeDefaultCodeTable(), "built-in table");
}

TEST(KernelConformance, DecodeKernelsAnswerAsTheReference)
{
    VariableDecoder decoder(MakeDefaultCodeTable());
    for (const StreamCase& c : StreamCases()) ExpectSameDecoding(decoder, c);
}

// The kernels' tables are built from whatever table a coder holds: tables
// of other shapes (no class of its own for zero, wide classes, codes out of
// order, a last class that is not raw) take the same paths or none.
TEST(KernelConformance, OtherCodeTablesMatchTheReference)
{
    const DetermineCodeAndBase tables[] = {
        DetermineCodeAndBase({0, 8, 12, 16, 32}, {1, 2, 3, 4, 5}, 1),
        DetermineCodeAndBase({3, 6, 10, 32}, {1, 2, 3, 4}, 0),
        DetermineCodeAndBase({0, 2, 5, 9, 14, 32}, {2, 1, 4, 3, 6, 5}, 1),
        DetermineCodeAndBase({1, 4, 20}, {1, 2, 3}, 0),
        // Codes of 4 and 7 bits for the differences from -15 to 16: sixteen
        // 4-bit codes fill 64 bits, more than the wide kernels merge at once.
        DetermineCodeAndBase({2, 4, 32}, {1, 2, 3}, 0),
        // Classes narrower than a power of two: magnitudes 4 to 7 fall in
        // three classes, so a class cannot be told from a bit length alone.
        DetermineCodeAndBase({2, 0, 0, 1, 32}, {1, 2, 3, 4, 5}, 0),
        // Signed codes of 27 bits, which the steady kernels take in 64-bit
        // lanes as they take raw ones.
        DetermineCodeAndBase({0, 24, 32}, {1, 2, 3}, 1),
    };
    for (std::size_t t = 0; t < std::size(tables); ++t) {
        const std::string name = "table " + std::to_string(t);
        ExpectSameEncoding(tables[t], name);
        VariableDecoder decoder(tables[t]);
        for (const auto& d : DifferenceArrays()) {
            const std::vector<std::uint8_t> stream = StreamOf(d, tables[t]);
            const auto n = static_cast<std::uint32_t>(d.size());
            ExpectSameDecoding(decoder, {name, stream, n + 1024});
            ExpectSameDecoding(decoder, {name + ", cut in half", Cut(stream, stream.size() / 2), n + 1024});
        }
    }
}
