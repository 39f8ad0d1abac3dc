// The shape sweep: every generated shape (shapes.h) and every real data set,
// compressed and decompressed by this library's choice of kernels, by each
// kernel forced, by zstd level 1 and by memcpy, cold and warm, contenders
// interleaved call by call. Writes one tab-separated line a shape and
// contender; bench/sweep turns them into bench/RESULTS.md and its chart.
//
//   quor_sweep [--values=N] [--rounds=N] [--warm=N] [--evict-mib=N]
//              [--data=DIR] [--only=NAME,...] [--no-real]
//
// Cold: before every call the caches are swept (a read through
// --evict-mib MiB), one call timed. Warm: the same call repeated --warm
// times right after, each timed. A figure is the median of its calls, in
// nanoseconds a value of processor time of this thread.
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "code_table.h"
#include "cpu_model.h"
#include "data_sets.h"
#include "interface/compressor.h"
#include "kernels/cpu_features.h"
#include "kernels/registry.h"
#include "shapes.h"
#include "timing.h"

namespace {

using namespace QUOR::COMPRESS;
using quor_bench::CpuModel;
using quor_bench::Evictor;
using quor_bench::Median;
using quor_bench::ThreadSeconds;

// One way of compressing, decompressing, or both. A contender that only
// decodes (a decoding kernel forced) reads the block its handle made with
// the choice of kernels; one that only encodes is not asked to decode.
struct Contender {
    std::string name;  // "quor", "decode:<kernel>", "encode:<kernel>", "zstd-1", "memcpy"
    bool encodes = true, decodes = true;
    std::function<void(const std::vector<std::uint32_t>&)> compress;
    std::function<const std::uint32_t*(std::size_t)> decompress;
    std::vector<double> cold[2], warm[2];  // seconds a call: compress, decompress
};

// A handle, with a decoding or encoding kernel forced or none.
struct Quor {
    explicit Quor(DecodeKernel d = nullptr, EncodeKernel e = nullptr)
    {
        handle.decoder.ForceKernel(d);
        handle.encoder.ForceKernel(e);
    }
    void Compress(const std::vector<std::uint32_t>& v)
    {
        if (!handle.Compress(v.data(), static_cast<std::uint32_t>(v.size()), &block, &length))
            throw std::runtime_error("quor: compression failed");
    }
    const std::uint32_t* Decompress(std::size_t n)
    {
        std::uint32_t* values = nullptr;
        std::uint32_t count = 0;
        if (!handle.Decompress(block, length, &values, &count) || count != n)
            throw std::runtime_error("quor: decompression failed");
        return values;
    }
    QUOR::CVLICompressor handle;
    std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
};

struct Zstd1 {
    Zstd1() : c(ZSTD_createCCtx()), d(ZSTD_createDCtx()) {}
    ~Zstd1() { ZSTD_freeCCtx(c), ZSTD_freeDCtx(d); }
    void Compress(const std::vector<std::uint32_t>& v)
    {
        packed.resize(ZSTD_compressBound(4 * v.size()));
        size = ZSTD_compressCCtx(c, packed.data(), packed.size(), v.data(), 4 * v.size(), 1);
        if (ZSTD_isError(size)) throw std::runtime_error("zstd: compression failed");
    }
    const std::uint32_t* Decompress(std::size_t n)
    {
        out.resize(n);
        if (ZSTD_decompressDCtx(d, out.data(), 4 * n, packed.data(), size) != 4 * n)
            throw std::runtime_error("zstd: decompression failed");
        return out.data();
    }
    ZSTD_CCtx* c;
    ZSTD_DCtx* d;
    std::vector<std::uint8_t> packed;
    std::size_t size = 0;
    std::vector<std::uint32_t> out;
};

struct Memcpy {
    void Compress(const std::vector<std::uint32_t>& v)
    {
        copy.resize(v.size());
        std::memcpy(copy.data(), v.data(), 4 * v.size());
    }
    const std::uint32_t* Decompress(std::size_t n)
    {
        out.resize(n);
        std::memcpy(out.data(), copy.data(), 4 * n);
        return out.data();
    }
    std::vector<std::uint32_t> copy, out;
};

template <typename T>
Contender Make(std::string name, std::shared_ptr<T> t, bool encodes, bool decodes)
{
    Contender c;
    c.name = std::move(name);
    c.encodes = encodes;
    c.decodes = decodes;
    c.compress = [t](const std::vector<std::uint32_t>& v) { t->Compress(v); };
    c.decompress = [t](std::size_t n) { return t->Decompress(n); };
    return c;
}

std::vector<Contender> MakeContenders()
{
    std::vector<Contender> all;
    all.push_back(Make("quor", std::make_shared<Quor>(), true, true));
    const CpuFeatures cpu = DetectCpuFeatures();
    for (const DecodeKernelInfo& k : AllDecodeKernels())
        if (k.role != DecodeRole::Careful && Supports(cpu, k.set))
            all.push_back(Make(std::string("decode:") + k.name, std::make_shared<Quor>(k.run, nullptr), false, true));
    for (const EncodeKernelInfo& k : AllEncodeKernels())
        if (Supports(cpu, k.set))
            all.push_back(Make(std::string("encode:") + k.name, std::make_shared<Quor>(nullptr, k.run), true, false));
    all.push_back(Make("zstd-1", std::make_shared<Zstd1>(), true, true));
    all.push_back(Make("memcpy", std::make_shared<Memcpy>(), true, true));
    return all;
}

// Bits of every code of the differences of v with the built-in table.
double MeanCodeBits(const std::vector<std::uint32_t>& v)
{
    static const DetermineCodeAndBase table = MakeDefaultCodeTable();
    std::uint64_t bits = 0;
    std::uint32_t previous = 0;
    for (std::uint32_t x : v) {
        std::uint32_t code = 0, width = 0;
        table.CodeForValue(x - previous, code, width);
        bits += CodeBits(code, width);
        previous = x;
    }
    return v.empty() ? 0 : static_cast<double>(bits) / static_cast<double>(v.size());
}

std::string ChosenKernels()
{
    const KernelChoice& choice = KernelsForThisCpu();
    std::string text;
    for (const DecodeKernelInfo& k : AllDecodeKernels())
        if (k.role != DecodeRole::Careful && k.run == DecodeKernelFor(choice, k.role))
            text += (text.empty() ? "" : ",") + std::string(k.name);
    for (const EncodeKernelInfo& k : AllEncodeKernels())
        if (k.run == choice.encode) text += ",encode " + std::string(k.name);
    return text;
}

struct Options {
    std::size_t values = 1000000;
    int rounds = 5;
    int warm = 3;
    std::size_t evictBytes = 64u << 20;
    std::string dataDir = QUOR_BENCH_DATA_DIR;
    std::vector<std::string> only;
    bool real = true;
};

bool Parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* key) { return a.compare(0, std::strlen(key), key) == 0 ? a.substr(std::strlen(key)) : std::string(); };
        if (!value("--values=").empty()) o.values = std::strtoul(value("--values=").c_str(), nullptr, 10);
        else if (!value("--rounds=").empty()) o.rounds = std::max(1, std::atoi(value("--rounds=").c_str()));
        else if (!value("--warm=").empty()) o.warm = std::max(1, std::atoi(value("--warm=").c_str()));
        else if (!value("--evict-mib=").empty()) o.evictBytes = std::strtoul(value("--evict-mib=").c_str(), nullptr, 10) << 20;
        else if (!value("--data=").empty()) o.dataDir = value("--data=");
        else if (!value("--only=").empty()) {
            std::string list = value("--only=") + ",";
            for (std::size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1)
                if (comma > at) o.only.push_back(list.substr(at, comma - at));
        } else if (a == "--no-real") o.real = false;
        else {
            std::fprintf(stderr, "usage: %s [--values=N] [--rounds=N] [--warm=N] [--evict-mib=N] [--data=DIR]\n"
                                 "       [--only=SHAPE,...] [--no-real]\nunknown argument: %s\n", argv[0], argv[i]);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!Parse(argc, argv, o)) return 2;
    std::vector<quor_bench::Shape> shapes;
    if (o.real) {
        std::vector<std::string> notes;
        for (auto& set : quor_bench::MakeDataSets(o.values, o.dataDir, notes)) {
            std::string name = set.name;
            std::replace(name.begin(), name.end(), ' ', '-');
            shapes.push_back({"real", name, set.about, std::move(set.values)});
        }
        for (const std::string& note : notes) std::fprintf(stderr, "note: %s\n", note.c_str());
    }
    for (auto& s : quor_bench::MakeShapes(o.values)) shapes.push_back(std::move(s));
    if (!o.only.empty())
        shapes.erase(std::remove_if(shapes.begin(), shapes.end(), [&](const quor_bench::Shape& s) {
                         return std::find(o.only.begin(), o.only.end(), s.name) == o.only.end();
                     }), shapes.end());

    std::printf("#machine\t%s\t%u CPUs\tavx2 %d\tavx512 %d\n", CpuModel().c_str(), std::thread::hardware_concurrency(),
                DetectCpuFeatures().avx2, DetectCpuFeatures().avx512);
    std::printf("#kernels\t%s\n", ChosenKernels().c_str());
    std::printf("#values\t%zu\n#rounds\t%d\t%d\n", o.values, o.rounds, o.warm);
    std::printf("#roles");
    for (std::size_t r = 0; r < kDecodeRoleCount; ++r) std::printf("\t%s", NameOf(static_cast<DecodeRole>(r)));
    std::printf("\n");
    std::fflush(stdout);

    Evictor evictor(o.evictBytes);
    volatile std::uint32_t sink = 0;
    for (const auto& shape : shapes) {
        std::vector<Contender> contenders = MakeContenders();
        const std::size_t n = shape.values.size();
        // Every round trip holds before any time is taken; the first
        // contender's block is also where the shares of the roles come from.
        std::uint64_t roles[kDecodeRoleCount] = {};
        std::size_t blockBytes = 0;
        {
            // The roles of a handle's third decoding of the block: the
            // choice keeps what it measured from one decoding to the next,
            // as in the timed calls below.
            Quor q;
            q.Compress(shape.values);
            blockBytes = q.length;
            for (int call = 0; call < 3; ++call) {
                if (call == 2) q.handle.decoder.CountRoles(roles);
                if (std::memcmp(q.Decompress(n), shape.values.data(), 4 * n) != 0) {
                    std::fprintf(stderr, "%s: round trip changed the values\n", shape.name.c_str());
                    return 1;
                }
            }
            q.handle.decoder.CountRoles(nullptr);
        }
        for (Contender& c : contenders) {
            c.compress(shape.values);
            if (c.decodes && std::memcmp(c.decompress(n), shape.values.data(), 4 * n) != 0) {
                std::fprintf(stderr, "%s/%s: round trip changed the values\n", shape.name.c_str(), c.name.c_str());
                return 1;
            }
        }
        for (int round = 0; round < o.rounds; ++round) {
            for (std::size_t k = 0; k < contenders.size(); ++k) {
                Contender& c = contenders[(k + static_cast<std::size_t>(round)) % contenders.size()];
                if (c.encodes) {
                    evictor.Sweep();
                    double t = ThreadSeconds();
                    c.compress(shape.values);
                    c.cold[0].push_back(ThreadSeconds() - t);
                    for (int w = 0; w < o.warm; ++w) {
                        t = ThreadSeconds();
                        c.compress(shape.values);
                        c.warm[0].push_back(ThreadSeconds() - t);
                    }
                }
                if (c.decodes) {
                    evictor.Sweep();
                    double t = ThreadSeconds();
                    const std::uint32_t* out = c.decompress(n);
                    c.cold[1].push_back(ThreadSeconds() - t);
                    sink = sink + (n ? out[n - 1] : 0);
                    for (int w = 0; w < o.warm; ++w) {
                        t = ThreadSeconds();
                        out = c.decompress(n);
                        c.warm[1].push_back(ThreadSeconds() - t);
                    }
                }
            }
        }
        // shape family name bits/value bytes/value roles... then per contender
        // name and ns a value: compress cold, warm, decompress cold, warm
        // (0 where it does not apply).
        std::printf("%s\t%s\t%.3f\t%.4f\t", shape.family.c_str(), shape.name.c_str(), MeanCodeBits(shape.values),
                    n ? static_cast<double>(blockBytes) / static_cast<double>(n) : 0.0);
        std::uint64_t all = 0;
        for (std::uint64_t r : roles) all += r;
        for (std::size_t r = 0; r < kDecodeRoleCount; ++r) std::printf("%.4f%s", all ? double(roles[r]) / double(all) : 0.0, r + 1 < kDecodeRoleCount ? "," : "");
        const double perValue = n ? 1e9 / static_cast<double>(n) : 0;
        for (const Contender& c : contenders)
            std::printf("\t%s=%.4f/%.4f/%.4f/%.4f", c.name.c_str(), Median(c.cold[0]) * perValue, Median(c.warm[0]) * perValue,
                        Median(c.cold[1]) * perValue, Median(c.warm[1]) * perValue);
        std::printf("\t%s\n", shape.about.c_str());
        std::fflush(stdout);
    }
    return 0;
}
