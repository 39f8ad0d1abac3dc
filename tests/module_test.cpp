// Drives the built module through its exported functions only, loaded by its
// file name as a host loads it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "example_blocks.h"
#include "module_loader.h"
#include "sample_arrays.h"
#include "support/library_texts.h"
#include "version_info.h"

#ifndef QUOR_MODULE_PATH
#error "QUOR_MODULE_PATH must name the built module"
#endif

using quor_test::FromHex;
using quor_test::ToHex;

namespace {

using quor_test::kInvalidInput;
using quor_test::kOk;

// Checks a compressor library from the outside: its texts, its exact output bytes, its refusals
// and the lifetime of the buffers it returns. The suite loads the library once and shares it,
// while SetUp and TearDown give each test a handle of its own. The Compress and Decompress helpers
// copy results out of the returned pointers at once, so tests about buffer lifetime call the
// exports directly instead.
class ModuleTest : public ::testing::Test {
protected:
    // A module that does not load fails every test: GoogleTest would report
    // them as skipped, not failed, if the suite's set-up threw.
    static void SetUpTestSuite()
    {
        try {
            module_ = new quor_test::Module(QUOR_MODULE_PATH);
        } catch (const std::exception& e) {
            loadError_ = e.what();
        }
    }
    static void TearDownTestSuite() { delete module_; module_ = nullptr; }
    void SetUp() override
    {
        // A failed load surfaces here, once per test, with the message kept from the suite's
        // set-up.
        ASSERT_NE(module_, nullptr) << loadError_;
        handle_ = m().Create();
        ASSERT_NE(handle_, nullptr);
    }
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so module_ may still be null
    // here. If only Create failed, handle_ is null, which Delete must accept (see NullHandle).
    void TearDown() override { if (module_) m().Delete(handle_); }
    static const quor_test::Module& m() { return *module_; }

    std::vector<std::uint8_t> Compress(void* handle, const std::vector<std::uint32_t>& values)
    {
        // data() of an empty vector may be null, and a null values pointer is refused even with
        // count 0. An empty array therefore passes the address of a dummy word that the count of 0
        // keeps out of the input.
        static const std::uint32_t none = 0;
        std::uint8_t* block = nullptr;
        std::uint32_t length = 0;
        // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be
        // used in a function that returns a vector. If a refused call leaves block null and length
        // 0, the result is an empty vector.
        EXPECT_EQ(m().CompressUInt32(handle, values.empty() ? &none : values.data(),
                                     static_cast<std::uint32_t>(values.size()), &block, &length), 1);
        return std::vector<std::uint8_t>(block, block + length);
    }
    std::vector<std::uint32_t> Decompress(void* handle, const std::vector<std::uint8_t>& block)
    {
        std::uint32_t* values = nullptr;
        std::uint32_t count = 0;
        EXPECT_EQ(m().DecompressUInt32(handle, block.data(), static_cast<std::uint32_t>(block.size()), &values,
                                       &count), 1);
        return std::vector<std::uint32_t>(values, values + count);
    }

    static quor_test::Module* module_;
    static std::string loadError_;
    void* handle_ = nullptr;
};

quor_test::Module* ModuleTest::module_ = nullptr;
std::string ModuleTest::loadError_;

}  // namespace

TEST_F(ModuleTest, IdentityTexts)
{
    EXPECT_STREQ(m().GetGUID(), QUOR_MODULE_GUID);
    EXPECT_STREQ(m().Description(), quor_test::kDescription);
    // The file name of the module must carry the GUID that the module itself reports.
    EXPECT_NE(std::string(QUOR_MODULE_PATH).find(std::string("Compressor_") + m().GetGUID()), std::string::npos);
}

TEST_F(ModuleTest, ExampleBlocksRoundTrip)
{
    for (const auto& example : quor_test::ExampleBlocks()) {
        const std::vector<std::uint8_t> expected = FromHex(example.hex);
        const std::vector<std::uint8_t> block = Compress(handle_, example.values);
        // Comparing hex strings rather than vectors makes a mismatch readable in the report.
        EXPECT_EQ(ToHex(block.data(), block.size()), ToHex(expected.data(), expected.size())) << example.name;
        // Decompresses the expected bytes, not the block just made, so an error shared by both
        // directions cannot hide itself.
        EXPECT_EQ(Decompress(handle_, expected), example.values) << example.name;
    }
    // These arrays have no expected bytes; only the round trip is checked.
    for (const auto& sample : quor_test::SampleArrays())
        EXPECT_EQ(Decompress(handle_, Compress(handle_, sample.values)), sample.values) << sample.name;
}

