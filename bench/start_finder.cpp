// A trial, kept as a measurement: can code starts be found data-parallel
// faster than one after another? Decoding codes of varied lengths walks the
// stream from each code's start to the next (the prefix gives the class, the
// class the payload's width), a chain of dependent steps. The data-parallel
// way tried here finds every start of a 64-bit window at once: for each of
// its 64 bit positions, where a code starting there would end (a funnel
// shift, a leading-zero count and a table per position, eight positions a
// register); then pointer doubling over those 64 "next start" bytes (six
// byte permutes) gives the positions two, four, ... 64 codes on, from which
// the starts reachable from the window's first one come out in six more
// permutes, and the first start past the window in one look-up, so that
// windows do not wait for one another's permutes.
//
// Both ways only find the starts (no values are written): the serial walk
// here is the floor of every mixed-length decoding kernel. Run on the
// sweep's shapes of varied lengths, AVX-512 with VBMI where the processor
// has it; prints ns a code for each and their ratio. See docs/INTERNALS.md
// for what it showed.

// GCC 12 warns, wrongly, that the intrinsics' undefined source vectors are
// or may be used uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "code_table.h"
#include "block_format.h"
#include "interface/compressor.h"
#include "shapes.h"
#include "timing.h"

namespace {

using namespace QUOR::COMPRESS;

// A length no code has: a prefix the table does not know, or the end code.
constexpr std::uint8_t kNoCode = 127;

// The whole length of a code by its prefix length (1 to 15; 0 and 15 up: none).
std::vector<std::uint8_t> LengthByPrefix(const DetermineCodeAndBase& table)
{
    std::vector<std::uint8_t> lengths(16, kNoCode);
    for (std::uint32_t k = 0; k < table.GetClassCount(); ++k) {
        const std::uint32_t code = table.GetCodes()[k];
        if (code < 15) lengths[code] = static_cast<std::uint8_t>(CodeBits(code, table.GetBitWidths()[k]));
    }
    return lengths;
}

std::uint64_t BigEndian64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// The serial walk, as the decoding kernels walk: a 64-bit window loaded at
// the next code's byte, codes taken from it while their prefixes show (a
// prefix has at most 15 bits, the end code 16), each length from a table by
// the prefix: the chain of dependent steps is the window's shift, the
// leading-zero count and the table's load. Starts of the codes from bit 0 up
// to `bits` (the stream readable 16 bytes beyond); returns how many.
std::size_t SerialStarts(const std::uint8_t* s, std::uint64_t bits, const std::uint8_t* lengthByPrefix,
                         std::uint32_t* starts)
{
    std::size_t n = 0;
    std::uint64_t p = 0;
    while (p < bits) {
        std::uint64_t window = BigEndian64(s + p / 8) << (p % 8);
        const std::uint32_t shown = 64 - static_cast<std::uint32_t>(p % 8);
        std::uint32_t taken = 0;
        while (taken + 16 <= shown) {
            const std::uint32_t prefix = static_cast<std::uint32_t>(__builtin_clzll(window | 1)) + 1;
            const std::uint8_t length = lengthByPrefix[prefix < 15 ? prefix : 15];
            if (length == kNoCode) return n;
            starts[n++] = static_cast<std::uint32_t>(p + taken);
            taken += length;
            window = length < 64 ? window << length : 0;
        }
        p += taken;
    }
    return n;
}

#define QUOR_TRIAL_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512cd,avx512vbmi,avx512vbmi2")))

// The data-parallel finder, a 64-bit window at a time, over the same bits.
QUOR_TRIAL_TARGET std::size_t ParallelStarts(const std::uint8_t* s, std::uint64_t bits,
                                             const std::uint8_t* lengthByPrefix, std::uint32_t* starts)
{
    std::uint64_t table[16];
    for (int i = 0; i < 16; ++i) table[i] = lengthByPrefix[i];
    const __m512i lengthLow = _mm512_loadu_si512(table);
    const __m512i lengthHigh = _mm512_loadu_si512(table + 8);
    const __m512i lane = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
    const __m512i one = _mm512_set1_epi64(1);
    const __m512i fifteen = _mm512_set1_epi64(15);
    const __m512i sixtyFour = _mm512_set1_epi8(64);
    // Lanes j of the byte vectors whose index has bit k set.
    __mmask64 bit[6];
    for (int k = 0; k < 6; ++k) {
        bit[k] = 0;
        for (int j = 0; j < 64; ++j)
            if ((j >> k) & 1) bit[k] |= __mmask64(1) << j;
    }
    std::size_t n = 0;
    std::uint32_t entry = 0;  // the first start in the window, from its first bit
    alignas(64) std::uint8_t exitOf[64];
    alignas(64) std::uint8_t found[64];
    for (std::uint64_t base = 0; base + 64 <= bits; base += 64) {
        const std::uint8_t* const w = s + base / 8;
        // Where a code starting at each of the 64 positions would end.
        __m128i next[8];
        for (int r = 0; r < 8; ++r) {
            const __m512i high = _mm512_set1_epi64(static_cast<long long>(BigEndian64(w + r)));
            const __m512i low = _mm512_set1_epi64(static_cast<long long>(BigEndian64(w + r + 8)));
            const __m512i peek = _mm512_shldv_epi64(high, low, lane);
            const __m512i prefix = _mm512_min_epu64(_mm512_add_epi64(_mm512_lzcnt_epi64(peek), one), fifteen);
            const __m512i length = _mm512_permutex2var_epi64(lengthLow, prefix, lengthHigh);
            next[r] = _mm512_cvtusepi64_epi8(_mm512_add_epi64(length, _mm512_add_epi64(lane, _mm512_set1_epi64(8 * r))));
        }
        __m512i jump = _mm512_inserti64x4(
            _mm512_castsi256_si512(_mm256_setr_m128i(_mm_unpacklo_epi64(next[0], next[1]), _mm_unpacklo_epi64(next[2], next[3]))),
            _mm256_setr_m128i(_mm_unpacklo_epi64(next[4], next[5]), _mm_unpacklo_epi64(next[6], next[7])), 1);
        // Pointer doubling: jumps[k] goes 2^k codes on (positions past the
        // window stay as they are).
        __m512i jumps[7];
        jumps[0] = jump;
        for (int k = 1; k < 7; ++k) {
            const __mmask64 inside = _mm512_cmplt_epu8_mask(jump, sixtyFour);
            jump = _mm512_mask_permutexvar_epi8(jump, inside, jump, jump);
            jumps[k] = jump;
        }
        _mm512_store_si512(exitOf, jumps[6]);
        // Lane j: the start j codes after the entry.
        __m512i at = _mm512_set1_epi8(static_cast<char>(entry));
        for (int k = 0; k < 6; ++k)
            at = _mm512_mask_permutexvar_epi8(at, bit[k] & _mm512_cmplt_epu8_mask(at, sixtyFour), at, jumps[k]);
        const std::uint32_t count =
            static_cast<std::uint32_t>(__builtin_popcountll(_mm512_cmplt_epu8_mask(at, sixtyFour)));
        _mm512_store_si512(found, at);
        const __m512i offset = _mm512_set1_epi32(static_cast<int>(base));
        for (std::uint32_t j = 0; j < count; j += 16)
            _mm512_storeu_si512(starts + n + j, _mm512_add_epi32(
                _mm512_cvtepu8_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(found + j))), offset));
        n += count;
        const std::uint32_t exit = exitOf[entry];
        if (exit >= kNoCode) break;
        entry = exit - 64;
    }
    return n;
}

