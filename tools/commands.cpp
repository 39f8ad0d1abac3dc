#include "commands.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "block_inspector.h"
#include "codec.h"
#include "file_io.h"
#include "inspect_report.h"
#include "quor_compressor.h"
#include "value_text.h"

namespace quor_tool {

namespace {

const std::string kSuffix = ".quor";
const std::string kTooManyValues =
    "more than " + std::to_string(QUOR_COMPRESSOR_MAX_COUNT) + " values, the most one block holds";

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void RefuseBinaryFromTerminal(const Options& o, const Input& input)
{
    if (!o.force && input.IsTerminal())
        throw ToolError(input.Name() + ": refusing to read binary data from a terminal; use -f to do it anyway");
}

// Where the output of path goes: a file name, or "" for standard output.
// Refuses what would destroy data or flood a terminal, before any work.
std::string Destination(const Options& o, const Input& input, const std::string& path)
{
    if (o.command != Command::Compress || !o.text) RefuseBinaryFromTerminal(o, input);
    std::string target;
    if (o.toStdout || o.output == "-") {
        target = "";
    } else if (!o.output.empty()) {
        target = o.output;
    } else if (path == "-") {
        target = "";
    } else if (o.command == Command::Compress) {
        if (EndsWith(path, kSuffix)) throw ToolError(path + ": already ends in " + kSuffix + "; use -o or -c");
        target = path + kSuffix;
    } else {
        if (!EndsWith(path, kSuffix) || EndsWith(path, "/" + kSuffix) || path == kSuffix)
            throw ToolError(path + ": name does not end in " + kSuffix + "; use -o or -c");
        target = path.substr(0, path.size() - kSuffix.size());
    }

    const bool binaryOut = o.command == Command::Compress || !o.text;
    if (target.empty() && binaryOut && !o.force && StdoutIsTerminal())
        throw ToolError("(stdout): refusing to write binary data to a terminal; redirect it, or use -o FILE or -f");
    if (!target.empty() && input.IsSameFile(target)) throw ToolError(target + ": is the input file itself");
    if (!target.empty() && !o.force && PathExists(target))
        throw ToolError(target + ": already exists; use -f to overwrite it");
    return target;
}

std::unique_ptr<Output> OpenOutput(const Options& o, const Input& input, const std::string& target)
{
    if (target.empty()) return std::make_unique<Output>();
    return std::make_unique<Output>(target, o.force, input.OutputMode());
}

bool ShowSummary(const Options& o, const std::string& target)
{
    return o.verbosity >= 2 || (o.verbosity == 1 && !target.empty());
}

std::vector<std::uint32_t> ReadValues(const Options& o, Input& input)
{
    std::vector<std::uint32_t> values;
    if (o.text) {
        DecimalReader reader;
        std::vector<char> chunk(65536);
        try {
            while (std::size_t n = input.Read(chunk.data(), chunk.size())) {
                reader.Feed(chunk.data(), n, values);
                if (values.size() > QUOR_COMPRESSOR_MAX_COUNT) throw ToolError(input.Name() + ": " + kTooManyValues);
            }
            reader.Finish(values);
        } catch (const std::invalid_argument& e) {
            throw ToolError(input.Name() + ": " + e.what());
        }
        if (values.size() > QUOR_COMPRESSOR_MAX_COUNT) throw ToolError(input.Name() + ": " + kTooManyValues);
        return values;
    }
    const std::vector<std::uint8_t> bytes =
        ReadAll(input, std::uint64_t(QUOR_COMPRESSOR_MAX_COUNT) * 4, kTooManyValues);
    if (bytes.size() % 4 != 0)
        throw ToolError(input.Name() + ": " + std::to_string(bytes.size()) +
                        " bytes are not whole 32-bit values (use --text for decimal numbers)");
    values.resize(bytes.size() / 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint8_t* p = &bytes[4 * i];
        values[i] = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                    std::uint32_t(p[3]) << 24;
    }
    return values;
}

std::vector<std::uint8_t> ReadBlock(Input& input)
{
    return ReadAll(input, UINT32_MAX, "longer than 4294967295 bytes, which no block is");
}

// Writes values as little-endian words or decimal lines, a slice at a time.
void WriteValues(const Options& o, const std::uint32_t* values, std::uint32_t count, Output& out)
{
    constexpr std::uint32_t kSlice = 16384;
    std::string text;
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t start = 0; start < count; start += kSlice) {
        const std::uint32_t n = std::min(kSlice, count - start);
        if (o.text) {
            text.clear();
            AppendDecimalLines(values + start, n, text);
            out.Write(text.data(), text.size());
        } else {
            bytes.resize(4 * std::size_t(n));
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint32_t v = values[start + i];
                bytes[4 * i] = std::uint8_t(v);
                bytes[4 * i + 1] = std::uint8_t(v >> 8);
                bytes[4 * i + 2] = std::uint8_t(v >> 16);
                bytes[4 * i + 3] = std::uint8_t(v >> 24);
            }
            out.Write(bytes.data(), bytes.size());
        }
    }
}

}  // namespace

