// The compressor library through its public C interface: one handle for the
// life of the object (one for each worker thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quor_tool {

class Codec {
public:
    Codec();  // throws ToolError when no handle can be made
    ~Codec();
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;

    struct Block {
        const std::uint8_t* bytes;
        std::uint32_t length;
    };
    // One block of the values, valid until the next call. Throws ToolError
    // "NAME: cannot compress: ..." (out of memory, or too many values).
    Block Compress(const std::uint32_t* values, std::size_t count, const std::string& name);
    // The values of a block, or false when the library refuses it (a
    // malformed block, or no memory). The values stay valid until the next
    // call.
    bool Decompress(const std::uint8_t* block, std::size_t length, const std::uint32_t** values,
                    std::uint32_t* count);

    static std::string Identity();     // the library's identity string
    static std::string Description();  // the library's description

private:
    void* handle_;
};

}  // namespace quor_tool
