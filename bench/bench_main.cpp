// Compresses and decompresses every data set with every codec under Google
// Benchmark, checks each round trip once before timing it, and prints a
// table: million values a second, bytes a value, and how this library's
// speed compares with each other codec's in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codecs.h"
#include "data_sets.h"

namespace {

using quor_bench::Codec;
using quor_bench::DataSet;

struct Figures {
    double compress = 0;    // million values a second
    double decompress = 0;  // million values a second
    double bytesPerValue = 0;
};

// Collects the runs and prints the table at the end; per-run lines only
// with --verbose.
class TableReporter : public benchmark::BenchmarkReporter {
public:
    TableReporter(const std::vector<DataSet>& sets, const std::vector<std::unique_ptr<Codec>>& codecs, bool verbose)
        : sets_(sets), codecs_(codecs), verbose_(verbose)
    {
    }

    bool ReportContext(const Context& context) override
    {
        if (verbose_) benchmark::ConsoleReporter().ReportContext(context);
        cpus_ = context.cpu_info.num_cpus;
        return true;
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                std::fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
                continue;
            }
            // With repetitions, the median stands for the run.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            const std::string name = run.run_name.function_name;  // direction/data/codec
            const auto items = run.counters.find("items_per_second");
            const auto bytes = run.counters.find("bytes_per_value");
            if (items == run.counters.end()) continue;
            const std::size_t slash = name.find('/');
            Figures& f = figures_[name.substr(slash + 1)];
            (name.compare(0, slash, "compress") == 0 ? f.compress : f.decompress) = items->second.value / 1e6;
            if (bytes != run.counters.end()) f.bytesPerValue = bytes->second.value;
            if (verbose_)
                std::printf("%-40s %10.1f Mvalues/s\n", run.benchmark_name().c_str(), items->second.value / 1e6);
        }
    }

    void Finalize() override { PrintTable(); }

private:
    static std::string CpuModel()
    {
        std::ifstream in("/proc/cpuinfo");
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, 10, "model name") == 0) return line.substr(line.find(':') + 2);
        return "unknown CPU";
    }

    const Figures* Find(const std::string& set, const std::string& codec) const
    {
        const auto it = figures_.find(set + "/" + codec);
        return it == figures_.end() ? nullptr : &it->second;
    }

    static std::string Ratio(double ours, double theirs)
    {
        if (ours <= 0 || theirs <= 0) return "-";
        char text[32];
        std::snprintf(text, sizeof text, "%.2fx", ours / theirs);
        return text;
    }

    void PrintTable() const
    {
        std::printf("Machine: %s, %d CPUs. Million values a second (Mv/s) for arrays of %zu values;\n"
                    "\"quor / codec\" is this library's speed divided by that codec's, from the same run.\n\n",
                    CpuModel().c_str(), cpus_, sets_.empty() ? std::size_t(0) : sets_[0].values.size());
        std::printf("| data | codec | bytes/value | compress Mv/s | decompress Mv/s | quor / codec, compress | "
                    "quor / codec, decompress |\n|---|---|---:|---:|---:|---:|---:|\n");
        for (const DataSet& set : sets_) {
            const Figures* ours = Find(set.name, "quor");
            for (const auto& codec : codecs_) {
                const Figures* f = Find(set.name, codec->Name());
                if (f == nullptr) continue;
                const bool self = codec->Name() == "quor";
                std::printf("| %s | %s | %.3f | %.0f | %.0f | %s | %s |\n", set.name.c_str(), codec->Name().c_str(),
                            f->bytesPerValue, f->compress, f->decompress,
                            self || !ours ? "" : Ratio(ours->compress, f->compress).c_str(),
                            self || !ours ? "" : Ratio(ours->decompress, f->decompress).c_str());
            }
        }

        // The summary: against zstd level 1 per data set, and against the
        // literal paths as a geometric mean over both directions.
        std::printf("\n| data | quor / zstd-1, compress | quor / zstd-1, decompress | quor / literal, compress | "
                    "quor / literal, decompress |\n|---|---:|---:|---:|---:|\n");
        double logSum = 0;
        int logCount = 0;
        for (const DataSet& set : sets_) {
            const Figures* ours = Find(set.name, "quor");
            const Figures* zstd = Find(set.name, "zstd-1");
            const Figures* literal = Find(set.name, "quor-literal");
            if (!ours) continue;
            std::printf("| %s | %s | %s | %s | %s |\n", set.name.c_str(),
                        zstd ? Ratio(ours->compress, zstd->compress).c_str() : "-",
                        zstd ? Ratio(ours->decompress, zstd->decompress).c_str() : "-",
                        literal ? Ratio(ours->compress, literal->compress).c_str() : "-",
                        literal ? Ratio(ours->decompress, literal->decompress).c_str() : "-");
            if (literal && literal->compress > 0 && literal->decompress > 0) {
                logSum += std::log(ours->compress / literal->compress) + std::log(ours->decompress / literal->decompress);
                logCount += 2;
            }
        }
        if (logCount > 0)
            std::printf("\nGeometric mean of quor / literal over both directions and all data: %.2fx\n",
                        std::exp(logSum / logCount));
    }

    const std::vector<DataSet>& sets_;
    const std::vector<std::unique_ptr<Codec>>& codecs_;
    bool verbose_;
    int cpus_ = 0;
    std::map<std::string, Figures> figures_;
};

bool SameValues(const std::uint32_t* a, const std::vector<std::uint32_t>& b)
{
    return std::memcmp(a, b.data(), 4 * b.size()) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::string dataDir = QUOR_BENCH_DATA_DIR;
    std::size_t count = 1000000;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--data=", 7) == 0)
            dataDir = argv[i] + 7;
        else if (std::strncmp(argv[i], "--values=", 9) == 0)
            count = std::strtoul(argv[i] + 9, nullptr, 10);
        else if (std::strcmp(argv[i], "--verbose") == 0)
            verbose = true;
        else {
            std::fprintf(stderr,
                         "usage: %s [--data=DIR] [--values=N] [--verbose] [Google Benchmark flags]\n"
                         "unknown argument: %s\n",
                         argv[0], argv[i]);
            return 2;
        }
    }

    std::vector<std::string> notes;
    const std::vector<DataSet> sets = quor_bench::MakeDataSets(count, dataDir, notes);
    const std::vector<std::unique_ptr<Codec>> codecs = quor_bench::MakeCodecs();
    for (const std::string& note : notes) std::fprintf(stderr, "note: %s\n", note.c_str());

    for (const DataSet& set : sets) {
        for (const auto& codec : codecs) {
            Codec* c = codec.get();
            const std::vector<std::uint32_t>* values = &set.values;
            const std::string key = set.name + "/" + c->Name();
            // The round trip must hold before any time is taken.
            c->Compress(values->data(), values->size());
            if (!SameValues(c->Decompress(values->size()), *values)) {
                std::fprintf(stderr, "%s: round trip changed the values\n", key.c_str());
                return 1;
            }
            benchmark::RegisterBenchmark(("compress/" + key).c_str(), [c, values](benchmark::State& state) {
                std::size_t size = 0;
                for (auto _ : state) {
                    size = c->Compress(values->data(), values->size());
                    benchmark::ClobberMemory();
                }
                state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values->size()));
                state.counters["bytes_per_value"] = static_cast<double>(size) / static_cast<double>(values->size());
            })->Unit(benchmark::kMillisecond);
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

    TableReporter table(sets, codecs, verbose);
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();
    return 0;
}