TEST_F(ModuleTest, LastErrorFollowsCompressionOnly)
{
    const std::uint32_t values[] = {5, 3};
    std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
    std::uint32_t* out = nullptr;
    std::uint32_t count = 0;
    // A new handle reports OK before it has compressed anything.
    EXPECT_STREQ(m().GetLastError(handle_), kOk);

    struct Refusal { const std::uint32_t* values; std::uint32_t count; std::uint8_t** block; std::uint32_t* length; };
    // Each row breaks one rule: null values with a count, null values without one, no place for
    // the block, no place for the length, and a count one above the maximum. The last row points
    // at just two values, so the count must be refused before the values are read.
    const Refusal refusals[] = {
        {nullptr, 2, &block, &length}, {nullptr, 0, &block, &length}, {values, 2, nullptr, &length},
        {values, 2, &block, nullptr}, {values, QUOR_COMPRESSOR_MAX_COUNT + 1, &block, &length}};
    for (const Refusal& r : refusals) {
        // An accepted call first puts the text back to OK, so the invalid-input text below must
        // come from this row's refusal and not from the previous one.
        EXPECT_EQ(m().CompressUInt32(handle_, values, 2, &block, &length), 1);
        EXPECT_STREQ(m().GetLastError(handle_), kOk);
        // Clears what the accepted call returned; otherwise the checks below could not tell
        // whether a refusal left the outputs empty.
        block = nullptr, length = 0;
        EXPECT_EQ(m().CompressUInt32(handle_, r.values, r.count, r.block, r.length), 0);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(length, 0u);
        EXPECT_STREQ(m().GetLastError(handle_), kInvalidInput);
        // A refused decompression leaves the text as the compression left it.
        EXPECT_EQ(m().DecompressUInt32(handle_, nullptr, 43, &out, &count), 0);
        const std::uint8_t junk[4] = {1, 2, 3, 4};
        EXPECT_EQ(m().DecompressUInt32(handle_, junk, 4, &out, &count), 0);
        EXPECT_STREQ(m().GetLastError(handle_), kInvalidInput);
    }
    // The error does not stick: the next accepted compression brings the OK text back.
    EXPECT_EQ(m().CompressUInt32(handle_, values, 2, &block, &length), 1);
    EXPECT_STREQ(m().GetLastError(handle_), kOk);
}

TEST_F(ModuleTest, NullHandle)
{
    const std::uint32_t values[] = {1};
    std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
    std::uint32_t* out = nullptr;
    std::uint32_t count = 0;
    EXPECT_STREQ(m().GetLastError(nullptr), quor_test::kInvalidHandle);
    EXPECT_EQ(m().CompressUInt32(nullptr, values, 1, &block, &length), 0);
    // The temporary vector from FromHex lives until the call has returned, so its data pointer is
    // valid throughout. The block is a known example, leaving the null handle as the reason for
    // refusal.
    EXPECT_EQ(m().DecompressUInt32(nullptr, FromHex(quor_test::ExampleBlocks()[1].hex).data(), 43, &out, &count), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(out, nullptr);
    // There is no result to check; the test passes if the call returns normally.
    m().Delete(nullptr);
}

TEST_F(ModuleTest, ReturnedBuffersLiveAsPromised)
{
    const std::vector<std::uint32_t> first = {10, 20, 30, 4000000000u};
    std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
    // ASSERT, because the lines after it read through the returned pointer.
    ASSERT_EQ(m().CompressUInt32(handle_, first.data(), 4, &block, &length), 1);
    const std::vector<std::uint8_t> blockCopy(block, block + length);

    // Decompressing the handle's own block leaves the block untouched.
    std::uint32_t* values = nullptr;
    std::uint32_t count = 0;
    ASSERT_EQ(m().DecompressUInt32(handle_, block, length, &values, &count), 1);
    EXPECT_EQ(std::vector<std::uint8_t>(block, block + length), blockCopy);
    ASSERT_EQ(std::vector<std::uint32_t>(values, values + count), first);

    // Compressing leaves the values of the last decompression untouched.
    const std::vector<std::uint32_t> second(5000, 7);
    std::uint8_t* block2 = nullptr;
    // This overwrites length, which from here on belongs to block2; the check below relies on
    // values and count alone.
    ASSERT_EQ(m().CompressUInt32(handle_, second.data(), 5000, &block2, &length), 1);
    EXPECT_EQ(std::vector<std::uint32_t>(values, values + count), first);

    // The last error text stays valid until the next last-error call.
    const char* text = m().GetLastError(handle_);
    EXPECT_STREQ(text, kOk);
}

TEST_F(ModuleTest, HandlesAreIndependent)
{
    void* other = m().Create();
    ASSERT_NE(other, nullptr);
    const std::vector<std::uint32_t> a = {1, 2, 3}, b = {9, 8, 7, 6};
    std::uint8_t* blockA = nullptr;
    std::uint32_t lengthA = 0;
    ASSERT_EQ(m().CompressUInt32(handle_, a.data(), 3, &blockA, &lengthA), 1);
    std::uint32_t* valuesA = nullptr;
    std::uint32_t countA = 0;
    ASSERT_EQ(m().DecompressUInt32(handle_, blockA, lengthA, &valuesA, &countA), 1);
    // Kept to compare with after the other handle has worked and been deleted.
    const std::vector<std::uint8_t> blockACopy(blockA, blockA + lengthA);

    // A refusal on one handle must set the text of that handle alone.
    EXPECT_EQ(m().CompressUInt32(other, nullptr, 3, nullptr, nullptr), 0);
    EXPECT_STREQ(m().GetLastError(other), kInvalidInput);
    EXPECT_STREQ(m().GetLastError(handle_), kOk);
    EXPECT_EQ(Decompress(other, Compress(other, b)), b);
    m().Delete(other);

    // Read after Delete(other), so this also shows that deleting one handle leaves the buffers of
    // another alone.
    EXPECT_EQ(std::vector<std::uint8_t>(blockA, blockA + lengthA), blockACopy);
    EXPECT_EQ(std::vector<std::uint32_t>(valuesA, valuesA + countA), a);
}
