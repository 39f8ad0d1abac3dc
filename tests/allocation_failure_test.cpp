// Every exported operation with its allocations failing: the n-th one only,
// or the n-th and every later one, for n = 1, 2, ... until a call meets no
// failure. Whatever fails, a call returns 0 or succeeds exactly, writes
// nothing to its destinations when it returns 0, leaves the handle's earlier
// block (and, for compression, its earlier values) as they were, and the
// handle keeps working. Leaks show under AddressSanitizer, or under valgrind
// when it leaves this program's operator new alone:
//   valgrind --soname-synonyms=somalloc=nouserintercepts --leak-check=full ...
//
// On Linux the test loads the built module, whose allocations reach this
// program's operator new; on Windows the DLL carries its own runtime, so the
// test links the library's code instead.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "quor_compressor.h"
#include "support/allocation_hook.h"
#include "support/library_texts.h"

#if defined(QUOR_MODULE_PATH)
#include "module_loader.h"
#endif

using quor_test::AllocationFault;
using quor_test::AllocationTally;
using quor_test::WithAllocations;

namespace {

using quor_test::kInvalidInput;
using quor_test::kOk;

struct Api {
    decltype(&QuorCompressor_Create) Create;
    decltype(&QuorCompressor_Delete) Delete;
    decltype(&QuorCompressor_CompressUInt32) Compress;
    decltype(&QuorCompressor_DecompressUInt32) Decompress;
    decltype(&QuorCompressor_GetLastError) GetLastError;
};

const Api& api()
{
#if defined(QUOR_MODULE_PATH)
    static const quor_test::Module module(QUOR_MODULE_PATH);
    static const Api functions{module.Create, module.Delete, module.CompressUInt32, module.DecompressUInt32,
                               module.GetLastError};
#else
    static const Api functions{QuorCompressor_Create, QuorCompressor_Delete, QuorCompressor_CompressUInt32,
                               QuorCompressor_DecompressUInt32, QuorCompressor_GetLastError};
#endif
    return functions;
}

// Mostly small steps, now and then a jump that needs the widest code.
std::vector<std::uint32_t> Walk(std::size_t count, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> values(count);
    std::uint32_t v = seed;
    for (auto& x : values) x = v += rng() % 64 == 0 ? rng() : rng() % 2001 - 1000;
    return values;
}

const std::uint32_t* DataOf(const std::vector<std::uint32_t>& values)
{
    static const std::uint32_t none = 0;
    return values.empty() ? &none : values.data();
}

struct Handle {
    void* h = api().Create();
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { api().Delete(h); }
};

std::vector<std::uint8_t> Compress(void* h, const std::vector<std::uint32_t>& values)
{
    std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
    EXPECT_EQ(api().Compress(h, DataOf(values), static_cast<std::uint32_t>(values.size()), &block, &length), 1);
    return std::vector<std::uint8_t>(block, block + length);
}

std::vector<std::uint32_t> Decompress(void* h, const std::uint8_t* block, std::size_t length)
{
    std::uint32_t* values = nullptr;
    std::uint32_t count = 0;
    EXPECT_EQ(api().Decompress(h, block, static_cast<std::uint32_t>(length), &values, &count), 1);
    return std::vector<std::uint32_t>(values, values + count);
}

std::vector<std::uint32_t> Decompress(void* h, const std::vector<std::uint8_t>& block)
{
    return Decompress(h, block.data(), block.size());
}

// What a host holds from earlier calls on a handle: its last block and its
// last values, with copies of what they held.
struct Earlier {
    const std::uint8_t* block = nullptr;
    std::vector<std::uint8_t> blockBytes;
    const std::uint32_t* values = nullptr;
    std::vector<std::uint32_t> valueCopy;

