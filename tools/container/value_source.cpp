/*
 * Cuts an input into runs of at most max values, by one of two paths fixed at construction. Words
 * are read straight into the caller's vector; text goes in chunks through a DecimalReader, whose
 * surplus numbers wait in pending_ for the next call. ended_ is set once the input has run out,
 * and after that it is not read again.
 */
#include "value_source.h"

#include <algorithm>
#include <stdexcept>

#include "value_words.h"

namespace quor_tool {

ValueSource::ValueSource(Input& input, bool text) : input_(input), text_(text) {}

bool ValueSource::Next(std::vector<std::uint32_t>& values, std::size_t max)
{
    return text_ ? NextText(values, max) : NextWords(values, max);
}

bool ValueSource::NextWords(std::vector<std::uint32_t>& values, std::size_t max)
{
    values.resize(max);
    const std::size_t n = ended_ ? 0 : input_.ReadFull(values.data(), 4 * max);
    bytes_ += n;
    // A short read means the end: with max 4 and 10 bytes left, n is 10, and the 2 bytes over make
    // no word.
    if (n < 4 * max) ended_ = true;
    if (n % 4 != 0)
        throw ToolError(input_.Name() + ": " + std::to_string(bytes_) +
                        " bytes are not whole 32-bit values (use --text for decimal numbers)");
    values.resize(n / 4);
    WordsToValuesInPlace(values.data(), values.size());
    return !values.empty();
}

bool ValueSource::NextText(std::vector<std::uint32_t>& values, std::size_t max)
{
    constexpr std::size_t kChunk = 1 << 16;
    values.clear();
    for (;;) {
        const std::size_t take = std::min(max - values.size(), pending_.size() - pendingStart_);
        values.insert(values.end(), pending_.begin() + std::ptrdiff_t(pendingStart_),
                      pending_.begin() + std::ptrdiff_t(pendingStart_ + take));
        pendingStart_ += take;
        if (values.size() == max || ended_) return !values.empty();
        // Reached only when all of pending_ has been copied out, so clearing it loses nothing.
        pending_.clear();
        pendingStart_ = 0;
        chunk_.resize(kChunk);
        const std::size_t n = input_.Read(chunk_.data(), chunk_.size());
        try {
            if (n == 0) {
                reader_.Finish(pending_);
                ended_ = true;
            } else {
                reader_.Feed(chunk_.data(), n, pending_);
            }
        } catch (const std::invalid_argument& e) {
            throw ToolError(input_.Name() + ": " + e.what());
        }
    }
}

}  // namespace quor_tool
