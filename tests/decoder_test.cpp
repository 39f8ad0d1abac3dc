#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/variable_coder.h"
#include "codec/variable_decoder.h"
#include "example_blocks.h"
#include "kernels/registry.h"

using namespace QUOR::COMPRESS;
using quor_test::FromHex;

namespace {

std::vector<std::uint32_t> DecodeAll(const std::vector<std::uint8_t>& stream, std::uint32_t capacity = 64)
{
    VariableDecoder decoder(MakeDefaultCodeTable());
    decoder.Begin(stream.data(), static_cast<std::uint32_t>(stream.size()));
    std::vector<std::uint32_t> out(capacity, 0xAAAAAAAAu);
    out.resize(decoder.Decode(out.data(), capacity));
    return out;
}

// The stream of these differences, coded with the built-in table.
std::vector<std::uint8_t> StreamOf(const std::vector<std::uint32_t>& differences)
{
    VariableCoder coder(MakeDefaultCodeTable());
    std::vector<std::uint8_t> stream(4096 + 8 * differences.size(), 0);
    coder.Begin(stream.data(), static_cast<std::uint32_t>(stream.size()));
    stream.resize(static_cast<std::size_t>(coder.Encode(differences.data(), static_cast<std::uint32_t>(differences.size()))));
    return stream;
}

// The values each role of kernel took in decoding the stream of these
// differences, which must come back unchanged.
std::vector<std::uint64_t> RolesTaking(const std::vector<std::uint32_t>& differences)
{
    const std::vector<std::uint8_t> stream = StreamOf(differences);
    VariableDecoder decoder(MakeDefaultCodeTable());
    std::vector<std::uint64_t> counts(kDecodeRoleCount, 0);
    decoder.CountRoles(counts.data());
    // The models' own choice, the same on every machine and every run.
    decoder.MeasureRoles(false);
    decoder.Begin(stream.data(), static_cast<std::uint32_t>(stream.size()));
    std::vector<std::uint32_t> out(differences.size() + 1);
    out.resize(decoder.Decode(out.data(), static_cast<std::uint32_t>(out.size())));
    EXPECT_EQ(out, differences);
    return counts;
}

std::uint64_t Taken(const std::vector<std::uint64_t>& counts, DecodeRole role)
{
    return counts[static_cast<std::size_t>(role)];
}

}  // namespace

TEST(Decoder, ExampleBlocksDecodeToTheirDifferences)
{
    for (const auto& example : quor_test::ExampleBlocks()) {
        std::vector<std::uint8_t> block = FromHex(example.hex);
        const std::vector<std::uint8_t> stream(block.begin() + 8, block.end());
        std::vector<std::uint32_t> differences(example.values.size());
        for (std::size_t i = 0; i < differences.size(); ++i)
            differences[i] = example.values[i] - (i ? example.values[i - 1] : 0);
        EXPECT_EQ(DecodeAll(stream), differences) << example.name;
    }
}