    void Keep(const std::uint8_t* b, std::uint32_t length) { block = b, blockBytes.assign(b, b + length); }
    void Keep(const std::uint32_t* v, std::uint32_t count) { values = v, valueCopy.assign(v, v + count); }
    void ExpectBlockIntact() const
    {
        if (block) {
            EXPECT_EQ(std::vector<std::uint8_t>(block, block + blockBytes.size()), blockBytes);
        }
    }
    void ExpectValuesIntact() const
    {
        if (values) {
            EXPECT_EQ(std::vector<std::uint32_t>(values, values + valueCopy.size()), valueCopy);
        }
    }
};

// Destinations preset to marks that no call may overwrite when it returns 0.
struct CompressDestinations {
    std::uint8_t mark = 0xA5;
    std::uint8_t* block = &mark;
    std::uint32_t length = 0xA5A5A5A5;
    void ExpectUntouched() const
    {
        EXPECT_EQ(block, &mark);
        EXPECT_EQ(length, 0xA5A5A5A5u);
    }
};

struct DecompressDestinations {
    std::uint32_t mark = 0xA5A5A5A5;
    std::uint32_t* values = &mark;
    std::uint32_t count = 0xA5A5A5A5;
    void ExpectUntouched() const
    {
        EXPECT_EQ(values, &mark);
        EXPECT_EQ(count, 0xA5A5A5A5u);
    }
};

class AllocationFailure : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(api().Create, nullptr); }

    // Calls run(fault, n) for n = 1, 2, ... until a run meets no failed
    // allocation, for both kinds of fault. Returns how many runs met one.
    template <typename Run>
    std::size_t ForEachFailure(Run run)
    {
        std::size_t failing = 0;
        for (const AllocationFault fault : {AllocationFault::Only, AllocationFault::FromThenOn}) {
            for (std::size_t n = 1;; ++n) {
                SCOPED_TRACE(std::string(fault == AllocationFault::Only ? "only" : "from then on") +
                             " allocation " + std::to_string(n));
                const AllocationTally tally = run(fault, n);
                if (HasFatalFailure() || tally.failed == 0) break;
                ++failing;
                if (n == 200) {
                    ADD_FAILURE() << "still failing after " << n << " allocations in one call";
                    break;
                }
            }
        }
        return failing;
    }

    // The handle compresses and decompresses as a fresh one does.
    static void ExpectWorks(void* h, const std::vector<std::uint32_t>& values, const std::vector<std::uint8_t>& block)
    {
        EXPECT_EQ(Compress(h, values), block);
        EXPECT_EQ(Decompress(h, block), values);
        EXPECT_STREQ(api().GetLastError(h), kOk);
    }

    // Arrays of growing length, so that every step needs larger buffers,
    // and the blocks a fresh handle makes of them.
    void MakeSteps()
    {
        Handle fresh;
        for (std::size_t count : {0, 1, 1000, 65536, 1000000}) {
            steps.push_back(Walk(count, static_cast<std::uint32_t>(count)));
            blocks.push_back(Compress(fresh.h, steps.back()));
        }
    }
    std::vector<std::vector<std::uint32_t>> steps;
    std::vector<std::vector<std::uint8_t>> blocks;

    const std::vector<std::uint32_t> small = Walk(100, 7);
    const std::vector<std::uint8_t> smallBlock = [this] {
        Handle fresh;
        return Compress(fresh.h, small);
    }();
};

TEST_F(AllocationFailure, CreateAndDelete)
{
    const std::size_t failing = ForEachFailure([&](AllocationFault fault, std::size_t n) {
        AllocationTally tally;
        void* h = WithAllocations(fault, n, tally, [] { return api().Create(); });
        if (tally.failed > 0) {
            EXPECT_EQ(h, nullptr);
        }
        if (h) {
            ExpectWorks(h, small, smallBlock);
            api().Delete(h);
        }
        return tally;
    });
    // Without a failure met, this test and every other would pass unseen.
    EXPECT_GT(failing, 0u) << "the hook saw none of the library's allocations";

    // Deleting cannot report a failure, so it must not allocate.
    void* h = api().Create();
    ASSERT_NE(h, nullptr);
    ExpectWorks(h, small, smallBlock);
    AllocationTally tally;
    WithAllocations(AllocationFault::FromThenOn, 1, tally, [h] { api().Delete(h); return 0; });
    EXPECT_EQ(tally.made, 0u);
}

