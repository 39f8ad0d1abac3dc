/*
 * Builds the arrays to compress, each exactly n values of 32 bits. Synthetic signals draw from one
 * seeded generator, while speech, text and images are read from files and repeated until n is
 * reached. The loaders return an empty vector when they find nothing usable, and MakeDataSets then
 * leaves that set out. The order of the generated sets matters, because each continues the random
 * sequence where the one before stopped.
 */
#include "data_sets.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace quor_bench {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A file that cannot be opened and an empty one both give an empty vector, and the callers treat
// them the same.
std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each byte is widened before the shift, because p[3] << 24 as a plain int could reach the sign
// bit. Bytes 1, 2, 3, 4 give 0x04030201.
std::uint32_t Little32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// A slowly varying level (two sines) with a little measurement noise, as a
// 20-bit converter reports it.
std::vector<std::uint32_t> Sensor(std::size_t n, std::mt19937& rng)
{
    std::normal_distribution<double> noise(0.0, 3.0);
    std::vector<std::uint32_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i);
        // The centre is 2^19, half of the 20-bit range, and the sines move it by at most 32000.
        // Values thus stay near 492288 to 556288, far from zero and from 2^20, so the unsigned
        // cast is harmless.
        const double level = 524288.0 + 30000.0 * std::sin(2 * kPi * t / 20000.0) +
                             2000.0 * std::sin(2 * kPi * t / 1300.0) + noise(rng);
        v[i] = static_cast<std::uint32_t>(std::lround(level));
    }
    return v;
}

// Running total of the steps; the first value is start plus one step, not start itself. Steps are
// unsigned, so -4 arrives as 4294967292 and the addition wraps to the right result.
template <typename Step>
std::vector<std::uint32_t> Walk(std::size_t n, std::uint32_t start, Step step)
{
    std::vector<std::uint32_t> v(n);
    std::uint32_t x = start;
    for (std::size_t i = 0; i < n; ++i) v[i] = x += step();
    return v;
}

// Samples of a mono 16-bit PCM WAV file, as unsigned 16-bit values (the
// signed sample plus 32768), repeated until there are n.
std::vector<std::uint32_t> Speech(std::size_t n, const std::string& path)
{
    const std::vector<std::uint8_t> file = ReadFile(path);
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return {};
    // Chunks begin after the 12-byte RIFF header. Those before "data" are stepped over unread, the
    // format chunk included, so the file must already be mono 16-bit PCM.
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::uint32_t size = Little32(file.data() + at + 4);
        if (std::memcmp(file.data() + at, "data", 4) == 0) {
            // A writer that streams to a pipe cannot know the size: take what is there.
            const std::size_t bytes = std::min<std::size_t>(size, file.size() - at - 8);
            const std::size_t samples = bytes / 2;
            // Without this, the index below would take a remainder by zero.
            if (samples == 0) return {};
            std::vector<std::uint32_t> v(n);
            const std::uint8_t* p = file.data() + at + 8;
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t k = i % samples;
                // Bytes FF FF join to 65535, become -1 as a signed sample and end up as 32767.
                const auto s = static_cast<std::int16_t>(p[2 * k] | p[2 * k + 1] << 8);
                v[i] = static_cast<std::uint32_t>(s + 32768);
            }
            return v;
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return {};
}

// Byte offsets at which the lines of a text start, the text repeated (its
// offsets running on) until there are n.
std::vector<std::uint32_t> LineOffsets(std::size_t n, const std::string& path)
{
    const std::vector<std::uint8_t> text = ReadFile(path);
    std::vector<std::uint32_t> lengths;
    std::uint32_t length = 0;
    // A length includes its newline, and text after the last newline is dropped. "ab\n\nc" gives
    // lengths 3 and 1, hence offsets 0, 3, 4, 7, 8 and so on.
    for (std::uint8_t c : text) {
        ++length;
        if (c == '\n') lengths.push_back(length), length = 0;
    }
    if (lengths.empty()) return {};
    std::vector<std::uint32_t> v(n);
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = offset;
        offset += lengths[i % lengths.size()];
    }
    return v;
}

