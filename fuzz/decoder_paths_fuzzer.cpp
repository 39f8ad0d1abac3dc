// The coding kernels of the library against the bit-at-a-time references.
// The first byte picks a side and a kernel: even bytes decode the rest of
// the input as a coded stream with a decoding kernel and with the
// reference, which must return the same values, or fail with the same fault
// at the same bit offset; odd bytes turn the rest into values and encode
// them with an encoding kernel and with the reference, which must write the
// same bytes. The kernel is the first byte / 2, modulo one more than the
// kernels this machine supports: 0 is the choice for this CPU, the others
// force one kernel each.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/bit_reader.h"
#include "format/code_table.h"
#include "kernels/registry.h"
#include "codec/variable_coder.h"
#include "codec/variable_decoder.h"
#include "fuzz_support.h"

using namespace QUOR::COMPRESS;

namespace {

std::vector<DecodeKernel> DecodeKernelsHere()
{
    std::vector<DecodeKernel> kernels = {nullptr};
    const CpuFeatures cpu = DetectCpuFeatures();
    for (const DecodeKernelInfo& k : AllDecodeKernels())
        if (Supports(cpu, k.set)) kernels.push_back(k.run);
    return kernels;
}

std::vector<EncodeKernel> EncodeKernelsHere()
{
    std::vector<EncodeKernel> kernels = {nullptr};
    const CpuFeatures cpu = DetectCpuFeatures();
    for (const EncodeKernelInfo& k : AllEncodeKernels())
        if (Supports(cpu, k.set)) kernels.push_back(k.run);
    return kernels;
}

struct Outcome {
    bool failed = false;
    StreamFault fault = StreamFault::Truncated;
    std::uint64_t bitOffset = 0;
    std::uint32_t decoded = 0;
};

// Decodes into a buffer of exactly capacity slots, so that a write at or past
// capacity is caught by AddressSanitizer.
template <typename DecodeFunction>
Outcome DecodeStream(const std::uint8_t* stream, std::uint32_t size, std::uint32_t capacity,
                     std::vector<std::uint32_t>& values, DecodeFunction decode, DecodeKernel kernel)
{
    static VariableDecoder decoder(MakeDefaultCodeTable());
    std::unique_ptr<std::uint32_t[]> output(new std::uint32_t[capacity]);
    Outcome outcome;
    decoder.ForceKernel(kernel);
    try {
        decoder.Begin(stream, size);
        outcome.decoded = (decoder.*decode)(output.get(), capacity);
        FUZZ_REQUIRE(outcome.decoded <= capacity);
        values.assign(output.get(), output.get() + outcome.decoded);
    } catch (const MalformedStream& e) {
        outcome.failed = true;
        outcome.fault = e.fault();
        outcome.bitOffset = e.bitOffset();
        FUZZ_REQUIRE(e.bitOffset() <= std::uint64_t(size) * 8);
    }
    return outcome;
}

void CompareDecoders(quor_fuzz::InputReader& in, std::uint32_t pick)
{
    static const std::vector<DecodeKernel> kernels = DecodeKernelsHere();
    const DecodeKernel kernel = kernels[pick % kernels.size()];
    // Capacity: mostly ample, sometimes tight enough to run out.
    const std::uint8_t room = in.Byte();
    const std::uint32_t size = static_cast<std::uint32_t>(in.Remaining());
    const std::uint32_t capacity = (room & 0x80) ? size * 8 + 1 : room;
    // The stream in a heap block of exactly its size.
    std::unique_ptr<std::uint8_t[]> stream(new std::uint8_t[size]);
    if (size > 0) std::memcpy(stream.get(), in.Position(), size);

    std::vector<std::uint32_t> fast, reference;
    const Outcome a = DecodeStream(stream.get(), size, capacity, fast, &VariableDecoder::Decode, kernel);
    const Outcome b = DecodeStream(stream.get(), size, capacity, reference, &VariableDecoder::DecodeBitwise, nullptr);
    FUZZ_REQUIRE(a.failed == b.failed);
    if (a.failed) {
        FUZZ_REQUIRE(a.fault == b.fault);
        FUZZ_REQUIRE(a.bitOffset == b.bitOffset);
    } else {
        FUZZ_REQUIRE(a.decoded == b.decoded);
        FUZZ_REQUIRE(fast == reference);
    }
}

void CompareEncoders(quor_fuzz::InputReader& in, std::uint32_t pick)
{
    static const std::vector<EncodeKernel> kernels = EncodeKernelsHere();
    static VariableCoder fastCoder(MakeDefaultCodeTable());
    static VariableCoder referenceCoder(MakeDefaultCodeTable());
    std::vector<std::uint32_t> values(in.Remaining());
    std::size_t count = 0;
    quor_fuzz::ValuesFromBytes(in, values.data(), values.size(), count);

    // The room compression gives the encoder: 8 bytes a value, at least 4088.
    const std::uint32_t size = std::max<std::uint32_t>(4088, static_cast<std::uint32_t>(count) * 8);
    std::vector<std::uint8_t> fast(size, 0), reference(size, 0);
    fastCoder.ForceKernel(kernels[pick % kernels.size()]);
    fastCoder.Begin(fast.data(), size);
    referenceCoder.Begin(reference.data(), size);
    const std::int32_t fastLength = fastCoder.Encode(values.data(), static_cast<std::uint32_t>(count));
    const std::int32_t referenceLength =
        referenceCoder.EncodeBitwise(values.data(), static_cast<std::uint32_t>(count));
    FUZZ_REQUIRE(fastLength == referenceLength);
    FUZZ_REQUIRE(fast == reference);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20)) return 0;
    quor_fuzz::InputReader in(data, size);
    const std::uint8_t first = in.Byte();
    if (first % 2 == 0)
        CompareDecoders(in, first / 2u);
    else
        CompareEncoders(in, first / 2u);
    return 0;
}