TEST_F(AllocationFailure, CompressGrowingArrays)
{
    MakeSteps();
    for (std::size_t step = 0; step < steps.size(); ++step) {
        SCOPED_TRACE(std::to_string(steps[step].size()) + " values");
        const auto& values = steps[step];
        const std::size_t failing = ForEachFailure([&](AllocationFault fault, std::size_t n) {
            // A handle that holds the values of a decompression and the block
            // of the step before.
            Handle handle;
            Earlier earlier;
            std::uint32_t* v = nullptr;
            std::uint32_t count = 0;
            api().Decompress(handle.h, smallBlock.data(), static_cast<std::uint32_t>(smallBlock.size()), &v, &count);
            earlier.Keep(v, count);
            for (std::size_t s = 0; s < step; ++s) {
                CompressDestinations d;
                api().Compress(handle.h, DataOf(steps[s]), static_cast<std::uint32_t>(steps[s].size()), &d.block,
                               &d.length);
                earlier.Keep(d.block, d.length);
            }

            CompressDestinations out;
            AllocationTally tally;
            const std::uint8_t ok = WithAllocations(fault, n, tally, [&] {
                return api().Compress(handle.h, DataOf(values), static_cast<std::uint32_t>(values.size()),
                                      &out.block, &out.length);
            });
            if (ok) {
                EXPECT_EQ(std::vector<std::uint8_t>(out.block, out.block + out.length), blocks[step]);
            } else {
                EXPECT_GT(tally.failed, 0u);
                out.ExpectUntouched();
                earlier.ExpectBlockIntact();
                EXPECT_STREQ(api().GetLastError(handle.h), kOk);
            }
            earlier.ExpectValuesIntact();
            ExpectWorks(handle.h, values, blocks[step]);
            return tally;
        });
        if (!values.empty()) {
            EXPECT_GT(failing, 0u);
        }
    }
}

TEST_F(AllocationFailure, DecompressGrowingBlocks)
{
    MakeSteps();
    for (std::size_t step = 0; step < steps.size(); ++step) {
        SCOPED_TRACE(std::to_string(steps[step].size()) + " values");
        const std::vector<std::uint8_t>& block = blocks[step];
        const std::size_t failing = ForEachFailure([&](AllocationFault fault, std::size_t n) {
            // A handle that holds a block of its own and the values of the
            // step before.
            Handle handle;
            Earlier earlier;
            CompressDestinations own;
            api().Compress(handle.h, small.data(), static_cast<std::uint32_t>(small.size()), &own.block,
                           &own.length);
            earlier.Keep(own.block, own.length);
            for (std::size_t s = 0; s < step; ++s) EXPECT_EQ(Decompress(handle.h, blocks[s]), steps[s]);

            DecompressDestinations out;
            AllocationTally tally;
            const std::uint8_t ok = WithAllocations(fault, n, tally, [&] {
                return api().Decompress(handle.h, block.data(), static_cast<std::uint32_t>(block.size()),
                                        &out.values, &out.count);
            });
            if (ok) {
                EXPECT_EQ(std::vector<std::uint32_t>(out.values, out.values + out.count), steps[step]);
            } else {
                EXPECT_GT(tally.failed, 0u);
                out.ExpectUntouched();
            }
            earlier.ExpectBlockIntact();
            EXPECT_EQ(Decompress(handle.h, block), steps[step]);
            EXPECT_EQ(Decompress(handle.h, earlier.blockBytes), small);
            return tally;
        });
        EXPECT_GT(failing, 0u);
    }
}

