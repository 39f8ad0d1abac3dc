// The seven functions a host resolves by name. Nothing thrown inside the
// library crosses this boundary.
#include <new>

#include "compressor.h"
#include "format/block_format.h"
#include "quor_compressor.h"

// The limit the public header promises hosts is the one the handle holds.
static_assert(QUOR::COMPRESS::MaxBlockValues == QUOR_COMPRESSOR_MAX_COUNT,
              "MaxBlockValues (format/block_format.h) and QUOR_COMPRESSOR_MAX_COUNT (quor_compressor.h) differ");

namespace {
QUOR::CVLICompressor* FromHandle(void* handle) { return static_cast<QUOR::CVLICompressor*>(handle); }
}  // namespace

extern "C" {

QUOR_API const char* QUOR_CALL QuorCompressor_GetGUID(void) { return QUOR::CompressorGuid; }

QUOR_API const char* QUOR_CALL QuorCompressor_Description(void) { return QUOR::CompressorDescription; }

QUOR_API void* QUOR_CALL QuorCompressor_Create(void)
{
    // A failure while building the members (no memory for a code table)
    // yields a null handle as well.
    try {
        return new (std::nothrow) QUOR::CVLICompressor();
    } catch (...) {
        return nullptr;
    }
}

QUOR_API void QUOR_CALL QuorCompressor_Delete(void* handle) { delete FromHandle(handle); }

QUOR_API uint8_t QUOR_CALL QuorCompressor_CompressUInt32(void* handle, const uint32_t* values, uint32_t count,
                                                         uint8_t** block, uint32_t* blockLength)
{
    if (handle == nullptr) return 0;
    return FromHandle(handle)->Compress(values, count, block, blockLength) ? 1 : 0;
}

QUOR_API uint8_t QUOR_CALL QuorCompressor_DecompressUInt32(void* handle, const uint8_t* block, uint32_t blockLength,
                                                           uint32_t** values, uint32_t* count)
{
    if (handle == nullptr) return 0;
    return FromHandle(handle)->Decompress(block, blockLength, values, count) ? 1 : 0;
}

QUOR_API const char* QUOR_CALL QuorCompressor_GetLastError(void* handle)
{
    if (handle == nullptr) return QUOR::TextInvalidHandle;
    return FromHandle(handle)->LastError();
}

}  // extern "C"
