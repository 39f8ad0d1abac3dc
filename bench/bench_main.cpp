// Compresses and decompresses every data set with every codec, checks each
// round trip once before timing it, and prints tables: million values a
// second cold (caches swept before every call, see cold_run.h) and warm
// (Google Benchmark repeating one call), bytes a value, and how this
// library's speed compares with zstd level 1, its own literal paths and
// memcpy in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codecs.h"
#include "cold_run.h"
#include "cpu_model.h"
#include "data_sets.h"

namespace {

using quor_bench::Codec;
using quor_bench::CpuModel;
using quor_bench::DataSet;

// Holds the speeds of one codec on one data set in one mode. A speed left at 0 means it was not
// measured, and Speed and Ratio turn that into "-".
struct Figures {
    double compress = 0;    // million values a second
    double decompress = 0;  // million values a second
    double bytesPerValue = 0;
};

// Collects the warm runs (Google Benchmark repeating one call with the data
// in cache); per-run lines only with --verbose.
class WarmReporter : public benchmark::BenchmarkReporter {
public:
    // The flag affects printing alone; figures are collected with or without it.
    explicit WarmReporter(bool verbose) : verbose_(verbose) {}

    // Returning true matters even when nothing is printed: on false the library would not go on to
    // run the benchmarks. In verbose mode a temporary ConsoleReporter prints the usual machine
    // header.
    bool ReportContext(const Context& context) override
    {
        if (verbose_) benchmark::ConsoleReporter().ReportContext(context);
        return true;
    }

    // Google Benchmark calls this with finished runs. Each run's name is split into direction and
    // "data/codec", so the compress and decompress runs of one pair arrive separately but fill the
    // same Figures entry.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // A failed run carries no usable rate, so it goes to stderr and leaves its figure at
            // 0, which the tables show as "-".
            if (run.error_occurred) {
                std::fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
                continue;
            }
            // With repetitions, the median stands for the run.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            // For "compress/walk/quor" the first slash is at 8, so the key is "walk/quor" and the
            // part before it picks the compress field. Neither part of the key may contain a slash
            // of its own.
            const std::string name = run.run_name.function_name;  // direction/data/codec
            // The counter exists because the benchmark bodies in main call SetItemsProcessed. It
            // is in values a second, so 2.5e9 is stored as 2500 million.
            const auto items = run.counters.find("items_per_second");
            if (items == run.counters.end()) continue;
            const std::size_t slash = name.find('/');
            Figures& f = figures[name.substr(slash + 1)];
            (name.compare(0, slash, "compress") == 0 ? f.compress : f.decompress) = items->second.value / 1e6;
            if (verbose_)
                std::printf("%-40s %10.1f Mvalues/s\n", run.benchmark_name().c_str(), items->second.value / 1e6);
        }
    }

    // Public because main hands it to PrintTables once the benchmarks have run. Its keys have the
    // same "data/codec" form as the cold figures.
    std::map<std::string, Figures> figures;

private:
    bool verbose_;
};

