// The parts of file_io.h that are the same on every system, built on each
// system's Read and SeekForward (file_io_posix.cpp, file_io_windows.cpp).
#include "file_io.h"

#include <algorithm>
#include <vector>

namespace quor_tool {

std::size_t Input::ReadFull(void* buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const std::size_t n = Read(static_cast<char*>(buffer) + done, size - done);
        if (n == 0) break;
        done += n;
    }
    return done;
}

std::uint64_t Input::Skip(std::uint64_t size)
{
    // A regular file seeks past what it holds; anything else is read through.
    if (size_ >= 0) {
        const std::uint64_t left = std::uint64_t(size_) > position_ ? std::uint64_t(size_) - position_ : 0;
        const std::uint64_t n = std::min(size, left);
        if (SeekForward(n)) {
            position_ += n;
            return n;
        }
    }
    std::vector<char> scratch(std::min<std::uint64_t>(size, 1 << 16));
    std::uint64_t done = 0;
    while (done < size) {
        const std::size_t n = Read(scratch.data(), std::min<std::uint64_t>(scratch.size(), size - done));
        if (n == 0) break;
        done += n;
    }
    return done;
}

std::string TemporaryStem(const std::string& path, const char* separators)
{
    constexpr std::size_t kLongestName = 255;
    const std::string::size_type slash = path.find_last_of(separators);
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + (base.size() + 8 <= kLongestName ? "." + base : ".quor");
}

}  // namespace quor_tool