void Compress(const Options& o, const std::string& path)
{
    Input input(path);
    const std::string target = Destination(o, input, path);
    const std::vector<std::uint32_t> values = ReadValues(o, input);
    Codec codec;
    const Codec::Block block = codec.Compress(values, input.Name());
    std::unique_ptr<Output> out = OpenOutput(o, input, target);
    out->Write(block.bytes, block.length);
    out->Commit();
    if (ShowSummary(o, target)) {
        std::fprintf(stderr, "%s: %zu values, %zu -> %u bytes, %.2f bits a value -> %s\n", input.Name().c_str(),
                     values.size(), values.size() * 4, block.length,
                     values.empty() ? 0.0 : 8.0 * double(block.length) / double(values.size()),
                     out->Name().c_str());
    }
}

void Decompress(const Options& o, const std::string& path)
{
    Input input(path);
    const std::string target = Destination(o, input, path);
    const std::vector<std::uint8_t> block = ReadBlock(input);
    Codec codec;
    const std::uint32_t* values = nullptr;
    std::uint32_t count = 0;
    if (!codec.Decompress(block, &values, &count)) {
        // The library only says no; the inspector says why.
        const BlockReport report = InspectBlock(block.data(), block.size());
        const std::string why = report.fault != BlockFault::None ? DescribeFault(report)
                                                                 : "the library refused it (out of memory?)";
        throw ToolError(input.Name() + ": not a valid block: " + why);
    }
    std::unique_ptr<Output> out = OpenOutput(o, input, target);
    WriteValues(o, values, count, *out);
    out->Commit();
    if (ShowSummary(o, target))
        std::fprintf(stderr, "%s: %zu bytes -> %u values -> %s\n", input.Name().c_str(), block.size(), count,
                     out->Name().c_str());
}

void Inspect(const Options& o, const std::string& path)
{
    Input input(path);
    RefuseBinaryFromTerminal(o, input);
    const std::vector<std::uint8_t> block = ReadBlock(input);
    const BlockReport report = InspectBlock(block.data(), block.size());
    Codec codec;
    LibraryVerdict library{false, 0};
    const std::uint32_t* values = nullptr;
    library.accepted = codec.Decompress(block, &values, &library.count);

    Output out;
    const std::string text = FormatReport(input.Name(), report, library);
    out.Write(text.data(), text.size());
    if (o.verbosity >= 2) {
        // Every code in order, with the value it restores.
        std::string lines = "  codes\n";
        std::uint32_t value = 0;
        InspectBlock(block.data(), block.size(), [&](const CodeRecord& code) {
            value += code.difference;
            lines += FormatCode(code, value);
            if (lines.size() >= 65536) {
                out.Write(lines.data(), lines.size());
                lines.clear();
            }
        });
        out.Write(lines.data(), lines.size());
    }

    const bool sound = report.fault == BlockFault::None;
    if (sound != library.accepted)
        std::fprintf(stderr, "quor: %s: warning: the library %s this block, which the inspector finds %s\n",
                     input.Name().c_str(), library.accepted ? "accepts" : "refuses", sound ? "sound" : "malformed");
    if (!sound) throw ToolError(input.Name() + ": malformed block: " + DescribeFault(report));
}

}  // namespace quor_tool
