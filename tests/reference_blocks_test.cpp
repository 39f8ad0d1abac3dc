// Blocks made by another build of the library (another processor, another
// compiler) must come out of this one byte for byte, and this one must
// restore their values:
//
//   reference_blocks_tests DIR
//
// DIR holds pairs <name>.values (little-endian 32-bit words) and <name>.block,
// as bench/reference_blocks.cpp writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "module_loader.h"

#ifndef QUOR_MODULE_PATH
#error "QUOR_MODULE_PATH must name the built module"
#endif

namespace fs = std::filesystem;

namespace {

// Compares compression results with stored files and restores the stored blocks to their original
// values. main puts the directory from the command line into referenceDir before the tests run,
// and the test walks its .values files in sorted order. For each one it rebuilds the words,
// compresses them, reports where the bytes first differ from the matching .block file, and then
// decompresses that stored block.
fs::path referenceDir;

// An unreadable file records a failure and yields an empty vector. Binary mode prevents
// line-ending translation, and istreambuf_iterator does not skip white space, so the bytes arrive
// unchanged.
std::vector<std::uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where two byte strings first differ, for a readable report on a mismatch
// of megabytes.
std::string FirstDifference(const std::uint8_t* made, std::size_t madeLength, const std::vector<std::uint8_t>& wanted)
{
    // mismatch is given no end for the second range, so the search must stop at the shorter
    // length.
    const std::size_t common = std::min(madeLength, wanted.size());
    const std::size_t at = static_cast<std::size_t>(std::mismatch(made, made + common, wanted.begin()).first - made);
    // Equal common parts are not enough: with lengths 3 and 5 and no difference in the first 3
    // bytes, the report names byte 3.
    if (at == common && madeLength == wanted.size()) return "";
    return "lengths " + std::to_string(madeLength) + " and " + std::to_string(wanted.size()) +
           ", first difference at byte " + std::to_string(at);
}

TEST(ReferenceBlocks, MadeAndRestoredAlike)
{
    const quor_test::Module m(QUOR_MODULE_PATH);
    void* handle = m.Create();
    ASSERT_NE(handle, nullptr);
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(referenceDir))
        if (entry.path().extension() == ".values") names.push_back(entry.path());
    // Directory iteration has no specified order; sorting keeps runs comparable.
    std::sort(names.begin(), names.end());
    // Without this, an empty or wrong directory would pass with nothing checked.
    ASSERT_FALSE(names.empty()) << "no .values files in " << referenceDir;

    for (const fs::path& valuesPath : names) {
        SCOPED_TRACE(valuesPath.stem().string());
        const std::vector<std::uint8_t> bytes = ReadFile(valuesPath);
        // replace_extension changes the path it is called on, hence the copy.
        const std::vector<std::uint8_t> block = ReadFile(fs::path(valuesPath).replace_extension(".block"));
        ASSERT_EQ(bytes.size() % 4, 0u);
        std::vector<std::uint32_t> values(bytes.size() / 4);
        // Built byte by byte, so the host's byte order does not matter: 01 02 00 00 gives 1 + 2 *
        // 256 = 513. The casts come before the shifts to keep the top byte out of a signed int's
        // sign bit.
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = std::uint32_t(bytes[4 * i]) | std::uint32_t(bytes[4 * i + 1]) << 8 |
                        std::uint32_t(bytes[4 * i + 2]) << 16 | std::uint32_t(bytes[4 * i + 3]) << 24;

        std::uint8_t* made = nullptr;
        std::uint32_t length = 0;
        ASSERT_EQ(m.CompressUInt32(handle, values.data(), static_cast<std::uint32_t>(values.size()), &made, &length),
                  1);
        // Not fatal, so the stored block is still decompressed after a mismatch.
        EXPECT_EQ(FirstDifference(made, length, block), "");

        std::uint32_t* restored = nullptr;
        std::uint32_t count = 0;
        ASSERT_EQ(m.DecompressUInt32(handle, block.data(), static_cast<std::uint32_t>(block.size()), &restored,
                                     &count),
                  1);
        // Must hold before std::equal, which reads values.size() words from restored.
        ASSERT_EQ(count, values.size());
        EXPECT_TRUE(std::equal(values.begin(), values.end(), restored));
    }
    m.Delete(handle);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed the flags it recognises, leaving the program name and
    // DIR.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    referenceDir = argv[1];
    return RUN_ALL_TESTS();
}
