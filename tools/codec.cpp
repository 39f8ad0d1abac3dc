/*
 * Owns one compressor handle for the life of the object and turns the library's failure returns
 * into the tool's own. A failed compression throws with the library's message, while a failed
 * decompression only returns false and leaves the caller to find the reason.
 */
#include "codec.h"

#include "file_io.h"
#include "quor_compressor.h"

namespace quor_tool {

Codec::Codec() : handle_(QuorCompressor_Create())
{
    if (handle_ == nullptr) throw ToolError("cannot create a compressor handle: out of memory");
}

Codec::~Codec() { QuorCompressor_Delete(handle_); }

Codec::Block Codec::Compress(const std::vector<std::uint32_t>& values, const std::string& name)
{
    static const std::uint32_t none = 0;
    std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
    // The size is tested first because the cast below could cut a larger one to 32 bits. An empty
    // vector may have a null data(), so a dummy's address goes with length 0.
    if (values.size() > QUOR_COMPRESSOR_MAX_COUNT ||
        !QuorCompressor_CompressUInt32(handle_, values.empty() ? &none : values.data(),
                                       static_cast<std::uint32_t>(values.size()), &block, &length))
        throw ToolError(name + ": cannot compress: " + QuorCompressor_GetLastError(handle_));
    return Block{block, length};
}

bool Codec::Decompress(const std::vector<std::uint8_t>& block, const std::uint32_t** values, std::uint32_t* count)
{
    static const std::uint8_t none = 0;
    std::uint32_t* restored = nullptr;
    if (block.size() > UINT32_MAX ||
        !QuorCompressor_DecompressUInt32(handle_, block.empty() ? &none : block.data(),
                                         static_cast<std::uint32_t>(block.size()), &restored, count))
        return false;
    *values = restored;
    return true;
}

std::string Codec::Identity() { return QuorCompressor_GetGUID(); }

std::string Codec::Description() { return QuorCompressor_Description(); }

}  // namespace quor_tool
