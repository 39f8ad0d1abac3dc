// The tool's block inspector is a second reader of the block format. It must
// accept exactly the blocks the library accepts, read the same values from
// them, and say where a bad block stops.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "block_inspector.h"
#include "inspect_report.h"
#include "example_blocks.h"
#include "module_loader.h"
#include "sample_arrays.h"

#ifndef QUOR_MODULE_PATH
#error "QUOR_MODULE_PATH must name the built module"
#endif

using quor_test::FromHex;
using quor_tool::BlockFault;
using quor_tool::BlockReport;
using quor_tool::CodeRecord;
using quor_tool::InspectBlock;

namespace {

// Puts the same bytes through the loaded library module and through the block inspector, and fails
// a test where the two disagree. Blocks come from Compress, which has the library write them, or
// from hex strings for shapes its writer does not make. ExpectAgreement decodes a block both ways
// and hands back the inspector's report, so a test can go on to check the fault, position and
// counts. The module is loaded once for the suite and must outlive the handles: each test creates
// its own in SetUp and deletes it in TearDown.
class InspectorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { module_ = new quor_test::Module(QUOR_MODULE_PATH); }
    static void TearDownTestSuite() { delete module_; }
    void SetUp() override { handle_ = module_->Create(); ASSERT_NE(handle_, nullptr); }
    void TearDown() override { module_->Delete(handle_); }

    std::vector<std::uint8_t> Compress(const std::vector<std::uint32_t>& values)
    {
        // An empty vector's data() may be null, so the library gets the address of this
        // placeholder with a count of 0.
        static const std::uint32_t none = 0;
        std::uint8_t* block = nullptr;
        std::uint32_t length = 0;
        EXPECT_EQ(module_->CompressUInt32(handle_, values.empty() ? &none : values.data(),
                                          static_cast<std::uint32_t>(values.size()), &block, &length), 1);
        // Copies the bytes out, so callers can cut and damage their block without touching the
        // library's buffer. The check above does not stop the test: if block is still null and
        // length 0, this returns an empty vector.
        return std::vector<std::uint8_t>(block, block + length);
    }

    // Both readers on one block: the same verdict, and for a sound block the
    // same values. Returns the inspector's report.
    BlockReport ExpectAgreement(const std::vector<std::uint8_t>& block, const std::string& what)
    {
        static const std::uint8_t none = 0;
        std::uint32_t* values = nullptr;
        std::uint32_t count = 0;
        const bool accepted = module_->DecompressUInt32(handle_, block.empty() ? &none : block.data(),
                                                        static_cast<std::uint32_t>(block.size()), &values, &count) == 1;
        std::vector<std::uint32_t> restored;
        std::uint32_t sum = 0;
        // The inspector reports differences, so the values are rebuilt here as a running sum.
        // Unsigned addition wraps modulo 2^32, which is how negative differences work: 100, 1 and
        // 0u - 2 give 100, 101, 99.
        const BlockReport report = InspectBlock(block.data(), block.size(), [&](const CodeRecord& code) {
            restored.push_back(sum += code.difference);
        });
        EXPECT_EQ(report.fault == BlockFault::None, accepted)
            << what << ": the library " << (accepted ? "accepts" : "refuses") << " it; inspector says \""
            << quor_tool::DescribeFault(report) << "\"";
        // Values are compared only when both readers accept; after a refusal there is no agreed
        // output to compare, and the verdict check above has already caught a split decision.
        if (accepted && report.fault == BlockFault::None) {
            EXPECT_EQ(report.decoded, count) << what;
            EXPECT_TRUE(restored == std::vector<std::uint32_t>(values, values + count)) << what << ": values differ";
        }
        return report;
    }

    static quor_test::Module* module_;
    void* handle_ = nullptr;
};

quor_test::Module* InspectorTest::module_ = nullptr;

TEST_F(InspectorTest, ReadsWhatTheLibraryWrote)
{
    for (const auto& sample : quor_test::SampleArrays()) {
        const std::vector<std::uint8_t> block = Compress(sample.values);
        const BlockReport report = ExpectAgreement(block, sample.name);
        // Needed besides ExpectAgreement, which is also satisfied when both readers refuse a
        // block.
        EXPECT_EQ(report.fault, BlockFault::None) << sample.name;
        EXPECT_EQ(report.decoded, sample.values.size()) << sample.name;
        EXPECT_EQ(report.writerLength, block.size()) << sample.name;
        EXPECT_TRUE(report.tableIsBuiltIn) << sample.name;
    }
}

