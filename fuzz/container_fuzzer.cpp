// Arbitrary bytes as a quor file, through the tool's own reading code on
// memory: -t at one and two threads, from a file and from a pipe (size known
// ahead or not), -d, -l and inspect. Whatever the bytes, only the tool's own
// error (ToolError) escapes, nothing is read or written out of bounds, and the
// commands agree: -t names the same first damage at every number of threads
// and from a pipe as from a file, -d refuses exactly what -t refuses with the
// same message and writes four bytes a value, inspect refuses what -t refuses,
// and -l refuses nothing that -t accepts. The corpus was seeded with files the
// tool writes (words and text, coded and stored blocks, joined frames, bare
// blocks, damaged copies).
#include <cstdint>
#include <exception>
#include <string>

#include "byte_stream.h"
#include "fuzz_support.h"
#include "memory_source.h"
#include "stream_decoder.h"
#include "stream_inspection.h"
#include "stream_listing.h"

namespace {

using quor_tool::ByteSink;
using quor_tool::MemorySource;
using quor_tool::ToolError;

struct Outcome {
    bool accepted = true;
    std::string message;  // ToolError's text when refused
};

template <class Command>
Outcome Run(const Command& command)
{
    Outcome outcome;
    try {
        command();
    } catch (const ToolError& e) {
        outcome.accepted = false;
        outcome.message = e.what();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "an exception other than the tool's own: %s\n", e.what());
        std::abort();
    }
    return outcome;
}

class CountingSink : public ByteSink {
public:
    void Write(const void*, std::size_t size) override { written += size; }
    std::uint64_t written = 0;
};

Outcome Test(const std::uint8_t* data, std::size_t size, unsigned threads, bool knownSize)
{
    return Run([&] {
        MemorySource input("f.quor", data, size, knownSize);
        quor_tool::StreamDecoder decoder(input);
        decoder.Run(threads, false, false, nullptr, nullptr);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16)) return 0;
    const Outcome test = Test(data, size, 1, true);
    const Outcome threads = Test(data, size, 2, true);
    const Outcome pipe = Test(data, size, 1, false);
    FUZZ_REQUIRE(threads.accepted == test.accepted && threads.message == test.message);
    FUZZ_REQUIRE(pipe.accepted == test.accepted && pipe.message == test.message);

    CountingSink words;
    std::uint64_t values = 0;
    const Outcome restore = Run([&] {
        MemorySource input("f.quor", data, size, true);
        quor_tool::StreamDecoder decoder(input);
        values = decoder.Run(2, false, false, &words, nullptr).values;
    });
    FUZZ_REQUIRE(restore.accepted == test.accepted && restore.message == test.message);
    FUZZ_REQUIRE(!restore.accepted || words.written == 4 * values);

    CountingSink report;
    const Outcome inspect = Run([&] {
        MemorySource input("f.quor", data, size, true);
        quor_tool::InspectStream(input, size < 4096 ? 2 : 1, report);
    });
    FUZZ_REQUIRE(inspect.accepted == test.accepted);

    const Outcome list = Run([&] {
        MemorySource input("f.quor", data, size, true);
        quor_tool::ListStream(input);
    });
    FUZZ_REQUIRE(!test.accepted || list.accepted);
    return 0;
}
