// Bytes in memory as an input: what the container fuzz target reads, in place
// of a file.
#pragma once

#include <algorithm>
#include <cstring>

#include "byte_stream.h"

namespace quor_tool {

class MemorySource : public ByteSource {
public:
    // data stays the caller's, and must outlive the source. With knownSize false
    // it reads as a pipe does, whose size is not known ahead.
    MemorySource(const std::string& name, const std::uint8_t* data, std::size_t size, bool knownSize)
        : name_(name), data_(data), size_(size), knownSize_(knownSize)
    {
    }

    const std::string& Name() const override { return name_; }
    std::int64_t Size() const override { return knownSize_ ? std::int64_t(size_) : -1; }
    std::uint64_t Position() const override { return position_; }
    std::size_t ReadFull(void* buffer, std::size_t size) override
    {
        const std::size_t n = std::min(size, size_ - position_);
        if (n > 0) std::memcpy(buffer, data_ + position_, n);
        position_ += n;
        return n;
    }
    std::uint64_t Skip(std::uint64_t size) override
    {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - position_));
        position_ += n;
        return n;
    }

private:
    std::string name_;
    const std::uint8_t* data_;
    std::size_t size_;
    bool knownSize_;
    std::size_t position_ = 0;
};

}  // namespace quor_tool