TEST_F(InspectorTest, WorkedExampleCodeByCode)
{
    const std::vector<std::uint8_t> block = Compress({100, 101, 99});
    std::vector<CodeRecord> codes;
    const BlockReport report =
        InspectBlock(block.data(), block.size(), [&](const CodeRecord& c) { codes.push_back(c); });
    // Fatal, because the loop below indexes codes[0] to codes[2].
    ASSERT_EQ(codes.size(), 3u);
    // 100 in class 3 (4-bit prefix, 7-bit payload), +1 and -2 in class 1.
    const std::uint32_t expected[3][4] = {{34 * 8, 4, 3, 100}, {35 * 8 + 3, 2, 1, 1}, {36 * 8 + 2, 2, 1, 0u - 2}};
    // Each code starts where the last one ended: 11 bits from 34 * 8 lead to 35 * 8 + 3, and 7
    // bits more (2 of prefix, 5 of payload) to 36 * 8 + 2. The third ends at 37 * 8 + 1, where the
    // end code begins, which makes 11 + 7 + 7 = 25 coded bits.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(codes[i].bit, expected[i][0]) << "code " << i;
        EXPECT_EQ(codes[i].prefix, expected[i][1]) << "code " << i;
        EXPECT_EQ(codes[i].classIndex, expected[i][2]) << "code " << i;
        EXPECT_EQ(codes[i].difference, expected[i][3]) << "code " << i;
    }
    EXPECT_EQ(report.endCodeBit, 37u * 8 + 1);
    EXPECT_EQ(report.codedBits, 25u);
    EXPECT_EQ(report.codesByClass[1], 2u);
    EXPECT_EQ(report.codesByClass[3], 1u);
}

