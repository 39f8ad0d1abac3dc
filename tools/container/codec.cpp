/*
 * Wraps one library handle whose buffers hold the results, so a caller must use or copy a result
 * before calling again on the same object. A failed compression becomes a ToolError, while a
 * refused block is a plain false, which leaves the caller to find the cause.
 */
#include "codec.h"

#include <cstring>

#include "file_io.h"
#include "quor_compressor.h"

namespace quor_tool {

Codec::Codec() : handle_(QuorCompressor_Create())
{
    if (handle_ == nullptr) throw ToolError("cannot create a compressor handle: out of memory");
}

Codec::~Codec() { QuorCompressor_Delete(handle_); }

Codec::Block Codec::Compress(const std::uint32_t* values, std::size_t count, const std::string& name)
{
    // Stands in for the values when there are none, since the data pointer of an empty vector may
    // be null.
    static const std::uint32_t none = 0;
    // Must come before the cast to 32 bits, which would cut off a larger count.
    if (count > QUOR_COMPRESSOR_MAX_COUNT)
        throw ToolError(name + ": cannot compress: more than " + std::to_string(QUOR_COMPRESSOR_MAX_COUNT) +
                        " values in one block");
    std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
    if (!QuorCompressor_CompressUInt32(handle_, count == 0 ? &none : values, static_cast<std::uint32_t>(count),
                                       &block, &length)) {
        // The library refuses only bad arguments (ruled out above) and says
        // nothing of memory, which is the one cause left.
        const char* why = QuorCompressor_GetLastError(handle_);
        throw ToolError(name + ": cannot compress: " +
                        (std::strstr(why, "invalid input") != nullptr ? std::string(why) : "out of memory"));
    }
    return Block{block, length};
}

bool Codec::Decompress(const std::uint8_t* block, std::size_t length, const std::uint32_t** values,
                       std::uint32_t* count)
{
    static const std::uint8_t none = 0;
    std::uint32_t* restored = nullptr;
    // After the cast a length of 2^32 + 8 would pass as 8, so it is refused first.
    if (length > UINT32_MAX ||
        !QuorCompressor_DecompressUInt32(handle_, length == 0 ? &none : block, static_cast<std::uint32_t>(length),
                                         &restored, count))
        return false;
    *values = restored;
    return true;
}

std::string Codec::Identity() { return QuorCompressor_GetGUID(); }

std::string Codec::Description() { return QuorCompressor_Description(); }

}  // namespace quor_tool
