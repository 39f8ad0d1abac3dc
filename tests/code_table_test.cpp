/*
 * Pins the mapping between 32-bit values and the classes (code, payload width, base) that block
 * coders and readers share. Tests of the table build a DetermineCodeAndBase, from the defaults or
 * from explicit widths and codes, and compare its lookups in both directions with literal numbers,
 * while the payload helpers are checked as free functions. Later tests cover how ranges follow
 * from widths, which inputs the constructor throws on, and that a copy stands alone. No state
 * passes between tests, so their order is free.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "format/code_table.h"

using namespace QUOR::COMPRESS;
using V = std::vector<std::uint32_t>;

// The default table's classes are what the lookups below and the encoder's
// table header show; here only what shows nowhere else.
TEST(CodeTable, DefaultTableHasNineClassesAndA22ByteHeader)
{
    const DetermineCodeAndBase t = MakeDefaultCodeTable();
    EXPECT_EQ(t.GetClassCount(), 9);
    EXPECT_EQ(t.HeaderSize(), 22u);
    // The constants that readers of blocks take instead of a table.
    for (std::uint32_t k = 0; k < DefaultClassCount; ++k) {
        std::uint32_t width = 0;
        EXPECT_EQ(t.BaseForCode(DefaultCodes[k], width), DefaultClassBase(k)) << "class " << k;
        EXPECT_EQ(width, DefaultBitWidths[k]) << "class " << k;
    }
    std::uint32_t code = 0, width = 0;
    // The last coded class starts at 1777 and has 11 offset bits, so it ends at 1777 + 2047 =
    // 3824; 3825 is the first value to go raw.
    t.CodeForValue(DefaultRawFrom - 1, code, width);
    EXPECT_EQ(code, 8u);
    t.CodeForValue(DefaultRawFrom, code, width);
    EXPECT_EQ(code, 9u);
    EXPECT_EQ(DefaultRawFrom, 3825u);
}

// The payload width of a class and the payload's rules both ways, as every
// coder and reader of blocks uses them.
TEST(CodeTable, PayloadBitsMakePayloadAndValueFromPayload)
{
    EXPECT_EQ(PayloadBits(0), 0u);
    // A sign bit joins the offset bits, so 4 becomes 5. Widths 0 and 32 stay as they are: zero has
    // no sign, and a raw value already carries its own.
    EXPECT_EQ(PayloadBits(4), 5u);
    EXPECT_EQ(PayloadBits(11), 12u);
    EXPECT_EQ(PayloadBits(32), 32u);
    EXPECT_EQ(CodeBits(9, 32), 41u);
    // The lowest payload bit is the sign and the bits above it are the offset from the base:
    // 0b11110 is offset 15, positive, so 15 + 1 = 16.
    EXPECT_EQ(ValueFromPayload(0b00001, 1), 0xFFFFFFFFu);   // -1
    EXPECT_EQ(ValueFromPayload(0b11110, 1), 16u);
    EXPECT_EQ(ValueFromPayload((2047u << 1) | 1u, 1777), std::uint32_t(-3824));
    EXPECT_EQ(MakePayload(16, 1), 30u);
    EXPECT_EQ(MakePayload(std::uint32_t(-1), 1), 1u);
    EXPECT_EQ(MakePayload(std::uint32_t(-3824), 1777), (2047u << 1) | 1u);
}

TEST(CodeTable, CodeForValueAtEveryClassBoundary)
{
    struct Case { std::uint32_t value, code, width, base; };
    // Classes go by magnitude, so 16 and -16 share one. Base 17 with 5 bits covers 17 to 48, and
    // 49 opens the next class. 0x80000000 has no positive counterpart and goes raw.
    const Case cases[] = {
        {0, 1, 0, 0},
        {1, 2, 4, 1}, {0xFFFFFFFFu, 2, 4, 1}, {16, 2, 4, 1}, {std::uint32_t(-16), 2, 4, 1},
        {17, 3, 5, 17}, {48, 3, 5, 17}, {49, 4, 6, 49}, {112, 4, 6, 49}, {113, 5, 7, 113},
        {240, 5, 7, 113}, {241, 6, 9, 241}, {752, 6, 9, 241}, {753, 7, 10, 753},
        {1776, 7, 10, 753}, {1777, 8, 11, 1777}, {3824, 8, 11, 1777}, {std::uint32_t(-3824), 8, 11, 1777},
        {3825, 9, 32, 0}, {std::uint32_t(-3825), 9, 32, 0}, {2147483647u, 9, 32, 0}, {0x80000000u, 9, 32, 0},
    };
    const DetermineCodeAndBase t = MakeDefaultCodeTable();
    for (const Case& c : cases) {
        std::uint32_t code = 99, width = 99;
        EXPECT_EQ(t.CodeForValue(c.value, code, width), c.base) << "value " << std::int32_t(c.value);
        EXPECT_EQ(code, c.code) << "value " << std::int32_t(c.value);
        EXPECT_EQ(width, c.width) << "value " << std::int32_t(c.value);
    }
}

TEST(CodeTable, BaseForCodeIncludingUnclaimedCodes)
{
    struct Case { std::uint32_t code, base, width; };
    // Code 10 is one past the last class and, like 0 and codes far out of range, must give base 0
    // and overwrite the preset width with 0.
    const Case cases[] = {{1, 0, 0}, {2, 1, 4}, {5, 113, 7}, {8, 1777, 11}, {9, 0, 32}, {10, 0, 0}, {0, 0, 0},
                          {11, 0, 0}, {1000, 0, 0}};
    const DetermineCodeAndBase t = MakeDefaultCodeTable();
    for (const Case& c : cases) {
        std::uint32_t width = 99;
        EXPECT_EQ(t.BaseForCode(c.code, width), c.base) << "code " << c.code;
        EXPECT_EQ(width, c.width) << "code " << c.code;
    }
}

TEST(CodeTable, RangesFromSeparateZeroAndWidths)
{
    struct Case { V widths; V codes; std::uint32_t separateZero; V bases; V limits; };
    // Each limit is exclusive and is the next class's base, except for the raw class, whose base
    // is 0. Widths 3 and 4 give 0 to 7 and 8 to 23; with separateZero the first class shrinks to
    // zero alone and the second covers 1 to 16. With only two classes the flag changes nothing.
    const Case cases[] = {
        {{0, 4, 5, 6, 7, 9, 10, 11, 32}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0,
         {0, 1, 17, 49, 113, 241, 753, 1777, 0}, {1, 17, 49, 113, 241, 753, 1777, 3825, 4294967295u}},
        {{3, 4, 32}, {1, 2, 3}, 0, {0, 8, 0}, {8, 24, 4294967295u}},
        {{3, 4, 32}, {1, 2, 3}, 1, {0, 1, 0}, {1, 17, 4294967295u}},
        {{3, 32}, {1, 2}, 0, {0, 0}, {8, 4294967295u}},
        {{3, 32}, {1, 2}, 1, {0, 0}, {8, 4294967295u}},
    };
    for (const Case& c : cases) {
        const DetermineCodeAndBase t(c.widths, c.codes, c.separateZero);
        EXPECT_EQ(t.GetBases(), c.bases);
        EXPECT_EQ(t.GetLimits(), c.limits);
    }
}

TEST(CodeTable, SharedCodeGoesToTheLaterClass)
{
    const DetermineCodeAndBase t(V{0, 4, 32}, V{1, 1, 2}, 1);
    // Slot 1 is written by class 0, then by class 1. Unclaimed slots also hold 0, so a 0 alone
    // does not prove that class 0 owns a code.
    EXPECT_EQ(t.GetCodeIndex(), (V{0, 1, 2, 0, 0}));
}

TEST(CodeTable, MismatchedWidthsAndCodesThrowLogicError)
{
    try {
        DetermineCodeAndBase(V{0, 4, 5, 6, 7, 9, 10, 11}, V{1, 2, 3, 4, 5, 6, 7, 8, 9}, 1);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        // std::invalid_argument is a logic_error too, so the exact text is what tells this refusal
        // from the others.
        EXPECT_STREQ(e.what(), "representation equal managment!");
    }
}

TEST(CodeTable, TablesWhoseLookupsWouldLeaveTheArraysAreRefused)
{
    struct Case { V widths; V codes; };
    const Case cases[] = {
        {{32}, {1}},                 // one class
        {{0, 4, 32}, {1, 2, 5}},     // code beyond the code index
        {{0, 4, 32}, {1, 16, 2}},    // the end code's length
        {{0, 4, 32}, {0, 2, 3}},     // empty prefix
        {{0, 33, 32}, {1, 2, 3}},    // width past the powers of two
    };
    for (const Case& c : cases) EXPECT_THROW(DetermineCodeAndBase(c.widths, c.codes, 1), std::invalid_argument);
}

TEST(CodeTable, CopyOwnsItsArraysAndOutlivesTheSource)
{
    auto source = std::make_unique<DetermineCodeAndBase>(MakeDefaultCodeTable());
    const DetermineCodeAndBase copy(*source);
    // Freed before the lookups, so a copy that merely shared the source's arrays would read
    // released memory below.
    source.reset();
    std::uint32_t code = 0, width = 0;
    EXPECT_EQ(copy.CodeForValue(3824, code, width), 1777u);
    EXPECT_EQ(code, 8u);
    EXPECT_EQ(copy.BaseForCode(5, width), 113u);
    EXPECT_EQ(width, 7u);
    EXPECT_EQ(copy.HeaderSize(), 22u);
}
