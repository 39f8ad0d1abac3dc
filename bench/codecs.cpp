/*
 * Wraps each compared codec in a class that keeps its compressed form between calls, so that
 * Decompress works on whatever the last Compress left behind and must be given the same n.
 * Failures the wrappers detect are thrown as runtime_error. Output buffers are reused from call to
 * call, so a returned pointer is good only until the codec is used again. MakeCodecs builds the
 * full list for the cold and warm runs, and KernelsInUse names the coding kernels picked for this
 * processor.
 */
#include "codecs.h"

#include <lz4.h>
#include <streamvbyte.h>
#include <streamvbytedelta.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include "format/block_format.h"
#include "kernels/registry.h"
#include "interface/compressor.h"

namespace quor_bench {

namespace {

// Drives the library through one long-lived handle. block_ and length_ merely point at the result
// of the last compression, so nothing is copied or freed here, and Decompress needs an earlier
// Compress.
class Quor : public Codec {
public:
    std::string Name() const override { return "quor"; }
    std::size_t Compress(const std::uint32_t* values, std::size_t n) override
    {
        // The block stays in the handle until its next compression, and
        // decompression leaves it alone: no copy is needed.
        if (!handle_.Compress(values, static_cast<std::uint32_t>(n), &block_, &length_))
            throw std::runtime_error("quor: compression failed");
        return length_;
    }
    const std::uint32_t* Decompress(std::size_t n) override
    {
        std::uint32_t* values = nullptr;
        std::uint32_t count = 0;
        // A count other than n is treated like a failed call, since the caller will read exactly n
        // values from the returned pointer.
        if (!handle_.Decompress(block_, length_, &values, &count) ||
            count != n)
            throw std::runtime_error("quor: decompression failed");
        return values;
    }

private:
    QUOR::CVLICompressor handle_;
    std::uint8_t* block_ = nullptr;
    std::uint32_t length_ = 0;
};

// The same blocks, made and read by the plain bit-at-a-time paths with every
// buffer zero-filled first: the literal implementation the fast paths are
// measured against.
class QuorLiteral : public Codec {
public:
    std::string Name() const override { return "quor-literal"; }
    std::size_t Compress(const std::uint32_t* values, std::size_t n) override
    {
        using namespace QUOR::COMPRESS;
        const auto count = static_cast<std::uint32_t>(n);
        // Clearing first makes resize write zeros over the whole buffer; resize alone would keep
        // the old bytes. That fill is part of the timed work. The size is 8 bytes a value plus 8,
        // with a floor of 4096 that applies up to n = 511.
        block_.clear();
        block_.resize(std::max<std::size_t>(4096, 8 * n + 8), 0);
        // The header takes the first 8 bytes, which is why the encoder starts at offset 8 and is
        // given 8 bytes less room.
        WriteBlockHeader(block_.data(), count);
        differences_.resize(n);
        // Keeps the first value and replaces each later one by its difference from the one before,
        // modulo 2^32: 5, 7, 4 becomes 5, 2, 4294967293.
        std::adjacent_difference(values, values + n, differences_.begin());
        handle_.encoder.Begin(block_.data() + 8, static_cast<std::uint32_t>(block_.size() - 8));
        const std::int32_t length = handle_.encoder.EncodeBitwise(differences_.data(), count);
        // Cuts the buffer down to header plus coded bytes, because Decompress takes the coded
        // length from block_.size().
        block_.resize(8 + static_cast<std::size_t>(length));
        return block_.size();
    }
    const std::uint32_t* Decompress(std::size_t n) override
    {
        values_.clear();
        // Zero-filled through the same clear and resize. The decoder is offered 1024 places more
        // than n, so it is the returned count, not the capacity, that must equal n.
        values_.resize(n + 1024, 0);
        handle_.decoder.Begin(block_.data() + 8, static_cast<std::uint32_t>(block_.size() - 8));
        const std::uint32_t count =
            handle_.decoder.DecodeBitwise(values_.data(), static_cast<std::uint32_t>(values_.size()));
        if (count != n) throw std::runtime_error("quor-literal: decompression failed");
        values_.resize(n);
        // Running sums in place undo the differences, wrapping the same way: 5, 2, 4294967293
        // becomes 5, 7, 4 again.
        std::partial_sum(values_.begin(), values_.end(), values_.begin());
        return values_.data();
    }

private:
    QUOR::CVLICompressor handle_;
    std::vector<std::uint8_t> block_;
    std::vector<std::uint32_t> differences_;
    std::vector<std::uint32_t> values_;
};

// The baseline that does no coding: each direction is one copy of 4 * n bytes, and the reported
// size equals the input.
class Memcpy : public Codec {
public:
    std::string Name() const override { return "memcpy"; }
    std::size_t Compress(const std::uint32_t* values, std::size_t n) override
    {
        // Once a call with the same n has been made, this resize changes nothing, so repeated
        // calls time the copy alone. The round trip check in main makes that first call.
        copy_.resize(n);
        std::memcpy(copy_.data(), values, 4 * n);
        return 4 * n;
    }
    const std::uint32_t* Decompress(std::size_t n) override
    {
        out_.resize(n);
        std::memcpy(out_.data(), copy_.data(), 4 * n);
        return out_.data();
    }

private:
    std::vector<std::uint32_t> copy_, out_;
};

// Owns one compression and one decompression context for its whole life, so that a timed call does
// not pay for creating them.
class Zstd : public Codec {
public:
    explicit Zstd(int level) : level_(level), cctx_(ZSTD_createCCtx()), dctx_(ZSTD_createDCtx()) {}
    // Reached through unique_ptr<Codec> because the base destructor is virtual; without that the
    // two contexts would leak.
    ~Zstd() override
    {
        ZSTD_freeCCtx(cctx_);
        ZSTD_freeDCtx(dctx_);
    }
    // Level 1 yields "zstd-1", the name the summary tables look up.
    std::string Name() const override { return "zstd-" + std::to_string(level_); }
    std::size_t Compress(const std::uint32_t* values, std::size_t n) override
    {
        // ZSTD_compressBound is the worst-case size, so the output cannot run out of room. The
        // buffer stays that large, and packedSize_ records how much of it is real data.
        packed_.resize(ZSTD_compressBound(4 * n));
        const std::size_t size = ZSTD_compressCCtx(cctx_, packed_.data(), packed_.size(), values, 4 * n, level_);
        if (ZSTD_isError(size)) throw std::runtime_error("zstd: compression failed");
        packedSize_ = size;
        return size;
    }
    const std::uint32_t* Decompress(std::size_t n) override
    {
        out_.resize(n);
        const std::size_t size = ZSTD_decompressDCtx(dctx_, out_.data(), 4 * n, packed_.data(), packedSize_);
        // One comparison covers both a short result and an error, since zstd reports errors as
        // very large size_t values.
        if (size != 4 * n) throw std::runtime_error("zstd: decompression failed");
        return out_.data();
    }

private:
    int level_;
    ZSTD_CCtx* cctx_;
    ZSTD_DCtx* dctx_;
    std::vector<std::uint8_t> packed_;
    std::size_t packedSize_ = 0;
    std::vector<std::uint32_t> out_;
};

// LZ4 counts bytes in int, hence the casts: 4 * n has to fit in an int.
class Lz4 : public Codec {
public:
    std::string Name() const override { return "lz4"; }
    std::size_t Compress(const std::uint32_t* values, std::size_t n) override
    {
        packed_.resize(LZ4_compressBound(static_cast<int>(4 * n)));
        const int size = LZ4_compress_default(reinterpret_cast<const char*>(values), packed_.data(),
                                              static_cast<int>(4 * n), static_cast<int>(packed_.size()));
        // LZ4_compress_default returns 0 when it fails.
        if (size <= 0) throw std::runtime_error("lz4: compression failed");
        packedSize_ = size;
        return static_cast<std::size_t>(size);
    }
    const std::uint32_t* Decompress(std::size_t n) override
    {
        out_.resize(n);
        const int size = LZ4_decompress_safe(packed_.data(), reinterpret_cast<char*>(out_.data()), packedSize_,
                                             static_cast<int>(4 * n));
        // A negative result signals malformed input, so comparing with the full size catches
        // errors and short output alike.
        if (size != static_cast<int>(4 * n)) throw std::runtime_error("lz4: decompression failed");
        return out_.data();
    }

private:
    std::vector<char> packed_;
    int packedSize_ = 0;
    std::vector<std::uint32_t> out_;
};

// Codes the differences between neighbouring values with the Stream VByte library's own delta
// functions.
class StreamVByteDelta : public Codec {
public:
    std::string Name() const override { return "svb-delta"; }
    std::size_t Compress(const std::uint32_t* values, std::size_t n) override
    {
        packed_.resize(streamvbyte_max_compressedbytes(static_cast<std::uint32_t>(n)));
        // The last argument is the value assumed before the first one. Decompress must pass the
        // same 0, or every restored value would be shifted.
        return streamvbyte_delta_encode(values, static_cast<std::uint32_t>(n), packed_.data(), 0);
    }
    const std::uint32_t* Decompress(std::size_t n) override
    {
        out_.resize(n);
        // The decoder is told how many values to produce, not how many bytes are packed, so n must
        // be that of the last Compress.
        streamvbyte_delta_decode(packed_.data(), out_.data(), static_cast<std::uint32_t>(n), 0);
        return out_.data();
    }

private:
    std::vector<std::uint8_t> packed_;
    std::vector<std::uint32_t> out_;
};

}  // namespace

// The order here is the order of the table rows and the starting point of the rotation in RunCold.
// Each Name() must be unique, because results are keyed by it.
std::vector<std::unique_ptr<Codec>> MakeCodecs()
{
    std::vector<std::unique_ptr<Codec>> codecs;
    codecs.push_back(std::make_unique<Quor>());
    codecs.push_back(std::make_unique<QuorLiteral>());
    codecs.push_back(std::make_unique<Memcpy>());
    codecs.push_back(std::make_unique<Zstd>(1));
    codecs.push_back(std::make_unique<Zstd>(3));
    codecs.push_back(std::make_unique<Lz4>());
    codecs.push_back(std::make_unique<StreamVByteDelta>());
    return codecs;
}

// Finds the names by comparing function pointers in the kernel tables with those chosen for this
// processor. The encoder stays "?" if nothing matches, and matching decoders are joined with
// commas.
std::string KernelsInUse()
{
    using namespace QUOR::COMPRESS;
    const KernelChoice& choice = KernelsForThisCpu();
    std::string encode = "?", decode;
    for (const EncodeKernelInfo& k : AllEncodeKernels())
        if (k.run == choice.encode) encode = k.name;
    // The role test comes first, so DecodeKernelFor is not called for Careful entries and they are
    // left out of the report.
    for (const DecodeKernelInfo& k : AllDecodeKernels())
        if (k.role != DecodeRole::Careful && k.run == DecodeKernelFor(choice, k.role))
            decode += (decode.empty() ? "" : ", ") + std::string(k.name);
    return "encode " + encode + ", decode " + decode;
}

}  // namespace quor_bench