TEST(Decoder, StreamsOfTheDecoderTable)
{
    struct Case { const char* tail; std::vector<std::uint32_t> values; };
    const Case cases[] = {
        {"00010001 000000", {}},                                   // end code first
        {"00014200 02000000 000000", {0xFFFFFFFFu}},               // prefix 01, payload 00001
        {"00010040 00400000 000000", {0}},                         // 10-bit prefix reads no payload
        {"000100c0 00000000 00800000 000000", {0x80000000u}},
        {"0001a852 39802000 02710018 00000000 00100000 000000", {0, 5, std::uint32_t(-5), 100, 5000, 0x80000000u}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeAll(FromHex(std::string(quor_test::kStreamStart) + c.tail)), c.values) << c.tail;
}

TEST(Decoder, SerializedTableIsSkippedByItsLengthAlone)
{
    // A header length of 26, 26 bytes of anything, then the code for 1 and
    // the end code.
    std::vector<std::uint8_t> stream = FromHex("0000001a");
    for (int i = 0; i < 26; ++i) stream.push_back(static_cast<std::uint8_t>(0x5A + i));
    const std::vector<std::uint8_t> codes = FromHex("40000200 000000");
    stream.insert(stream.end(), codes.begin(), codes.end());
    EXPECT_EQ(DecodeAll(stream), (std::vector<std::uint32_t>{1}));
}

TEST(Decoder, DecodeStartsOverEachTime)
{
    const std::vector<std::uint8_t> block = FromHex(quor_test::ExampleBlocks()[6].hex);
    VariableDecoder decoder(MakeDefaultCodeTable());
    decoder.Begin(block.data() + 8, static_cast<std::uint32_t>(block.size() - 8));
    EXPECT_EQ(decoder.headerSize, 22u);
    std::uint32_t a[8], b[8];
    ASSERT_EQ(decoder.Decode(a, 8), 3u);
    ASSERT_EQ(decoder.Decode(b, 8), 3u);
    EXPECT_EQ(std::vector<std::uint32_t>(a, a + 3), std::vector<std::uint32_t>(b, b + 3));
    EXPECT_EQ(a[1], 4000000000u);
}

TEST(BitReader, WordsAndSkips)
{
    const std::vector<std::uint8_t> input = FromHex("80000001 00000002 ff00ff00 12345678");
    CVLIDecoder reader;
    reader.inputBits = 16 * 8;
    reader.bufferStart = input.data();
    reader.bufferEnd = input.data() + input.size();
    reader.Reset();
    EXPECT_EQ(reader.ReadBits(32), 0x80000001u);
    EXPECT_EQ(reader.bitsLeft, 0);
    reader.SkipBytes(4);
    EXPECT_EQ(reader.ReadBit(), 1u);  // loads the word after the skipped one
    EXPECT_EQ(reader.ReadBits(31), 0x7F00FF00u);
    EXPECT_EQ(reader.bitsLeft, 0);
    EXPECT_EQ(reader.ReadBits(4), 0x1u);
    EXPECT_EQ(reader.ReadBits(28), 0x2345678u);
    EXPECT_THROW(reader.ReadBit(), MalformedStream);
}

// What the reference (and with it every kernel, held to it by the
// conformance test) answers: the fault, and where. A cut-short stream is
// reported at its end, any other fault where its code starts.
TEST(Decoder, MalformedStreamsNameTheirFaultAndBitOffset)
{
    struct Case { const char* name; std::string hex; StreamFault fault; std::uint64_t offset; std::uint32_t capacity; };
    const std::string start = quor_test::kStreamStart;
    const Case cases[] = {
        {"empty", "", StreamFault::Truncated, 0, 64},
        {"shorter than its first word", "000000", StreamFault::Truncated, 24, 64},
        {"header length past the end", "00000100 00000000", StreamFault::HeaderPastEnd, 32, 64},
        {"huge header length", "ffffffff 00000000", StreamFault::HeaderPastEnd, 32, 64},
        {"ends inside a prefix", start + "000100", StreamFault::Truncated, 27 * 8, 64},
        {"no end code", start + "0000", StreamFault::Truncated, 26 * 8, 64},
        {"cut inside a payload", start + "0001f0", StreamFault::Truncated, 27 * 8, 64},
        {"cut inside a raw value", start + "00010080 0007", StreamFault::Truncated, 30 * 8, 64},
        {"prefix of 11", start + "00010020 00000000", StreamFault::UnknownPrefix, 26 * 8, 64},
        {"prefix of 15", start + "00010002 00000000", StreamFault::UnknownPrefix, 26 * 8, 64},
        {"prefix of 17", start + "00010000 80000000", StreamFault::UnknownPrefix, 26 * 8, 64},
        {"unknown prefix after four values", start + "0001f000 20000000", StreamFault::UnknownPrefix, 26 * 8 + 4, 64},
        {"all zero bits", start + std::string(64, '0'), StreamFault::UnknownPrefix, 26 * 8, 64},
        {"more values than room", start + "0001ffff 00010000", StreamFault::TooManyValues, 26 * 8 + 15, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            DecodeAll(FromHex(c.hex), c.capacity);
            ADD_FAILURE() << "stream was accepted";
        } catch (const MalformedStream& e) {
            EXPECT_EQ(e.fault(), c.fault);
            EXPECT_EQ(e.bitOffset(), c.offset);
        }
    }
}

TEST(Decoder, EndCodeNeedsNoTrailingBytes)
{
    // The example stream for 0 without the three bytes a block carries after
    // its last word: every bit the decoder consumes is still inside.
    EXPECT_EQ(DecodeAll(FromHex(std::string(quor_test::kStreamStart) + "00018000 80000000")), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(DecodeAll(FromHex(std::string(quor_test::kStreamStart) + "00018000 80")), (std::vector<std::uint32_t>{0}));
}

TEST(SegmentChoice, TrialsOfOtherRolesDecodeTheStreamUnchanged)
{
    // Gaps like sorted ids some 10 apart, long enough for trials: the
    // measured choice gives other roles short segments, their first codes
    // run apart from the timed rest, and the decoder that keeps what it
    // measured decodes the stream again and again the same.
    std::vector<std::uint32_t> differences(1 << 21);
    std::uint32_t state = 2027;
    for (std::uint32_t& d : differences) {
        state = state * 1103515245u + 12345u;
        d = 1 + (state >> 16) % 19;
    }
    const std::vector<std::uint8_t> stream = StreamOf(differences);
    VariableDecoder decoder(MakeDefaultCodeTable());
    std::vector<std::uint64_t> counts(kDecodeRoleCount, 0);
    decoder.CountRoles(counts.data());
    for (int call = 0; call < 3; ++call) {
        decoder.Begin(stream.data(), static_cast<std::uint32_t>(stream.size()));
        std::vector<std::uint32_t> out(differences.size() + 1);
        out.resize(decoder.Decode(out.data(), static_cast<std::uint32_t>(out.size())));
        ASSERT_EQ(out, differences) << "call " << call;
    }
    std::size_t roles = 0;
    for (const std::uint64_t c : counts) roles += c > 0;
    EXPECT_GE(roles, 3u);  // the first segment's, the models' choice and at least one trial's
}

TEST(SegmentChoice, FollowsSteadyCodesAndLeavesThemWhereLengthsVary)
{
    // A clock's first reading (a raw code), then 16-bit codes alone: after
    // the short first segment, every segment is the steady kernel's.
    std::vector<std::uint32_t> differences(200000, 300);
    differences[0] = 0x12345678u;
    std::vector<std::uint64_t> counts = RolesTaking(differences);
    EXPECT_GE(Taken(counts, DecodeRole::SteadyCodes), differences.size() - 1000);
    EXPECT_EQ(Taken(counts, DecodeRole::MediumCodes) + Taken(counts, DecodeRole::MixedCodes), 0u);

    // Then 20000 codes of varied lengths: however long the steady stretch
    // before them, the steady kernel gives them up within a few breaks.
    std::uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        differences.push_back((state >> 16) % 700);
    }
    counts = RolesTaking(differences);
    EXPECT_GE(Taken(counts, DecodeRole::SteadyCodes), 199000u);
    EXPECT_LE(Taken(counts, DecodeRole::SteadyCodes), 200000u + 200u);
}

TEST(SegmentChoice, RawCodesAmongShortOnesGoToTheLongKernel)
{
    // 7-bit codes with a raw one (41 bits) in ten at random: every kernel
    // that takes two codes or more a refill mispredicts around each raw
    // code, the long kernel takes them at its usual pace.
    std::vector<std::uint32_t> differences;
    std::uint32_t state = 4242;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245u + 12345u;
        differences.push_back((state >> 16) % 10 == 0 ? 100000u + (state >> 8) : (state >> 20) % 16 + 1);
    }
    const std::vector<std::uint64_t> counts = RolesTaking(differences);
    EXPECT_GE(Taken(counts, DecodeRole::LongCodes), differences.size() - 2000);
}