// Pixel rows of the PNG images listed (one path a line) in listPath, the
// images one after another and repeated until there are n. Each pixel is
// its four RGBA bytes read as a little-endian 32-bit value, or with gray
// its 8-bit luminance.
std::vector<std::uint32_t> PixelRows(std::size_t n, const std::string& listPath, bool gray = false)
{
    // A missing list reads as one with no lines, and images that cannot be decoded are skipped, so
    // the result is empty only if no image yields pixels.
    std::ifstream list(listPath);
    std::vector<std::uint32_t> pixels;
    for (std::string path; std::getline(list, path);) {
        if (path.empty()) continue;
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) continue;
        // Set between the two read calls: libpng converts to this format, and PNG_IMAGE_SIZE
        // depends on it, so the buffer must be sized afterwards.
        image.format = gray ? PNG_FORMAT_GRAY : PNG_FORMAT_RGBA;
        std::vector<std::uint8_t> pixelBytes(PNG_IMAGE_SIZE(image));
        // A row stride of 0 means rows packed without padding, which is what the buffer size
        // assumes.
        if (!png_image_finish_read(&image, nullptr, pixelBytes.data(), 0, nullptr)) {
            png_image_free(&image);
            continue;
        }
        if (gray)
            pixels.insert(pixels.end(), pixelBytes.begin(), pixelBytes.end());
        else
            for (std::size_t i = 0; i + 4 <= pixelBytes.size(); i += 4) pixels.push_back(Little32(pixelBytes.data() + i));
    }
    if (pixels.empty()) return {};
    std::vector<std::uint32_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = pixels[i % pixels.size()];
    return v;
}

}  // namespace

std::vector<DataSet> MakeDataSets(std::size_t n, const std::string& dataDir, std::vector<std::string>& notes)
{
    // The fixed seed repeats the same arrays from run to run. The standard pins down the generator
    // but not the distributions, so another standard library may give other values.
    std::mt19937 rng(20261212);
    // Returns a step function for Walk that shares rng by reference. Bounds are signed 64-bit so
    // that negative steps can be drawn before the cast wraps them.
    auto uniform = [&rng](std::int64_t lo, std::int64_t hi) {
        return [&rng, lo, hi] {
            return static_cast<std::uint32_t>(std::uniform_int_distribution<std::int64_t>(lo, hi)(rng));
        };
    };
    std::vector<DataSet> sets;
    sets.push_back({"sensor", "smooth 20-bit signal, two sines and noise (sigma 3)", Sensor(n, rng)});
    sets.push_back({"walk", "random walk, steps -4..4", Walk(n, 1u << 31, uniform(-4, 4))});
    sets.push_back({"ids", "sorted ids, gaps 1..8", Walk(n, 1000000, uniform(1, 8))});
    sets.push_back({"timestamps", "millisecond clock, 20 ms period, jitter -2..2", Walk(n, 3600000, uniform(18, 22))});

    const struct { const char* name; const char* about; const char* file; std::vector<std::uint32_t> (*load)(std::size_t, const std::string&); } real[] = {
        {"speech", "16-bit speech samples (espeak-ng)", "speech.wav", Speech},
        {"text lines", "byte offsets of lines (C and C++ headers)", "text.txt", LineOffsets},
    };
    // These loaders draw nothing from rng, so a missing file does not change the generated sets
    // that follow.
    for (const auto& r : real) {
        std::vector<std::uint32_t> v = r.load(n, dataDir + "/" + r.file);
        if (v.empty())
            notes.push_back(std::string(r.name) + ": no data in " + dataDir + "/" + r.file + " (run bench/run)");
        else
            sets.push_back({r.name, r.about, std::move(v)});
    }

    {
        std::bernoulli_distribution change(0.001);
        auto step = uniform(-100, 100);
        std::uint32_t level = 1000;
        std::vector<std::uint32_t> v(n);
        // A step is drawn only when change fires, about 1000 times in 1000000 values. The level
        // wraps modulo 2^32 if it drops below 0.
        for (auto& x : v) x = level += change(rng) ? step() : 0;
        sets.push_back({"constant", "mostly constant, a step every ~1000 values", std::move(v)});
    }
    {
        std::vector<std::uint32_t> v(n);
        for (auto& x : v) x = static_cast<std::uint32_t>(rng());
        sets.push_back({"random", "uniform random 32-bit", std::move(v)});
    }
    {
        std::vector<std::uint32_t> v = PixelRows(n, dataDir + "/images.txt");
        if (v.empty())
            notes.push_back("image: no PNG images listed in " + dataDir + "/images.txt (run bench/run)");
        else
            sets.push_back({"image", "RGBA pixel rows of 512x512 icons (adwaita-icon-theme)", std::move(v)});
    }
    {
        std::vector<std::uint32_t> v = PixelRows(n, dataDir + "/images.txt", true);
        // No note here, because the colour set above reads the same list and has already reported
        // it as empty.
        if (!v.empty()) sets.push_back({"gray image", "8-bit luminance of the same icons", std::move(v)});
    }
    return sets;
}

}  // namespace quor_bench
