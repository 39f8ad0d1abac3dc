// Random sequences of exported calls on three handle slots: create, delete,
// compress (accepted, refused, and of the handle's own block read as values),
// decompress (a handle's own block, another handle's block, garbage, null
// destinations, the handle's own values read as a block, which is how a host
// undoes two rounds of compression) and the last error text. A
// model of each handle tells what every call must return, and after every
// call each pointer the host still holds must be readable and unchanged:
// the block until the next compression on its handle, the values until the
// next decompression, the error text until the next last-error call.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "format/block_format.h"
#include "fuzz_support.h"
#include "quor_compressor.h"
#include "support/library_texts.h"

namespace {

using quor_test::kInvalidHandle;
using quor_test::kInvalidInput;
using quor_test::kOk;

struct Slot {
    void* handle = nullptr;
    bool invalidInput = false;

    const std::uint8_t* block = nullptr;  // the last block handed out, or null
    std::vector<std::uint8_t> blockBytes;
    std::vector<std::uint32_t> blockSource;

    const std::uint32_t* values = nullptr;  // the last values handed out, or null
    bool hasValues = false;
    std::vector<std::uint32_t> valuesCopy;

    const char* errorText = nullptr;  // the last error text handed out, or null
    std::string errorCopy;

    void Forget()
    {
        *this = Slot();
    }
};

class Session {
public:
    explicit Session(quor_fuzz::InputReader& in) : in_(in) {}
    ~Session()
    {
        for (Slot& slot : slots_) QuorCompressor_Delete(slot.handle);
    }

    void Step()
    {
        const std::uint8_t pick = in_.Byte();
        Slot& slot = slots_[(pick / 10) % 3];
        switch (pick % 10) {
        case 0: Create(slot); break;
        case 1: Delete(slot); break;
        case 2: Compress(slot); break;
        case 3: RefusedCompress(slot); break;
        case 4: DecompressBlockOf(slot, slots_[in_.Byte() % 3]); break;
        case 5: DecompressBytes(slot); break;
        case 6: NullDecompress(slot); break;
        case 7: LastError(slot); break;
        case 8: CompressOwnBlock(slot); break;
        case 9: DecompressOwnValues(slot); break;
        }
        CheckHeldPointers();
    }

private:
    void Create(Slot& slot)
    {
        QuorCompressor_Delete(slot.handle);
        slot.Forget();
        slot.handle = QuorCompressor_Create();
        FUZZ_REQUIRE(slot.handle != nullptr);
    }

    void Delete(Slot& slot)
    {
        QuorCompressor_Delete(slot.handle);
        slot.Forget();
    }

    void Compress(Slot& slot)
    {
        std::vector<std::uint32_t> values(in_.Byte() % 48);
        std::size_t count = 0;
        quor_fuzz::ValuesFromBytes(in_, values.data(), values.size(), count);
        values.resize(count);
        const std::uint32_t none = 0;
        std::uint8_t* block = nullptr;
        std::uint32_t length = 0;
        const std::uint8_t ok = QuorCompressor_CompressUInt32(slot.handle, count ? values.data() : &none,
                                                              static_cast<std::uint32_t>(count), &block, &length);
        if (slot.handle == nullptr) {
            FUZZ_REQUIRE(ok == 0 && block == nullptr && length == 0);
            return;
        }
        FUZZ_REQUIRE(ok == 1);
        FUZZ_REQUIRE(block != nullptr && length >= 39 && (length - 11) % 4 == 0);
        FUZZ_REQUIRE(QUOR::COMPRESS::ReadBlockCount(block) == count);
        slot.invalidInput = false;
        slot.block = block;
        slot.blockBytes.assign(block, block + length);
        slot.blockSource = values;
    }