// A block that lies in the handle's own buffers: its last block, handed
// straight back, and its last values, when a host undoes two rounds of
// compression.
TEST_F(AllocationFailure, DecompressFromTheHandlesOwnBuffers)
{
    const std::vector<std::uint32_t> values = Walk(3000, 3);
    Handle fresh;
    const std::vector<std::uint8_t> block = Compress(fresh.h, values);
    std::vector<std::uint32_t> words((block.size() + 3) / 4);
    std::memcpy(words.data(), block.data(), block.size());
    const std::vector<std::uint8_t> twice = Compress(fresh.h, words);

    for (const bool fromValues : {false, true}) {
        SCOPED_TRACE(fromValues ? "block in the last values" : "the last block");
        const std::size_t failing = ForEachFailure([&](AllocationFault fault, std::size_t n) {
            Handle handle;
            const std::uint8_t* source = nullptr;
            if (fromValues) {
                DecompressDestinations d;
                api().Decompress(handle.h, twice.data(), static_cast<std::uint32_t>(twice.size()), &d.values,
                                 &d.count);
                source = reinterpret_cast<const std::uint8_t*>(d.values);
            } else {
                CompressDestinations d;
                api().Compress(handle.h, values.data(), static_cast<std::uint32_t>(values.size()), &d.block,
                               &d.length);
                source = d.block;
            }
            EXPECT_EQ(std::vector<std::uint8_t>(source, source + block.size()), block);

            DecompressDestinations out;
            AllocationTally tally;
            const std::uint8_t ok = WithAllocations(fault, n, tally, [&] {
                return api().Decompress(handle.h, source, static_cast<std::uint32_t>(block.size()), &out.values,
                                        &out.count);
            });
            if (ok) {
                EXPECT_EQ(std::vector<std::uint32_t>(out.values, out.values + out.count), values);
            } else {
                EXPECT_GT(tally.failed, 0u);
                out.ExpectUntouched();
            }
            if (!fromValues) {
                EXPECT_EQ(std::vector<std::uint8_t>(source, source + block.size()), block);
            }
            ExpectWorks(handle.h, values, block);
            return tally;
        });
        EXPECT_GT(failing, 0u);
    }
}

// A host compressing its last block again: the input lies in the handle's
// block buffer, and a failed call leaves it as it was.
TEST_F(AllocationFailure, CompressTheLastBlockAgain)
{
    // Random values take the widest code, so the block has more whole words
    // than values and compressing it needs larger buffers.
    std::mt19937 rng(5);
    std::vector<std::uint32_t> values(3000);
    for (auto& v : values) v = static_cast<std::uint32_t>(rng());
    Handle fresh;
    const std::vector<std::uint8_t> block = Compress(fresh.h, values);
    std::vector<std::uint32_t> words(block.size() / 4);
    std::memcpy(words.data(), block.data(), 4 * words.size());
    const std::vector<std::uint8_t> twice = Compress(fresh.h, words);

    const std::size_t failing = ForEachFailure([&](AllocationFault fault, std::size_t n) {
        Handle handle;
        CompressDestinations last;
        api().Compress(handle.h, values.data(), static_cast<std::uint32_t>(values.size()), &last.block, &last.length);
        Earlier earlier;
        earlier.Keep(last.block, last.length);

        CompressDestinations out;
        AllocationTally tally;
        const std::uint8_t ok = WithAllocations(fault, n, tally, [&] {
            return api().Compress(handle.h, reinterpret_cast<const std::uint32_t*>(last.block),
                                  static_cast<std::uint32_t>(words.size()), &out.block, &out.length);
        });
        if (ok) {
            EXPECT_EQ(std::vector<std::uint8_t>(out.block, out.block + out.length), twice);
        } else {
            EXPECT_GT(tally.failed, 0u);
            out.ExpectUntouched();
            earlier.ExpectBlockIntact();
        }
        ExpectWorks(handle.h, values, block);
        return tally;
    });
    EXPECT_GT(failing, 0u);
}

