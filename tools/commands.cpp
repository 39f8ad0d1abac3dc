/*
 * Runs compression, decompression, testing, listing and inspection, each on one input. Compress
 * and Decompress keep the same order: open the input, settle the target, open the output, stream
 * the blocks, commit, and only then remove the source. Since failures leave as exceptions, a throw
 * before the commit also skips the removal. Decompress hands blocks to worker threads and relies
 * on getting them back in input order, whereas List walks the records without decoding, and
 * Inspect takes blocks one at a time.
 */
#include "commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "block_inspector.h"
#include "checksum.h"
#include "codec.h"
#include "container_format.h"
#include "file_io.h"
#include "frame_writer.h"
#include "inspect_report.h"
#include "ordered_pipeline.h"
#include "progress.h"
#include "stream_reader.h"
#include "value_source.h"
#include "value_text.h"
#include "word_bytes.h"

namespace quor_tool {

namespace {

const std::string kSuffix = ".quor";

bool EndsWith(const std::string& s, const std::string& tail)
{
    // The sizes are compared first, since the unsigned subtraction would wrap around for a name
    // shorter than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void RefuseBinaryFromTerminal(const Options& o, const Input& input)
{
    if (!o.force && input.IsTerminal())
        throw ToolError(input.Name() + ": refusing to read binary data from a terminal; use -f to do it anyway");
}

void RefuseBinaryToTerminal(const Options& o, const std::string& target)
{
    if (target.empty() && !o.force && StdoutIsTerminal())
        throw ToolError("(stdout): refusing to write binary data to a terminal; redirect it, or use -o FILE or -f");
}

unsigned Threads(const Options& o)
{
    if (o.threads > 0) return o.threads;
    // The standard lets this return 0 when the number of cores is unknown; one worker is used
    // then.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

// Where the output of path goes: a file name, or "" for standard output.
// Refuses what would destroy data, before any work.
std::string Destination(const Options& o, const Input& input, const std::string& path)
{
    std::string target;
    // The order of the cases sets the precedence: -c beats a name given with -o, and both beat a
    // name made from the input's. Standard input has no name to build on, so without -o its output
    // goes to standard output.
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
        // For "a.txt.quor" this keeps the first 10 - 5 = 5 characters, "a.txt".
        target = path.substr(0, path.size() - kSuffix.size());
    }
    // Unlike the check for an existing file, this one holds even with -f: writing over the input
    // would destroy it while it is still being read.
    if (!target.empty() && input.IsSameFile(target)) throw ToolError(target + ": is the input file itself");
    if (!target.empty() && !o.force && PathExists(target) && !IsStreamDevice(target))
        throw ToolError(target + ": already exists; use -f to overwrite it");
    return target;
}

std::unique_ptr<Output> OpenOutput(const Options& o, const Input& input, const std::string& target)
{
    if (target.empty()) return std::make_unique<Output>();
    return std::make_unique<Output>(target, o.force, input.Attributes());
}

bool ShowSummary(const Options& o, const std::string& target)
{
    // At the default verbosity of 1 the summary appears only when the output goes to a named file;
    // with standard output it takes -v.
    return o.verbosity >= 2 || (o.verbosity == 1 && !target.empty());
}

// The source is removed only once its output is complete, and never when
// it is standard input.
void RemoveSourceIfAsked(const Options& o, Input& input, const std::string& path)
{
    if (!o.removeSources || path == "-") return;
    // Closed first because Windows can refuse to delete a file that is still open.
    input.Close();
    RemoveFile(path);
}

// Decompression of one block, on a worker thread.
struct DecodeJob {
    // True when no record came with the block, which leaves no count or checksum to compare its
    // values with.
    bool bare = false;
    BlockRecord record;
    std::string where;
    std::uint64_t offset = 0;  // of the payload in the input
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> copy;       // the values as words, when they cannot stay in the handle
    // Points into payload, into copy or into the codec's own buffer, depending on how the block
    // was decoded, so it is valid only while that storage stays unchanged.
    const std::uint8_t* words = nullptr;  // the values as little-endian words
    std::size_t count = 0;
    std::string text;
};

struct DecodeSettings {
    std::string name;
    bool text;      // format the values as decimal lines
    bool borrow;    // the handle's buffer outlives the job's turn (one thread)
};

std::string WhyMalformed(const std::vector<std::uint8_t>& block)
{
    // An empty result means the inspector found no fault. DecodeBlock then puts the library's
    // refusal down to memory, and InspectFramed goes on to decode the block.
    const BlockReport report = InspectBlock(block.data(), block.size());
    return report.fault != BlockFault::None ? "malformed block: " + DescribeFault(report) : "";
}

void DecodeBlock(Codec& codec, const DecodeSettings& s, DecodeJob& job)
{
    // Everything here works on the worker's own codec and job, and the shared settings are only
    // read, so blocks can be decoded side by side without locks. The job leaves with words and
    // count set, checked against its record unless the block is bare, and with text filled when
    // decimal output is wanted.
    const std::string damaged = s.name + ": damaged: " + job.where + ": ";
    // A stored payload already consists of little-endian words, so it is used in place, without
    // the codec or a copy.
    if (!job.bare && job.record.kind == RecordKind::Stored) {
        job.words = job.payload.data();
        job.count = job.record.count;
    } else {
        const std::uint32_t* values = nullptr;
        std::uint32_t count = 0;
        if (!codec.Decompress(job.payload.data(), job.payload.size(), &values, &count)) {
            // The library only says that it failed. Inspecting the same bytes tells bad data from
            // a lack of memory: a block without a fault leaves memory as the explanation.
            const std::string why = WhyMalformed(job.payload);
            if (why.empty()) throw ToolError(s.name + ": out of memory");
            // The inspector counts bytes from the block's start.
            throw ToolError(job.bare ? s.name + ": " + why
                                     : damaged + "the block at byte " + std::to_string(job.offset) + " is a " + why);
        }
        if (!job.bare && count != job.record.count)
            throw ToolError(damaged + "the block holds " + CountOf(count, "value") + ", its record says " +
                            std::to_string(job.record.count));
        job.count = count;
        // With one thread the codec's buffer stays intact until this job is drained, so the values
        // are used where they are. With more threads the worker may decode another block with the
        // same codec before this job's turn, so they must be copied out. A big-endian host needs
        // the conversion in either case.
        if (kLittleEndian && s.borrow) {
            job.words = reinterpret_cast<const std::uint8_t*>(values);
        } else {
            job.copy.resize(4 * std::size_t(count));
            ValuesToWords(values, count, job.copy.data());
            job.words = job.copy.data();
        }
    }
    // The checksum runs over little-endian bytes, 4 for each value, so it does not depend on the
    // host's byte order.
    if (!job.bare && ChecksumOfWords(job.words, 4 * job.count) != job.record.checksum)
        throw ToolError(damaged + "the values do not match their checksum");
    if (s.text) {
        // The formatter appends, and the job may still hold the text of an earlier block.
        job.text.clear();
        AppendDecimalWords(job.words, job.count, job.text);
    }
}

}  // namespace

void Compress(const Options& o, const std::string& path)
{
    Input input(path);
    const bool text = o.format == ValueFormat::Text;
    // Decimal text may well be typed at a terminal, so only word input is refused. The output is
    // binary in both cases and is checked below.
    if (!text) RefuseBinaryFromTerminal(o, input);
    const std::string target = Destination(o, input, path);
    RefuseBinaryToTerminal(o, target);
    ValueSource source(input, text);
    std::unique_ptr<Output> out = OpenOutput(o, input, target);
    StreamTotals totals;
    {
        // The inner scope ends the progress line before the summary is printed, as both go to
        // standard error.
        Progress progress(o.verbosity >= 1, input.Name(), input.Size());
        const FrameSettings settings{o.blockValues != 0 ? o.blockValues : kDefaultBlockValues, Threads(o), text};
        totals = WriteFrames(source, *out, settings, input.Name(), input, progress);
    }
    // If writing or committing throws, the removal below is not reached and the source is still
    // there.
    out->Commit();
    RemoveSourceIfAsked(o, input, path);
    // 1000 values in 500 bytes are shown as 8 * 500 / 1000 = 4.00 bits a value; an input without
    // values shows 0.00 rather than dividing by zero.
    if (ShowSummary(o, target))
        std::fprintf(stderr, "%s: %s, %llu -> %llu bytes, %.2f bits a value -> %s\n", input.Name().c_str(),
                     CountOf(totals.values, "value").c_str(), static_cast<unsigned long long>(input.Position()),
                     static_cast<unsigned long long>(totals.written),
                     totals.values == 0 ? 0.0 : 8.0 * double(totals.written) / double(totals.values),
                     out->Name().c_str());
}

void Decompress(const Options& o, const std::string& path)
{
    // A test takes the same path through decoding and checksums, but it has no target, opens no
    // output, formats no text and returns before the commit and the removal.
    const bool test = o.command == Command::Test;
    Input input(path);
    RefuseBinaryFromTerminal(o, input);
    const std::string target = test ? "" : Destination(o, input, path);
    StreamReader reader(input);
    // The first record tells what the file holds before any output exists.
    StreamReader::Item item = reader.Next();
    // Without a frame there are no flags to look at, and AsRecorded then means words.
    const bool recordedText = reader.FrameStarted() && (reader.Frame().flags & kFlagText) != 0;
    const bool text = o.format == ValueFormat::Text || (o.format == ValueFormat::AsRecorded && recordedText);
    // Decimal lines may go to a terminal, so only words are refused. The check has to wait for the
    // first record, which may decide between the two.
    if (!test && !text) RefuseBinaryToTerminal(o, target);
    std::unique_ptr<Output> out = test ? nullptr : OpenOutput(o, input, target);

    const unsigned threads = Threads(o);
    const DecodeSettings settings{input.Name(), text && !test, threads == 1};
    std::vector<std::unique_ptr<Codec>> codecs;
    // Each worker gets a codec of its own, so that no two threads use one handle at the same time.
    for (unsigned i = 0; i < threads; ++i) codecs.push_back(std::make_unique<Codec>());
    Progress progress(o.verbosity >= 1, input.Name(), input.Size());
    RunningChecksum checksum;
    std::uint64_t values = 0, blocks = 0, written = 0;
    // Takes finished blocks, which must come in input order for the output to be right. The
    // checksum is fed the words even when decimal text is written, so the chosen format does not
    // affect it, while written counts the bytes that really go out.
    const auto drain = [&](DecodeJob& job) {
        checksum.Add(job.words, 4 * job.count);
        values += job.count;
        ++blocks;
        if (out) {
            const void* data = settings.text ? static_cast<const void*>(job.text.data()) : job.words;
            const std::size_t size = settings.text ? job.text.size() : 4 * job.count;
            out->Write(data, size);
            written += size;
        }
        progress.Update(input.Position(), written);
    };
    {
        OrderedPipeline<DecodeJob> pipeline(threads, [&](unsigned worker, DecodeJob& job) {
            DecodeBlock(*codecs[worker], settings, job);
        });
        for (; item != StreamReader::Item::End; item = reader.Next()) {
            if (item == StreamReader::Item::FrameEnd) {
                // Blocks still with the workers belong to this frame, so they are drained before
                // the checksums are compared. The reset below then lets the next frame start from
                // nothing.
                pipeline.Finish(drain);
                if (checksum.Value() != reader.FrameEnd().checksum)
                    throw reader.Damaged("frame " + std::to_string(reader.Frames()) +
                                         ": the values do not match the frame's checksum");
                checksum.Reset();
                continue;
            }
            // All that the worker needs is put into the job before Submit, because the reader
            // moves on to the next record while the block is being decoded.
            DecodeJob& job = pipeline.Next(drain);
            job.bare = item == StreamReader::Item::BareBlock;
            job.record = reader.Block();
            job.where = job.bare ? "" : reader.Where();
            job.offset = reader.PayloadOffset();
            reader.ReadPayload(job.payload);
            pipeline.Submit();
        }
        // A bare block has no frame end to drain it, so what is left is taken in here, before the
        // commit.
        pipeline.Finish(drain);
    }
    // Asked before the commit, so that an excess after a bare block ends the command with the
    // output uncommitted and the source in place.
    const std::string excess = reader.BareBlockExcess();
    if (!excess.empty()) throw ToolError(excess);
    if (test) {
        if (o.verbosity >= 1)
            std::fprintf(stderr, "%s: OK, %s, %s\n", input.Name().c_str(), CountOf(blocks, "block").c_str(),
                         CountOf(values, "value").c_str());
        return;
    }
    out->Commit();
    RemoveSourceIfAsked(o, input, path);
    if (ShowSummary(o, target))
        std::fprintf(stderr, "%s: %llu bytes -> %s -> %s\n", input.Name().c_str(),
                     static_cast<unsigned long long>(input.Position()), CountOf(values, "value").c_str(),
                     out->Name().c_str());
}

void List(const Options& o, const std::string& path, bool first)
{
    // For framed input the counts and the checksum come from the records alone: no values are
    // decoded or compared with them. The column titles are printed only for the first input, so
    // that several inputs form one table.
    Input input(path);
    RefuseBinaryFromTerminal(o, input);
    StreamReader reader(input);
    std::uint64_t blocks = 0, values = 0, checksum = 0;
    bool bare = false;
    for (StreamReader::Item item = reader.Next(); item != StreamReader::Item::End; item = reader.Next()) {
        if (item == StreamReader::Item::Block) {
            ++blocks;
            values += reader.Block().count;
        } else if (item == StreamReader::Item::FrameEnd) {
            // Each frame replaces the value of the one before; it is shown only when there is
            // exactly one frame.
            checksum = reader.FrameEnd().checksum;
        } else {
            // A bare block holds as many values as its header says when sound.
            std::vector<std::uint8_t> block;
            reader.ReadPayload(block);
            bare = true;
            blocks = 1;
            values = LoadLittleEndian32(block.data() + 4);
        }
    }
    // Read after the last item, so it counts headers and records along with the payloads, and it
    // needs no size known in advance.
    const std::uint64_t compressed = input.Position();
    const std::string kind = bare ? "bare" : (reader.Frame().flags & kFlagText) != 0 ? "text" : "words";
    const std::string sum = bare ? "-" : reader.Frames() == 1 ? HexChecksum(checksum) : "several";
    char ratio[32];
    // A value counts as 4 bytes uncompressed: 1000 values in 500 bytes give 4000 / 500 = 8.000.
    std::snprintf(ratio, sizeof ratio, "%.3f", compressed == 0 ? 0.0 : 4.0 * double(values) / double(compressed));
    char line[1024];
    if (first) {
        std::snprintf(line, sizeof line, "%6s %8s %12s %14s %14s %8s  %-16s  %-5s  %s\n", "frames", "blocks",
                      "values", "compressed", "uncompressed", "ratio", "checksum", "kind", "name");
        std::fputs(line, stdout);
    }
    std::snprintf(line, sizeof line, "%6s %8llu %12llu %14llu %14llu %8s  %-16s  %-5s  %s\n",
                  bare ? "-" : std::to_string(reader.Frames()).c_str(), static_cast<unsigned long long>(blocks),
                  static_cast<unsigned long long>(values), static_cast<unsigned long long>(compressed),
                  static_cast<unsigned long long>(4 * values), ratio, sum.c_str(), kind.c_str(),
                  input.Name().c_str());
    std::fputs(line, stdout);
}

namespace {

// What inspect prints for one bare block.
void InspectBare(const Options& o, const std::string& name, const std::vector<std::uint8_t>& block, Output& out)
{
    // The block is judged twice, by the inspector and by the library. A disagreement only prints a
    // warning; the inspector's verdict alone decides whether the command fails.
    const BlockReport report = InspectBlock(block.data(), block.size());
    Codec codec;
    LibraryVerdict library{false, 0};
    const std::uint32_t* values = nullptr;
    library.accepted = codec.Decompress(block.data(), block.size(), &values, &library.count);

    const std::string text = FormatReport(name, report, library);
    // Written ahead of the throw at the end, so a malformed block still gets its report.
    out.Write(text.data(), text.size());
    if (o.verbosity >= 2) {
        // Every code in order, with the value it restores.
        std::string lines = "  codes\n";
        std::uint32_t value = 0;
        // Codes carry differences, and their running sum restores the values: 5, 2 and 3 give 5, 7
        // and 10. The sum is kept in 32 unsigned bits and wraps around beyond them.
        InspectBlock(block.data(), block.size(), [&](const CodeRecord& code) {
            value += code.difference;
            lines += FormatCode(code, value);
            // Writing out at 64 KiB keeps the listing of a large block from piling up in memory.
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
                     name.c_str(), library.accepted ? "accepts" : "refuses", sound ? "sound" : "malformed");
    if (!sound) throw ToolError(name + ": malformed block: " + DescribeFault(report));
}

// One line for a block of a frame, and the block's report with -v; returns
// what is wrong with it, or "". The values of a sound block go into the
// frame's checksum.
std::string InspectFramed(const Options& o, const StreamReader& reader, const std::vector<std::uint8_t>& payload,
                          Codec& codec, RunningChecksum& frameChecksum, Output& out)
{
    const BlockRecord& r = reader.Block();
    const bool stored = r.kind == RecordKind::Stored;
    std::string fault;
    const std::uint8_t* words = payload.data();
    std::vector<std::uint8_t> copy;
    // A coded block must pass the inspector, then the library, then the comparison with the
    // recorded count. The first fault found is the one reported, and the later checks are skipped.
    if (!stored) {
        fault = WhyMalformed(payload);
        const std::uint32_t* values = nullptr;
        std::uint32_t count = 0;
        if (fault.empty() && codec.Decompress(payload.data(), payload.size(), &values, &count)) {
            copy.resize(4 * std::size_t(count));
            ValuesToWords(values, count, copy.data());
            words = copy.data();
            if (count != r.count) fault = "the block holds " + CountOf(count, "value");
        } else if (fault.empty()) {
            fault = "the library refuses it";
        }
    }
    // For a coded block, no fault so far also means that count equals r.count, so copy holds all
    // the bytes read here.
    if (fault.empty() && ChecksumOfWords(words, 4 * std::size_t(r.count)) != r.checksum)
        fault = "the values do not match their checksum";
    if (fault.empty()) frameChecksum.Add(words, 4 * std::size_t(r.count));
    char line[512];
    std::snprintf(line, sizeof line, "  %s: %s, %s in %s, %.2f bits a value, checksum %s: %s\n",
                  reader.Where().c_str(), stored ? "stored words" : "coded", CountOf(r.count, "value").c_str(),
                  CountOf(r.length, "byte").c_str(), 8.0 * double(r.length) / double(r.count),
                  HexChecksum(r.checksum).c_str(), fault.empty() ? "sound" : fault.c_str());
    std::string text = line;
    if (o.verbosity >= 2 && !stored) {
        const BlockReport report = InspectBlock(payload.data(), payload.size());
        LibraryVerdict library{fault.empty(), r.count};
        const std::string body = FormatReport("block", report, library);
        // The block's report, indented under its line.
        std::size_t start = 0;
        // Each round copies one line with its newline: "a\nb\n" becomes two lines, each behind
        // four spaces. A last line must end in a newline to be copied.
        for (std::size_t end; (end = body.find('\n', start)) != std::string::npos; start = end + 1)
            text += "    " + body.substr(start, end + 1 - start);
    }
    out.Write(text.data(), text.size());
    return fault;
}

}  // namespace

void Inspect(const Options& o, const std::string& path)
{
    Input input(path);
    RefuseBinaryFromTerminal(o, input);
    StreamReader reader(input);
    Output out;
    std::vector<std::uint8_t> payload;
    Codec codec;
    // A fault in a framed block does not stop the loop, so the rest of the input is still
    // reported. The first fault is kept and thrown at the end, which makes the command fail all
    // the same.
    std::string firstFault;
    // The frame's checksum is checked only when every block of it is sound:
    // otherwise its values are unknown, and the block says why.
    RunningChecksum frameChecksum;
    bool frameSound = true;
    for (StreamReader::Item item = reader.Next(); item != StreamReader::Item::End; item = reader.Next()) {
        if (item == StreamReader::Item::BareBlock) {
            reader.ReadPayload(payload);
            InspectBare(o, input.Name(), payload, out);
            // Reached only for a sound block, as InspectBare throws for a malformed one.
            const std::string excess = reader.BareBlockExcess();
            if (!excess.empty()) throw ToolError(excess);
            continue;
        }
        if (item == StreamReader::Item::Block) {
            reader.ReadPayload(payload);
            const std::string fault = InspectFramed(o, reader, payload, codec, frameChecksum, out);
            if (!fault.empty()) frameSound = false;
            if (!fault.empty() && firstFault.empty()) firstFault = reader.Where() + ": " + fault;
            continue;
        }
        const EndRecord& end = reader.FrameEnd();
        const FrameHeader& frame = reader.Frame();
        const bool mismatch = frameSound && frameChecksum.Value() != end.checksum;
        char line[512];
        std::snprintf(line, sizeof line, "%s: frame %u: %s, %s, blocks of up to %s%s, checksum %s%s\n",
                      input.Name().c_str(), reader.Frames(), CountOf(end.blocks, "block").c_str(),
                      CountOf(end.values, "value").c_str(), CountOf(frame.blockValues, "value").c_str(),
                      (frame.flags & kFlagText) != 0 ? ", made from text" : "", HexChecksum(end.checksum).c_str(),
                      mismatch ? ": the values do not match it" : "");
        // The length is measured in the buffer because snprintf returns the untruncated length,
        // which a long name could push past the buffer's end.
        out.Write(line, std::strlen(line));
        if (mismatch && firstFault.empty())
            firstFault = "frame " + std::to_string(reader.Frames()) + ": the values do not match the frame's checksum";
        // Both are set back whatever the outcome, so that a bad frame does not affect the verdict
        // on the next one.
        frameChecksum.Reset();
        frameSound = true;
    }
    if (!firstFault.empty()) throw reader.Damaged(firstFault);
}

}  // namespace quor_tool