// Every cut, every single flipped bit and many random overwrites of small
// blocks: whatever the damage, both readers agree.
TEST_F(InspectorTest, AgreesWithTheLibraryOnDamagedBlocks)
{
    std::vector<std::vector<std::uint8_t>> blocks;
    for (const auto& example : quor_test::ExampleBlocks()) blocks.push_back(FromHex(example.hex));
    blocks.push_back(Compress(quor_test::SampleArrays()[1].values));  // a small walk: short codes
    // The fixed seed repeats the same damage on every run, so a round number in a failure message
    // can be reproduced.
    std::mt19937 rng(6);
    int malformed = 0;
    for (const auto& block : blocks) {
        // Starts at 0, the empty block, and stops one byte short of the whole. Not every cut is a
        // fault: a block that lacks only its trailing bytes is still accepted, so the count adds 1
        // only for refused ones.
        for (std::size_t cut = 0; cut < block.size(); ++cut) {
            const std::vector<std::uint8_t> shorter(block.begin(), block.begin() + cut);
            malformed += ExpectAgreement(shorter, "cut to " + std::to_string(cut)).fault != BlockFault::None;
        }
        // Bounds the work: each flip costs a decode by both readers, at most 63 * 8 = 504 per
        // block.
        if (block.size() < 64) {
            for (std::size_t bit = 0; bit < block.size() * 8; ++bit) {
                std::vector<std::uint8_t> flipped = block;
                // Bit 0 is the highest bit of byte 0, the same numbering as the reported fault
                // positions. Bit 10, for example, is mask 0x20 in byte 1.
                flipped[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
                const BlockReport report = ExpectAgreement(flipped, "bit " + std::to_string(bit) + " flipped");
                malformed += report.fault != BlockFault::None;
            }
        }
        for (int round = 0; round < 300; ++round) {
            std::vector<std::uint8_t> damaged = block;
            const int bytes = 1 + static_cast<int>(rng() % 4);
            // Overwrites start at byte 8, so the magic and the count stay intact and the damage
            // falls on the table and the codes. The block must be longer than 8 bytes, or the
            // remainder would divide by zero. Picks may coincide or store the byte already there,
            // so a round can leave the block sound.
            for (int k = 0; k < bytes; ++k)
                damaged[8 + rng() % (damaged.size() - 8)] = static_cast<std::uint8_t>(rng());
            const BlockReport report = ExpectAgreement(damaged, "random damage, round " + std::to_string(round));
            malformed += report.fault != BlockFault::None;
        }
    }
    EXPECT_GT(malformed, 1000);  // the damage did reach the readers' fault paths
}

struct FaultCase {
    const char* name;
    const char* hex;
    BlockFault fault;
    // Counted from the start of the block, header included.
    std::uint64_t bit;  // where reading stops
    std::uint32_t decoded;
};

// The header and table of an empty block, to put hand-made codes behind.
#define TABLE "00000016 00040506 07090a0b 20010203 04050607 08090000 0001"

TEST_F(InspectorTest, SaysWhereAndWhyABlockStops)
{
    // With TABLE the codes begin at byte 34: 8 bytes of header, 4 of length, 22 of table. The end
    // code is 15 zero bits and a one. In "cut inside the last code" it starts at 37 * 8 + 1 and
    // the input ends after its 15 zeros, one bit short. In "cut between codes" ff is eight one-bit
    // codes, so 8 values are read before the input runs out at byte 35. A wrong count is reported
    // at the end code even when the header's count is the smaller: with 2 announced, all 3 values
    // are still decoded.
    const FaultCase cases[] = {
        {"shorter than the header", "77ee0000 0300", BlockFault::ShortHeader, 6 * 8, 0},
        {"no table header length", "77ee0000 03000000 0000", BlockFault::NoTableLength, 64, 0},
        {"table past the end", "77ee0000 00000000 000000ff 0000 0000", BlockFault::TablePastEnd, 64, 0},
        {"cut inside the last code", "77ee0000 03000000 " TABLE "1cc8 1180 00", BlockFault::Truncated, 37 * 8 + 1, 3},
        {"cut between codes", "77ee0000 08000000 " TABLE "ff", BlockFault::Truncated, 35 * 8, 8},
        {"12-bit prefix", "77ee0000 00000000 " TABLE "0010 0000 000000", BlockFault::UnknownPrefix, 34 * 8, 0},
        {"16 zero bits", "77ee0000 01000000 " TABLE "8000 0000 000000", BlockFault::UnknownPrefix, 34 * 8 + 1, 1},
        {"count above the stream's", "77ee0000 04000000 " TABLE "1cc8 1180 0080 000000", BlockFault::CountMismatch,
         37 * 8 + 1, 3},
        {"count below the stream's", "77ee0000 02000000 " TABLE "1cc8 1180 0080 000000", BlockFault::CountMismatch,
         37 * 8 + 1, 3},
    };
    for (const FaultCase& c : cases) {
        const std::vector<std::uint8_t> block = FromHex(c.hex);
        const BlockReport report = ExpectAgreement(block, c.name);
        EXPECT_EQ(report.fault, c.fault) << c.name << ": " << quor_tool::DescribeFault(report);
        EXPECT_EQ(report.faultBit, c.bit) << c.name << ": " << quor_tool::DescribeFault(report);
        EXPECT_EQ(report.decoded, c.decoded) << c.name;
    }
}

TEST_F(InspectorTest, DescribesTheFaultWithByteAndBit)
{
    const std::vector<std::uint8_t> block = FromHex("77ee0000 00000000 " TABLE "0010 0000 000000");
    // The codes start with 0010, eleven zero bits and then a one, which is the 12-bit prefix; it
    // begins at bit 272, or byte 34, bit 0.
    EXPECT_EQ(quor_tool::DescribeFault(InspectBlock(block.data(), block.size())),
              "a 12-bit prefix names no class, after 0 values (byte 34, bit 0)");
}

// inspect -v lists codes in columns that stay apart at the largest offsets
// a block can have (byte 4294967295).
TEST(InspectReport, CodeColumnsStayApartAtLargeOffsets)
{
    // The factor 8 is 64 bits wide because 8 * 4294967295 does not fit in 32.
    for (const std::uint64_t bit : {std::uint64_t(8) * 99999999 + 7, std::uint64_t(8) * 4294967295u + 7}) {
        const std::string line = quor_tool::FormatCode(CodeRecord{bit, 2, 1, 5, 1}, 7);
        const std::string position = quor_tool::DescribePosition(bit);
        // The position must start at column 2 and be followed by a space, so it cannot run into
        // the next column.
        EXPECT_EQ(line.compare(2, position.size() + 1, position + " "), 0) << line;
        // The longest position, "byte 4294967295, bit 7", has 22 characters; after an indent of 2
        // and one space, column 25 is the first one free. The shorter offset must be padded to the
        // same column.
        EXPECT_EQ(line.find("class 1,"), 25u) << line;
    }
}

// Blocks the library accepts although its writer never makes them.
TEST_F(InspectorTest, AcceptsWhatTheLibraryAccepts)
{
    struct Case {
        const char* name;
        const char* hex;
    };
    // "prefix 10" is nine zero bits and a one, read as a single value 0; the 15 zeros and a one
    // after it are the end code. "other table" has 2 table bytes, so its codes start at byte 14: a
    // one bit for the value 0, then the end code.
    const Case cases[] = {
        {"other magic", "12345678 03000000 " TABLE "1cc8 1180 0080 000000"},
        {"prefix 10 reads as 0", "77ee0000 01000000 " TABLE "0040 0040 000000"},
        {"other table", "77ee0000 01000000 00000002 abcd 8000 8000 0000"},
        {"trailing bytes missing", "77ee0000 03000000 " TABLE "1cc8 1180 0080"},
        {"bytes after the stream", "77ee0000 03000000 " TABLE "1cc8 1180 0080 000000 ffffffff"},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> block = FromHex(c.hex);
        EXPECT_EQ(ExpectAgreement(block, c.name).fault, BlockFault::None) << c.name;
    }
    // Picks the "prefix 10" row by its index, so a row inserted before it would break this check.
    const std::vector<std::uint8_t> alias = FromHex(cases[1].hex);
    EXPECT_EQ(InspectBlock(alias.data(), alias.size()).aliasedZeros, 1u);
}

}  // namespace
