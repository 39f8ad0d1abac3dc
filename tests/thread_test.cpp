// Several threads, each with its own handle, drive the loaded module at once:
// every round trip must come back exact and every error text must be the
// thread's own. Run under ThreadSanitizer, this shows that distinct handles
// share no mutable state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "module_loader.h"
#include "sample_arrays.h"
#include "support/library_texts.h"

#ifndef QUOR_MODULE_PATH
#error "QUOR_MODULE_PATH must name the built module"
#endif

namespace {

using quor_test::kInvalidInput;
using quor_test::kOk;

// One thread's work: round trips of every sample array (a different seed per
// thread), each followed by a refused compression on odd rounds, checking the
// error text after each. Returns a description of the first mismatch.
std::string Work(const quor_test::Module& m, unsigned thread, int rounds)
{
    void* handle = m.Create();
    if (handle == nullptr) return "no handle";
    const auto samples = quor_test::SampleArrays(1000 + thread);
    std::string failure;
    for (int round = 0; round < rounds && failure.empty(); ++round) {
        for (const auto& sample : samples) {
            const std::uint32_t none = 0;
            std::uint8_t* block = nullptr;
            std::uint32_t length = 0;
            const auto count = static_cast<std::uint32_t>(sample.values.size());
            if (m.CompressUInt32(handle, count ? sample.values.data() : &none, count, &block, &length) != 1) {
                failure = "compression failed: " + sample.name;
                break;
            }
            std::uint32_t* values = nullptr;
            std::uint32_t restored = 0;
            if (m.DecompressUInt32(handle, block, length, &values, &restored) != 1 || restored != count ||
                std::memcmp(values, sample.values.data(), count * sizeof(std::uint32_t)) != 0) {
                failure = "round trip differs: " + sample.name;
                break;
            }
            const bool refuse = (round + thread) % 2 == 1;
            if (refuse) m.CompressUInt32(handle, nullptr, 1, &block, &length);
            if (std::strcmp(m.GetLastError(handle), refuse ? kInvalidInput : kOk) != 0) {
                failure = "error text of another handle: " + sample.name;
                break;
            }
        }
    }
    m.Delete(handle);
    return failure;
}

}  // namespace

TEST(Threads, HandlesOnDifferentThreadsAreIndependent)
{
    const quor_test::Module m(QUOR_MODULE_PATH);
    constexpr unsigned kThreads = 4;
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t)
        threads.emplace_back([&m, &failures, t] { failures[t] = Work(m, t, 10); });
    for (auto& thread : threads) thread.join();
    for (unsigned t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
}