namespace {

// Loud speech, as the choice meets it: codes of 1 to 20 bits, and raw ones
// only in bursts of six, one burst in some 300 codes (2% of the codes).
void AppendLoudStretch(std::vector<std::uint32_t>& differences, std::uint32_t count, std::uint32_t seed)
{
    std::uint32_t state = seed;
    for (std::uint32_t i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        if ((state >> 16) % 300 == 0)
            for (int k = 0; k < 6; ++k, ++i) differences.push_back(100000u + k * 7919u + (state >> 8));
        else
            differences.push_back((state >> 16) % 3000);
    }
}

}  // namespace

TEST(SegmentChoice, RawCodesInBurstsStayWithTheMixedKernel)
{
    // A sample that meets a burst holds several raw codes in one of its
    // stretches and none in the others: taken for raw codes spread through
    // the segment, about one sample in three sent the next segment to the
    // long-code kernel, slower than the mixed one where raw codes are few.
    std::vector<std::uint32_t> differences;
    AppendLoudStretch(differences, 400000, 99);
    const std::vector<std::uint64_t> counts = RolesTaking(differences);
    EXPECT_LE(Taken(counts, DecodeRole::LongCodes), differences.size() / 20);
}

TEST(SegmentChoice, QuietThenLoudGoesToTheMixedKernel)
{
    // A long quiet stretch (1-bit codes among short ones, the medium
    // kernel's), then loud: the medium kernel stops at the first long codes,
    // and the choice after it goes neither by the few it took (a burst of
    // raw codes: the long-code kernel) nor by the quiet stretch alone (many
    // 1-bit codes: the short-code one).
    std::vector<std::uint32_t> differences;
    std::uint32_t state = 5;
    for (std::uint32_t i = 0; i < 100000; ++i) {
        state = state * 1103515245u + 12345u;
        differences.push_back((state >> 16) % 2 == 0 ? 0 : (state >> 20) % 40);
    }
    AppendLoudStretch(differences, 300000, 7);
    const std::vector<std::uint64_t> counts = RolesTaking(differences);
    EXPECT_LE(Taken(counts, DecodeRole::ShortCodes) + Taken(counts, DecodeRole::LongCodes), 100000u + 15000u);
}