    void RefusedCompress(Slot& slot)
    {
        const std::uint32_t values[2] = {1, 2};
        std::uint8_t* block = reinterpret_cast<std::uint8_t*>(std::uintptr_t(0x77));
        std::uint32_t length = 0x1234;
        std::uint8_t ok = 1;
        switch (in_.Byte() % 4) {
        case 0: ok = QuorCompressor_CompressUInt32(slot.handle, nullptr, 2, &block, &length); break;
        case 1: ok = QuorCompressor_CompressUInt32(slot.handle, values, 2, nullptr, &length); break;
        case 2: ok = QuorCompressor_CompressUInt32(slot.handle, values, 2, &block, nullptr); break;
        case 3:  // refused on the count alone, before any value is read
            ok = QuorCompressor_CompressUInt32(slot.handle, values, QUOR_COMPRESSOR_MAX_COUNT + 1 + in_.Byte(),
                                               &block, &length);
            break;
        }
        FUZZ_REQUIRE(ok == 0);
        FUZZ_REQUIRE(block == reinterpret_cast<std::uint8_t*>(std::uintptr_t(0x77)) && length == 0x1234);
        if (slot.handle == nullptr) return;
        slot.invalidInput = true;
        // A compression call, even a refused one, ends the last block's life.
        slot.block = nullptr;
    }

    // Decompresses the block that source's handle handed out, in place.
    void DecompressBlockOf(Slot& slot, const Slot& source)
    {
        if (source.block == nullptr) return;
        const std::vector<std::uint32_t> expected = source.blockSource;
        std::uint32_t* values = nullptr;
        std::uint32_t count = 0;
        const std::uint8_t ok = QuorCompressor_DecompressUInt32(
            slot.handle, source.block, static_cast<std::uint32_t>(source.blockBytes.size()), &values, &count);
        if (slot.handle == nullptr) {
            FUZZ_REQUIRE(ok == 0 && values == nullptr && count == 0);
            return;
        }
        FUZZ_REQUIRE(ok == 1);
        FUZZ_REQUIRE(count == expected.size());
        FUZZ_REQUIRE(count == 0 || std::memcmp(values, expected.data(), count * sizeof(std::uint32_t)) == 0);
        Received(slot, values, count);
    }

    // Decompresses bytes from the input, or a slot's block with one byte
    // changed, from a heap copy of exactly the block's length.
    void DecompressBytes(Slot& slot)
    {
        const std::uint8_t pick = in_.Byte();
        std::vector<std::uint8_t> bytes;
        const Slot& source = slots_[pick % 3];
        if ((pick & 0x80) && source.block != nullptr) {
            bytes = source.blockBytes;
            bytes[in_.Byte() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (in_.Byte() % 8));
        } else {
            const std::size_t length = std::min<std::size_t>(in_.Byte(), in_.Remaining());
            bytes.assign(in_.Position(), in_.Position() + length);
            in_.Skip(length);
        }
        std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[bytes.size()]);
        if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
        std::uint32_t* values = nullptr;
        std::uint32_t count = 0;
        const std::uint8_t ok = QuorCompressor_DecompressUInt32(
            slot.handle, block.get(), static_cast<std::uint32_t>(bytes.size()), &values, &count);
        if (slot.handle == nullptr) {
            FUZZ_REQUIRE(ok == 0);
            return;
        }
        if (ok) {
            FUZZ_REQUIRE(count == QUOR::COMPRESS::ReadBlockCount(block.get()));
            Received(slot, values, count);
        } else {
            FUZZ_REQUIRE(values == nullptr && count == 0);
            slot.values = nullptr;
            slot.hasValues = false;
        }
    }

    void NullDecompress(Slot& slot)
    {
        const std::uint8_t bytes[16] = {0x77, 0xEE};
        std::uint32_t* values = nullptr;
        std::uint32_t count = 0;
        std::uint8_t ok = 1;
        switch (in_.Byte() % 3) {
        case 0: ok = QuorCompressor_DecompressUInt32(slot.handle, nullptr, 16, &values, &count); break;
        case 1: ok = QuorCompressor_DecompressUInt32(slot.handle, bytes, 16, nullptr, &count); break;
        case 2: ok = QuorCompressor_DecompressUInt32(slot.handle, bytes, 16, &values, nullptr); break;
        }
        FUZZ_REQUIRE(ok == 0 && values == nullptr && count == 0);
        // A decompression call ends the last values' life; the error text
        // still tells how the last compression went.
        slot.values = nullptr;
        slot.hasValues = false;
    }

