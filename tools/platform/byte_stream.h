// Where the tool's readers take bytes from and its writers put them: a file
// or a standard stream (file_io.h), or memory (memory_source.h), so that the
// same reading code runs on a file, on a pipe and on a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace quor_tool {

// A failure of one file; the text names the file and the cause.
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The name messages give the input: its path, or "(stdin)".
    virtual const std::string& Name() const = 0;
    // The size in bytes when known ahead (a regular file), else -1.
    virtual std::int64_t Size() const = 0;
    // Bytes read (or skipped) so far.
    virtual std::uint64_t Position() const = 0;
    // Reads size bytes, fewer only at the end of the input. Throws ToolError.
    virtual std::size_t ReadFull(void* buffer, std::size_t size) = 0;
    // Passes over size bytes; returns how many there were.
    virtual std::uint64_t Skip(std::uint64_t size) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Throws ToolError when the bytes cannot be written.
    virtual void Write(const void* data, std::size_t size) = 0;
};

}  // namespace quor_tool