TEST_F(AllocationFailure, MalformedBlocksAreRefused)
{
    const std::vector<std::uint32_t> values = Walk(1000, 11);
    Handle fresh;
    const std::vector<std::uint8_t> good = Compress(fresh.h, values);
    auto withCount = [&](std::uint32_t count) {
        std::vector<std::uint8_t> b = good;
        for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<std::uint8_t>(count >> (8 * i));
        return b;
    };
    std::vector<std::uint8_t> noEndCode = good;
    // Behind the header and the table, nothing but codes of zero.
    const std::size_t codesStart = 8 + 4 + 22;
    std::memset(noEndCode.data() + codesStart, 0xFF, noEndCode.size() - codesStart);
    const struct {
        const char* name;
        std::vector<std::uint8_t> block;
    } cases[] = {
        {"shorter than its header", std::vector<std::uint8_t>(good.begin(), good.begin() + 7)},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"without an end code", noEndCode},
        {"one value more in the header", withCount(1001)},
        {"one value less in the header", withCount(999)},
        {"more values than bits", withCount(0xFFFFFFF0u)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForEachFailure([&](AllocationFault fault, std::size_t n) {
            Handle handle;
            Earlier earlier;
            CompressDestinations own;
            api().Compress(handle.h, small.data(), static_cast<std::uint32_t>(small.size()), &own.block,
                           &own.length);
            earlier.Keep(own.block, own.length);

            DecompressDestinations out;
            AllocationTally tally;
            EXPECT_EQ(WithAllocations(fault, n, tally, [&] {
                          return api().Decompress(handle.h, c.block.data(), static_cast<std::uint32_t>(c.block.size()),
                                                  &out.values, &out.count);
                      }),
                      0);
            out.ExpectUntouched();
            earlier.ExpectBlockIntact();
            EXPECT_EQ(Decompress(handle.h, good), values);
            return tally;
        });
    }
}

// Refused arguments and the last error text: whatever fails, the text tells
// how the last compression went.
TEST_F(AllocationFailure, RefusalsAndLastError)
{
    const std::uint32_t values[] = {5, 3};
    std::uint8_t* anyBlock = nullptr;
    std::uint32_t anyLength = 0;
    struct Refusal {
        const std::uint32_t* values;
        std::uint32_t count;
        bool nullBlock, nullLength;
    };
    const Refusal refusals[] = {
        {nullptr, 2, false, false},
        {values, 2, true, false},
        {values, 2, false, true},
        {values, QUOR_COMPRESSOR_MAX_COUNT + 1, false, false},
    };
    for (const Refusal& r : refusals) {
        ForEachFailure([&](AllocationFault fault, std::size_t n) {
            Handle handle;
            EXPECT_EQ(api().Compress(handle.h, values, 2, &anyBlock, &anyLength), 1);
            CompressDestinations out;
            AllocationTally tally;
            EXPECT_EQ(WithAllocations(fault, n, tally, [&] {
                          return api().Compress(handle.h, r.values, r.count, r.nullBlock ? nullptr : &out.block,
                                                r.nullLength ? nullptr : &out.length);
                      }),
                      0);
            out.ExpectUntouched();
            const char* text = WithAllocations(fault, n, tally, [&] { return api().GetLastError(handle.h); });
            EXPECT_STREQ(text, kInvalidInput);

            // Refused decompressions leave the text as it was.
            DecompressDestinations d;
            const std::uint8_t header[8] = {0x77, 0xEE, 0, 0, 0, 0, 0, 0};
            using Results = std::array<std::uint8_t, 4>;
            const Results results = WithAllocations(fault, n, tally, [&] {
                return Results{
                    api().Decompress(handle.h, nullptr, 39, &d.values, &d.count),
                    api().Decompress(handle.h, header, 8, nullptr, &d.count),
                    api().Decompress(handle.h, header, 8, &d.values, nullptr),
                    api().Decompress(handle.h, header, 7, &d.values, &d.count)};
            });
            EXPECT_EQ(results, Results{});
            d.ExpectUntouched();
            EXPECT_STREQ(api().GetLastError(handle.h), kInvalidInput);

            ExpectWorks(handle.h, small, smallBlock);
            text = WithAllocations(fault, n, tally, [&] { return api().GetLastError(handle.h); });
            EXPECT_STREQ(text, kOk);
            return tally;
        });
    }
}

}  // namespace