TEST(SegmentChoice, ShortCodeKernelStopsWhereLongCodesKeepComing)
{
    // Zeros with a 7-bit code in eight, the short-code kernel's kind, then
    // loud codes: the kernel that the quiet stretch chose gives them up
    // after a few hundred, not at the end of its 32 KiB segment (some 15000
    // of them, at twice the mixed kernel's time).
    std::vector<std::uint32_t> differences;
    for (std::uint32_t i = 0; i < 100000; ++i) differences.push_back(i % 8 == 7 ? 9 : 0);
    AppendLoudStretch(differences, 200000, 3);
    const std::vector<std::uint64_t> counts = RolesTaking(differences);
    EXPECT_LE(Taken(counts, DecodeRole::ShortCodes), 100000u + 1000u);
}

TEST(SegmentChoice, CodesThatCrowdTheMediumKernelsRefillGoToTheMixedOne)
{
    // Codes of 7 to 13 bits, a mean near 10 either way: 9-bit codes with a
    // 16-bit one in ten crowd the medium kernel's four codes a refill (two
    // of them with two short ones do not fit), so that it refills early
    // and gives its segments up; 13-bit codes in eight among 7 to 11 bits
    // fit. Judged by the mean length alone, both went to the medium kernel.
    struct Case {
        const char* name;
        std::uint32_t longIn, longFrom, longCount, shortFrom, shortCount;
        DecodeRole role;
    };
    const Case cases[] = {
        {"9-bit codes and a 16-bit one in ten", 10, 241, 512, 17, 32, DecodeRole::MixedCodes},
        {"7 to 11 bits and a 13-bit code in eight", 8, 113, 128, 1, 112, DecodeRole::MediumCodes},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> differences;
        std::uint32_t state = 99;
        for (std::uint32_t i = 0; i < 300000; ++i) {
            state = state * 1103515245u + 12345u;
            const std::uint32_t r = state >> 12;
            differences.push_back(r % c.longIn == 0 ? c.longFrom + (r >> 4) % c.longCount
                                                    : c.shortFrom + (r >> 4) % c.shortCount);
        }
        const std::vector<std::uint64_t> counts = RolesTaking(differences);
        EXPECT_GE(Taken(counts, c.role), differences.size() * 95 / 100) << c.name;
    }
}

TEST(SegmentChoice, NotTheRoleWhoseKernelStoppedByItself)
{
    // 11-bit codes, all of one length but for a few: the medium kernel's
    // kind of segment, unless it has just given up on one.
    SegmentSummary s{DecodeRole::MediumCodes, 4000, 4000 * 11, 6, 0, 56, 11, 0, false};
    EXPECT_EQ(ChooseSegmentRole(s), DecodeRole::MediumCodes);
    s.stoppedEarly = true;
    EXPECT_NE(ChooseSegmentRole(s), DecodeRole::MediumCodes);
}

TEST(SegmentChoice, SamplesTheWholeSegmentNotOnlyItsEnd)
{
    // Zeros (1-bit codes), a stretch of codes of varied lengths across the
    // end of the short first segment, and zeros again: judged by its last
    // codes alone, the first segment would send the next 32 KiB of zeros to
    // a kernel for varied lengths, at several times the cost.
    std::vector<std::uint32_t> differences(3000, 0);
    const std::uint32_t varied[] = {300, 5, 70000, 2, 1000, 40};
    for (int i = 0; i < 300; ++i) differences.push_back(varied[i % 6]);
    differences.resize(differences.size() + 300000, 0);
    const std::vector<std::uint64_t> counts = RolesTaking(differences);
    EXPECT_GE(Taken(counts, DecodeRole::ShortCodes), differences.size() - 1000);
}