// Formats a quotient of two speeds, so above 1 means ours is faster: 3000 against 1500 gives
// "2.00x". A zero on either side means no measurement and gives "-", which also keeps the division
// away from zero.
std::string Ratio(double ours, double theirs)
{
    if (ours <= 0 || theirs <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", ours / theirs);
    return text;
}

std::string Speed(double mvs)
{
    if (mvs <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", mvs);
    return text;
}

// Prints every figure, then one summary a mode: this library against zstd
// level 1, its literal paths and memcpy, and the geometric mean against the
// literal paths in each direction.
void PrintTables(const std::vector<DataSet>& sets, const std::vector<std::unique_ptr<Codec>>& codecs,
                 const std::map<std::string, Figures>& cold, const std::map<std::string, Figures>& warm,
                 const std::map<std::string, double>& bytesPerValue)
{
    // Looks up without inserting, which operator[] could not do on these const maps; nullptr means
    // the pair was not measured in that mode.
    auto find = [](const std::map<std::string, Figures>& m, const std::string& key) -> const Figures* {
        const auto it = m.find(key);
        return it == m.end() ? nullptr : &it->second;
    };
    std::printf("Machine: %s, %u CPUs. Kernels: %s.\n"
                "Million values a second (Mv/s) for arrays of %zu values; cold: caches swept before every\n"
                "call, median of the calls; warm: one call repeated on data in cache.\n\n",
                CpuModel().c_str(), std::thread::hardware_concurrency(), quor_bench::KernelsInUse().c_str(),
                sets.empty() ? std::size_t(0) : sets[0].values.size());
    std::printf("| data | codec | bytes/value | compress Mv/s, cold | warm | decompress Mv/s, cold | warm |\n"
                "|---|---|---:|---:|---:|---:|---:|\n");
    for (const DataSet& set : sets)
        for (const auto& codec : codecs) {
            // The key must be built exactly as main, RunCold and the benchmark names build it,
            // since it is what joins the three maps.
            const std::string key = set.name + "/" + codec->Name();
            const Figures* c = find(cold, key);
            const Figures* w = find(warm, key);
            // With --mode=cold the warm map is empty, so w is null and its columns show "-". The
            // row is dropped when neither mode has the pair, as a benchmark filter can cause in
            // warm mode.
            if (!c && !w) continue;
            const auto bpv = bytesPerValue.find(key);
            std::printf("| %s | %s | %.3f | %s | %s | %s | %s |\n", set.name.c_str(), codec->Name().c_str(),
                        bpv == bytesPerValue.end() ? 0.0 : bpv->second, Speed(c ? c->compress : 0).c_str(),
                        Speed(w ? w->compress : 0).c_str(), Speed(c ? c->decompress : 0).c_str(),
                        Speed(w ? w->decompress : 0).c_str());
        }

    // Walks over the addresses of the two maps so that the comparison with &cold can choose the
    // heading.
    for (const auto* mode : {&cold, &warm}) {
        // A mode that was not run has an empty map and gets no summary.
        if (mode->empty()) continue;
        std::printf("\n%s: quor / codec, compress (c) and decompress (d)\n\n"
                    "| data | zstd-1, c | zstd-1, d | literal, c | literal, d | memcpy, c | memcpy, d |\n"
                    "|---|---:|---:|---:|---:|---:|---:|\n",
                    mode == &cold ? "Cold" : "Warm");
        // Sums of logarithms for the geometric mean: ratios 2 and 8 add up to ln 16, halved and
        // passed through exp that gives 4.00x. A plain average would say 5 and let one extreme
        // data set dominate.
        double logC = 0, logD = 0;
        int logs = 0;
        for (const DataSet& set : sets) {
            const Figures* ours = find(*mode, set.name + "/quor");
            if (!ours) continue;
            std::printf("| %s |", set.name.c_str());
            // These strings must equal what the codecs return from Name(), and their order must
            // follow the column headings printed above; a name that matches nothing shows as "-".
            for (const char* other : {"zstd-1", "quor-literal", "memcpy"}) {
                const Figures* f = find(*mode, set.name + "/" + other);
                std::printf(" %s | %s |", f ? Ratio(ours->compress, f->compress).c_str() : "-",
                            f ? Ratio(ours->decompress, f->decompress).c_str() : "-");
            }
            std::printf("\n");
            const Figures* literal = find(*mode, set.name + "/quor-literal");
            // All four speeds must be positive, or a logarithm or division would spoil the mean
            // for the other data sets. The divisor logs counts just the sets that pass.
            if (literal && literal->compress > 0 && literal->decompress > 0 && ours->compress > 0 &&
                ours->decompress > 0) {
                logC += std::log(ours->compress / literal->compress);
                logD += std::log(ours->decompress / literal->decompress);
                ++logs;
            }
        }
        if (logs > 0)
            std::printf("\n%s, geometric mean of quor / literal over all data: compress %.2fx, decompress %.2fx\n",
                        mode == &cold ? "Cold" : "Warm", std::exp(logC / logs), std::exp(logD / logs));
    }
}

// Compares raw bytes, four a value. The first argument must point to at least b.size() values,
// since no length comes with it.
bool SameValues(const std::uint32_t* a, const std::vector<std::uint32_t>& b)
{
    return std::memcmp(a, b.data(), 4 * b.size()) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come before the loop below: it removes the flags it recognises from argv and lowers
    // argc, so that the loop sees the rest and can reject what it does not know.
    benchmark::Initialize(&argc, argv);
    std::string dataDir = QUOR_BENCH_DATA_DIR;
    std::size_t count = 1000000;
    bool verbose = false;
    bool runCold = true, runWarm = true;
    quor_bench::ColdSettings cold;
    // A later option overrides an earlier one of the same kind. --rounds is raised to at least 1,
    // which also covers text that atoi reads as 0, and --evict-mib is shifted from MiB to bytes:
    // 64 becomes 67108864.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--data=", 7) == 0)
            dataDir = argv[i] + 7;
        else if (std::strncmp(argv[i], "--values=", 9) == 0)
            count = std::strtoul(argv[i] + 9, nullptr, 10);
        else if (std::strcmp(argv[i], "--verbose") == 0)
            verbose = true;
        else if (std::strcmp(argv[i], "--mode=cold") == 0)
            runWarm = false;
        else if (std::strcmp(argv[i], "--mode=warm") == 0)
            runCold = false;
        else if (std::strcmp(argv[i], "--mode=both") == 0)
            runCold = runWarm = true;
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            cold.rounds = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strncmp(argv[i], "--evict-mib=", 12) == 0)
            cold.evictBytes = std::strtoul(argv[i] + 12, nullptr, 10) << 20;
        else {
            std::fprintf(stderr,
                         "usage: %s [--data=DIR] [--values=N] [--mode=cold|warm|both] [--rounds=N]\n"
                         "       [--evict-mib=N] [--verbose] [Google Benchmark flags]\n"
                         "unknown argument: %s\n",
                         argv[0], argv[i]);
            // Exit code 2 means a bad command line; 1 is kept for a round trip that changed the
            // values.
            return 2;
        }
    }

    std::vector<std::string> notes;
    // Both vectors must outlive the benchmark run further down, because the registered lambdas
    // keep raw pointers into them. Nothing may add to or reorder sets after this point.
    const std::vector<DataSet> sets = quor_bench::MakeDataSets(count, dataDir, notes);
    const std::vector<std::unique_ptr<Codec>> codecs = quor_bench::MakeCodecs();
    for (const std::string& note : notes) std::fprintf(stderr, "note: %s\n", note.c_str());

    std::map<std::string, double> bytesPerValue;
    for (const DataSet& set : sets) {
        for (const auto& codec : codecs) {
            Codec* c = codec.get();
            const std::vector<std::uint32_t>* values = &set.values;
            const std::string key = set.name + "/" + c->Name();
            // The round trip must hold before any time is taken.
            const std::size_t size = c->Compress(values->data(), values->size());
            if (!SameValues(c->Decompress(values->size()), *values)) {
                std::fprintf(stderr, "%s: round trip changed the values\n", key.c_str());
                return 1;
            }
            // The divisor is at least 1, so an empty data set does not divide by zero. As an
            // example, memcpy turns 1000000 values into 4000000 bytes, giving 4.000.
            bytesPerValue[key] = static_cast<double>(size) / static_cast<double>(std::max<std::size_t>(1, values->size()));
            // Skipped only after the check and the size, so a cold-only run still verifies every
            // pair and fills the bytes/value column.
            if (!runWarm) continue;
            // Only registers the body; it runs later, inside RunSpecifiedBenchmarks. The pointers
            // are captured by value because c and values go out of scope with this iteration.
            benchmark::RegisterBenchmark(("compress/" + key).c_str(), [c, values](benchmark::State& state) {
                for (auto _ : state) {
                    // DoNotOptimize and ClobberMemory keep the compiler from dropping work whose
                    // result is not otherwise read.
                    benchmark::DoNotOptimize(c->Compress(values->data(), values->size()));
                    benchmark::ClobberMemory();
                }
                // Gives the library the total number of values handled, from which it derives the
                // items_per_second counter that WarmReporter reads.
                state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values->size()));
            })->Unit(benchmark::kMillisecond);
            // One codec object serves all data sets and remembers just its last Compress, which by
            // now may belong to another set. The untimed call before the loop restores the right
            // one even if a filter left out the matching compress benchmark.
            benchmark::RegisterBenchmark(("decompress/" + key).c_str(), [c, values](benchmark::State& state) {
                // Leave the codec holding this data set's compressed form.
                c->Compress(values->data(), values->size());
                for (auto _ : state) {
                    benchmark::DoNotOptimize(c->Decompress(values->size()));
                    benchmark::ClobberMemory();
                }
                state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values->size()));
            })->Unit(benchmark::kMillisecond);
        }
    }

    std::map<std::string, Figures> coldFigures;
    // Runs ahead of the warm benchmarks on the same codec objects. The keys carry over unchanged,
    // and each pair becomes the compress and decompress fields.
    if (runCold)
        for (const auto& [key, speeds] : quor_bench::RunCold(sets, codecs, cold)) {
            coldFigures[key].compress = speeds.first;
            coldFigures[key].decompress = speeds.second;
        }
    WarmReporter warm(verbose);
    // Passing the reporter replaces the library's own console output; its figures are complete
    // when this call returns.
    if (runWarm) benchmark::RunSpecifiedBenchmarks(&warm);
    PrintTables(sets, codecs, coldFigures, warm.figures, bytesPerValue);
    benchmark::Shutdown();
    return 0;
}
