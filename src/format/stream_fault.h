// The ways a coded stream can be malformed, as a decoder reports them: cut
// short, a table header length past the stream, a prefix no class claims,
// more values than the output holds.
//
// In format/, with the block's other facts. The bit reader's MalformedStream
// (codec/bit_reader.h) carries one, and the decoding kernels report one in
// their arguments (kernels/coding_kernel.h), so that the kernels and the
// bit-at-a-time reference fail alike.
#pragma once

namespace QUOR {
namespace COMPRESS {

// Why decoding a stream stopped before its end code.
enum class StreamFault {
    Truncated,        // the stream ends before its end code
    HeaderPastEnd,    // the table header length points past the stream
    UnknownPrefix,    // a prefix length that names no class
    TooManyValues,    // more values than the output has room for
};

}  // namespace COMPRESS
}  // namespace QUOR