template <typename F>
double NsACode(F find, std::size_t codes)
{
    std::vector<double> seconds;
    for (int round = 0; round < 15; ++round) {
        const double start = quor_bench::ThreadSeconds();
        find();
        seconds.push_back(quor_bench::ThreadSeconds() - start);
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2] * 1e9 / static_cast<double>(codes);
}

}  // namespace

int main()
{
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx512vbmi") || !__builtin_cpu_supports("avx512vbmi2") ||
        !__builtin_cpu_supports("avx512cd")) {
        std::printf("this processor lacks AVX-512 VBMI, VBMI2 or CD: nothing to compare\n");
        return 0;
    }
    const DetermineCodeAndBase table = MakeDefaultCodeTable();
    const std::vector<std::uint8_t> lengthByPrefix = LengthByPrefix(table);
    const std::size_t values = 1000000;
    QUOR::CVLICompressor handle;
    std::printf("shape\tbits a code\tdecoding ns a code\tserial starts ns a code\tparallel starts ns a code\t"
                "parallel / serial\tparallel / decoding\n");
    for (const quor_bench::Shape& shape : quor_bench::MakeShapes(values)) {
        if (shape.family != "walk" && shape.family != "mix" && shape.family != "ids" && shape.name != "class3")
            continue;
        std::uint8_t* block = nullptr;
        std::uint32_t length = 0;
        if (!handle.Compress(shape.values.data(), static_cast<std::uint32_t>(values), &block, &length)) return 1;
        // The codes from after the table header (its length in 32 bits,
        // then the header) on, with room to read past them.
        const std::size_t from = BlockHeaderBytes + 4 + (BigEndian64(block + BlockHeaderBytes) >> 32);
        std::vector<std::uint8_t> stream(block + from, block + length);
        const std::uint64_t bits = (stream.size() - 24) * 8;
        stream.resize(stream.size() + 64, 0);
        std::vector<std::uint32_t> serial(values + 64), parallel(values + 128);
        const std::size_t n = SerialStarts(stream.data(), bits, lengthByPrefix.data(), serial.data());
        const std::size_t m = ParallelStarts(stream.data(), bits, lengthByPrefix.data(), parallel.data());
        // The parallel finder stops at its last whole window.
        const std::size_t same = std::min(n, m);
        if (same + 64 < n || !std::equal(serial.begin(), serial.begin() + same, parallel.begin())) {
            std::printf("%s: the two ways disagree\n", shape.name.c_str());
            return 1;
        }
        // The whole decoding (the kernels the library chooses, values written)
        // of the same block, for scale.
        const std::vector<std::uint8_t> kept(block, block + length);
        const double d = NsACode(
            [&] {
                std::uint32_t* out = nullptr;
                std::uint32_t count = 0;
                if (!handle.Decompress(kept.data(), static_cast<std::uint32_t>(kept.size()), &out, &count)) std::abort();
            },
            values);
        const double a = NsACode([&] { SerialStarts(stream.data(), bits, lengthByPrefix.data(), serial.data()); }, n);
        const double b = NsACode([&] { ParallelStarts(stream.data(), bits, lengthByPrefix.data(), parallel.data()); }, m);
        std::printf("%s\t%.1f\t%.3f\t%.3f\t%.3f\t%.2f\t%.2f\n", shape.name.c_str(), static_cast<double>(bits) / n, d, a,
                    b, b / a, b / d);
    }
    return 0;
}