    // Compresses the handle's last block read as 32-bit values, then restores
    // them on the same handle. Blocks grow by about a third a round, so the
    // rounds stop at 16 KiB to keep the memory a sequence needs bounded.
    void CompressOwnBlock(Slot& slot)
    {
        if (slot.block == nullptr || slot.blockBytes.size() < 4 || slot.blockBytes.size() > 16384) return;
        std::vector<std::uint32_t> expected(slot.blockBytes.size() / 4);
        std::memcpy(expected.data(), slot.blockBytes.data(), expected.size() * sizeof(std::uint32_t));
        std::uint8_t* block = nullptr;
        std::uint32_t length = 0;
        FUZZ_REQUIRE(QuorCompressor_CompressUInt32(slot.handle, reinterpret_cast<const std::uint32_t*>(slot.block),
                                                   static_cast<std::uint32_t>(expected.size()), &block, &length) == 1);
        slot.block = block;
        slot.blockBytes.assign(block, block + length);
        slot.blockSource = expected;
        DecompressBlockOf(slot, slot);
    }

    // Decompresses the handle's last values read as a block: the outcome is
    // that of the same bytes decompressed on a fresh handle.
    void DecompressOwnValues(Slot& slot)
    {
        if (!slot.hasValues || slot.valuesCopy.empty()) return;
        const std::uint32_t length = static_cast<std::uint32_t>(slot.valuesCopy.size() * 4) - in_.Byte() % 4;
        void* fresh = QuorCompressor_Create();
        FUZZ_REQUIRE(fresh != nullptr);
        std::uint32_t* expectedValues = nullptr;
        std::uint32_t expectedCount = 0;
        const std::uint8_t expectedOk = QuorCompressor_DecompressUInt32(
            fresh, reinterpret_cast<const std::uint8_t*>(slot.valuesCopy.data()), length, &expectedValues,
            &expectedCount);
        std::uint32_t* values = nullptr;
        std::uint32_t count = 0;
        const std::uint8_t ok = QuorCompressor_DecompressUInt32(
            slot.handle, reinterpret_cast<const std::uint8_t*>(slot.values), length, &values, &count);
        FUZZ_REQUIRE(ok == expectedOk);
        if (ok) {
            FUZZ_REQUIRE(count == expectedCount);
            FUZZ_REQUIRE(count == 0 || std::memcmp(values, expectedValues, count * sizeof(std::uint32_t)) == 0);
            Received(slot, values, count);
        } else {
            slot.values = nullptr;
            slot.hasValues = false;
        }
        QuorCompressor_Delete(fresh);
    }

    void LastError(Slot& slot)
    {
        const char* text = QuorCompressor_GetLastError(slot.handle);
        FUZZ_REQUIRE(text != nullptr);
        if (slot.handle == nullptr) {
            FUZZ_REQUIRE(std::strcmp(text, kInvalidHandle) == 0);
            return;
        }
        FUZZ_REQUIRE(std::strcmp(text, slot.invalidInput ? kInvalidInput : kOk) == 0);
        slot.errorText = text;
        slot.errorCopy = text;
    }

    void Received(Slot& slot, const std::uint32_t* values, std::uint32_t count)
    {
        slot.values = values;
        slot.hasValues = true;
        slot.valuesCopy.assign(values, values + count);
    }

    void CheckHeldPointers() const
    {
        for (const Slot& slot : slots_) {
            if (slot.block != nullptr)
                FUZZ_REQUIRE(std::memcmp(slot.block, slot.blockBytes.data(), slot.blockBytes.size()) == 0);
            if (slot.hasValues && !slot.valuesCopy.empty())
                FUZZ_REQUIRE(std::memcmp(slot.values, slot.valuesCopy.data(),
                                         slot.valuesCopy.size() * sizeof(std::uint32_t)) == 0);
            if (slot.errorText != nullptr) FUZZ_REQUIRE(slot.errorCopy == slot.errorText);
        }
    }

    quor_fuzz::InputReader& in_;
    Slot slots_[3];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096) return 0;
    quor_fuzz::InputReader in(data, size);
    Session session(in);
    while (in.Remaining() > 0) session.Step();
    return 0;
}