TEST(SegmentChoice, KernelsThatTakeACodeAStepStopSoonWhereCodesGetShort)
{
    // Codes of varied lengths, then zeros (1-bit codes): the segment that
    // runs into the zeros in a kernel for varied lengths ends after a
    // bounded count of codes, not after 32 KiB of zeros (262144 of them).
    // With raw codes among the varied ones as well (the long-code kernel,
    // whose segments end by their count of codes alone): there the segment
    // the turn falls in may end with a few thousand zeros, too few for its
    // sample, and send the next 32768 to the same kernel, but no more.
    for (const std::uint32_t rawEvery : {0u, 3u}) {
        SCOPED_TRACE(rawEvery);
        std::vector<std::uint32_t> differences;
        std::uint32_t state = 12345;
        for (int i = 0; i < 30000; ++i) {
            state = state * 1103515245u + 12345u;
            const bool raw = rawEvery != 0 && i % rawEvery == 0;
            differences.push_back(raw ? state | 0x10000000u : (state >> 16) % 700);
        }
        differences.resize(differences.size() + 300000, 0);
        const std::vector<std::uint64_t> counts = RolesTaking(differences);
        if (rawEvery != 0) {
            EXPECT_GE(Taken(counts, DecodeRole::LongCodes), 20000u);
        }
        EXPECT_LE(Taken(counts, DecodeRole::MediumCodes) + Taken(counts, DecodeRole::MixedCodes) +
                      Taken(counts, DecodeRole::LongCodes),
                  30000u + (rawEvery != 0 ? 2 : 1) * 32768u);
    }
}

TEST(SegmentChoice, SteadyKernelGivesUpWhereRunsBreakEverySeventeenCodes)
{
    // 7-bit codes alone, then a walk's: 7-bit codes with a 1-bit one (a
    // step of 0) about every seventeenth, where the medium kernel is about
    // twice as fast as runs broken that often. Neither the steady kernel,
    // carried on from the steady stretch, nor the choice keeps them.
    std::vector<std::uint32_t> differences(100000, 5);
    std::uint32_t state = 777;
    for (int i = 0; i < 300000; ++i) {
        state = state * 1103515245u + 12345u;
        differences.push_back((state >> 16) % 17 - 8);
    }
    const std::vector<std::uint64_t> counts = RolesTaking(differences);
    EXPECT_LE(Taken(counts, DecodeRole::SteadyCodes), 100000u + 20000u);
}

TEST(SegmentChoice, OneBitCodesWithARareStepGoToTheSteadyKernel)
{
    // A reading that holds still and steps by 5 (a 7-bit code) once in a
    // thousand values: the segment's 6 extra bits a thousand codes tell of
    // one code in a thousand of another length, every other length of the
    // table being at least 6 bits off the 1-bit code.
    std::vector<std::uint32_t> differences(400000, 0);
    for (std::size_t i = 500; i < differences.size(); i += 1000) differences[i] = 5;
    const std::vector<std::uint64_t> counts = RolesTaking(differences);
    EXPECT_GE(Taken(counts, DecodeRole::SteadyCodes), differences.size() * 9 / 10);
}

TEST(SegmentChoice, SteadyOnlyWhereTheSegmentsBitsAllowFewOtherLengths)
{
    // A walk's segment, 7-bit codes with a 1-bit one in 17, whose sample of
    // 64 happened to hold a single 1-bit code: its bits tell of more.
    SegmentSummary s{DecodeRole::MediumCodes, 32768, 32768 * 665 / 100, 2, 1, 63, 7, 0, false};
    EXPECT_NE(ChooseSegmentRole(s), DecodeRole::SteadyCodes);
    // A counter that wraps every thousand values: a raw code (41 bits) in a
    // thousand 7-bit ones.
    s = {DecodeRole::SteadyCodes, 1000000, 7 * 1000000 + 34 * 1000, 0, 0, 64, 7, 0, false};
    EXPECT_EQ(ChooseSegmentRole(s), DecodeRole::SteadyCodes);
}
