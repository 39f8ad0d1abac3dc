/*
 * Turns text into 32-bit values and back. Feed gathers characters in token_ up to a separator,
 * when EndToken converts them, so a number cut between two pieces is carried over in the reader.
 * Finish must follow the last piece, as no separator need end the text. The other way,
 * little-endian words are written out as decimal lines.
 */
#include "value_text.h"

#include <stdexcept>

namespace quor_tool {

namespace {

// Longer tokens cannot be in range; stopping there keeps memory bounded.
constexpr std::size_t kLongestToken = 24;

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == ',';
}

constexpr char kByteOrderMark[3] = {'\xEF', '\xBB', '\xBF'};

// Bytes outside printable ASCII show as '?', which keeps the message on one line; the dots mark a
// token given up at kLongestToken.
std::string Shown(const std::string& token)
{
    std::string shown;
    for (char c : token) shown += (c >= 32 && c < 127) ? c : '?';
    return "'" + shown + (token.size() >= kLongestToken ? "...'" : "'");
}

}  // namespace

void DecimalReader::Feed(const char* text, std::size_t size, std::vector<std::uint32_t>& values)
{
    std::size_t i = 0;
    // A byte-order mark may open the text; its bytes may arrive in pieces.
    while (seen_ < 3 && i < size) {
        if (text[i] != kByteOrderMark[seen_]) {
            // The matched bytes were remembered only as a count in seen_. They join the token now,
            // and text[i] is left for the loop below.
            token_.append(kByteOrderMark, seen_);  // not a mark after all: bytes of a token
            seen_ = 3;
            break;
        }
        ++seen_;
        ++i;
    }
    for (; i < size; ++i) {
        const char c = text[i];
        if (IsSeparator(c)) {
            EndToken(values);
            // Counted after EndToken, so that an error names the line the token stands on.
            if (c == '\n') ++line_;
            continue;
        }
        token_ += c;
        if (token_.size() >= kLongestToken)
            throw std::invalid_argument("line " + std::to_string(line_) + ": " + Shown(token_) +
                                        " is not a number from 0 to 4294967295");
    }
}

void DecimalReader::Finish(std::vector<std::uint32_t>& values)
{
    if (seen_ < 3) token_.append(kByteOrderMark, seen_);
    EndToken(values);
}

void DecimalReader::EndToken(std::vector<std::uint32_t>& values)
{
    // Separators in a row, as in "1, 2", make no value.
    if (token_.empty()) return;
    std::uint64_t value = 0;
    bool ok = true;
    for (char c : token_) {
        if (c < '0' || c > '9') {
            ok = false;
            break;
        }
        value = value * 10 + std::uint64_t(c - '0');
        // Tested after each digit, so value never wraps in 64 bits: 4294967296 passes as far as
        // 429496729 and is refused at the last 6.
        if (value > UINT32_MAX) {
            ok = false;
            break;
        }
    }
    if (!ok)
        throw std::invalid_argument("line " + std::to_string(line_) + ": " + Shown(token_) +
                                    " is not a number from 0 to 4294967295");
    values.push_back(static_cast<std::uint32_t>(value));
    token_.clear();
}

namespace {

void AppendDecimal(std::uint32_t v, std::string& text)
{
    // At most ten digits, stored from the last one: 305 goes in as 5, 0, 3 and is copied out
    // backwards.
    char digits[11];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) text += digits[--n];
    text += '\n';
}

}  // namespace

void AppendDecimalWords(const std::uint8_t* words, std::size_t count, std::string& text)
{
    text.reserve(text.size() + 11 * count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = words + 4 * i;
        AppendDecimal(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                          std::uint32_t(p[3]) << 24,
                      text);
    }
}

}  // namespace quor_tool
