/*
 * Walks a byte source item by item through a StreamReader, writes what it finds to the sink and
 * reports faults by throwing. A bare block is judged on the spot by InspectBare, which throws
 * itself. InspectFramed instead returns the fault of a frame's block as text, so that
 * InspectStream can go on, remember the first one and throw it after the last item. The running
 * frame checksum and the frameSound flag span the blocks of one frame and are reset at its end
 * record.
 */
#include "stream_inspection.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "block_check.h"
#include "block_inspector.h"
#include "checksum.h"
#include "codec.h"
#include "inspect_report.h"
#include "stream_reader.h"

namespace quor_tool {

namespace {

// What inspect prints for one bare block.
void InspectBare(int verbosity, const std::string& name, const std::vector<std::uint8_t>& block, ByteSink& out)
{
    // Two independent readers go over the same bytes: the inspector, which can say where and why
    // reading stops, and the library, which only accepts or refuses.
    const BlockReport report = InspectBlock(block.data(), block.size());
    Codec codec;
    LibraryVerdict library{false, 0};
    const std::uint32_t* values = nullptr;
    library.accepted = codec.Decompress(block.data(), block.size(), &values, &library.count);

    const std::string text = FormatReport(name, report, library);
    out.Write(text.data(), text.size());
    // A second pass over the block, now with a callback. The report is already written, so the
    // list follows it, and for a malformed block it holds the codes before the fault.
    if (verbosity >= 2) {
        // Every code in order, with the value it restores.
        std::string lines = "  codes\n";
        std::uint32_t value = 0;
        InspectBlock(block.data(), block.size(), [&](const CodeRecord& code) {
            // Each value is the sum of all differences so far, modulo 2^32. Negative differences
            // work through the wrap: 5 followed by 0xfffffffe (-2) restores 3.
            value += code.difference;
            lines += FormatCode(code, value);
            // Writes in pieces of about 64 KiB, since a block can hold millions of values and the
            // whole list would not fit sensibly in memory.
            if (lines.size() >= 65536) {
                out.Write(lines.data(), lines.size());
                lines.clear();
            }
        });
        // Writes what is left after the last full piece; for a block without codes that is just
        // the heading.
        out.Write(lines.data(), lines.size());
    }

    const bool sound = report.fault == BlockFault::None;
    // A disagreement is only a warning on standard error, which keeps it out of the report.
    // Whether this function throws rests on the inspector's finding.
    if (sound != library.accepted)
        std::fprintf(stderr, "quor: %s: warning: the library %s this block, which the inspector finds %s\n",
                     name.c_str(), library.accepted ? "accepts" : "refuses", sound ? "sound" : "malformed");
    // Thrown last, so that the report and the code list are already written when the caller sees
    // the error.
    if (!sound) throw ToolError(name + ": malformed block: " + DescribeFault(report));
}

// One line for a block of a frame, and the block's report with -v; returns
// what is wrong with it, or "". The values of a sound block go into the
// frame's checksum.
std::string InspectFramed(int verbosity, const StreamReader& reader, const std::vector<std::uint8_t>& payload,
                          Codec& codec, RunningChecksum& frameChecksum, ByteSink& out)
{
    // The payload passed in has to be the one read for this record, so the caller reads it before
    // calling.
    const BlockRecord& r = reader.Block();
    const bool stored = r.kind == RecordKind::Stored;
    CheckedBlock checked;
    CheckBlock(codec, &r, payload, false, checked);
    std::string fault;
    switch (checked.verdict) {
    // Only a sound block feeds the frame's checksum, 4 bytes a value, so 3 values add 12 bytes.
    // The other cases add nothing, which is why the caller then gives up on the frame's checksum.
    case BlockVerdict::Sound: frameChecksum.Add(checked.words, 4 * std::size_t(r.count)); break;
    case BlockVerdict::Malformed: fault = checked.malformed; break;
    case BlockVerdict::Refused: fault = "the library refuses it"; break;
    case BlockVerdict::WrongCount: fault = "the block holds " + CountOf(checked.count, "value"); break;
    case BlockVerdict::WrongChecksum: fault = "the values do not match their checksum"; break;
    }
    char line[512];
    // The rate sets the record's length against its count: 47 bytes for 1 value gives 376.00 bits.
    std::snprintf(line, sizeof line, "  %s: %s, %s in %s, %.2f bits a value, checksum %s: %s\n",
                  reader.Where().c_str(), stored ? "stored words" : "coded", CountOf(r.count, "value").c_str(),
                  CountOf(r.length, "byte").c_str(), 8.0 * double(r.length) / double(r.count),
                  HexChecksum(r.checksum).c_str(), fault.empty() ? "sound" : fault.c_str());
    std::string text = line;
    // Stored words carry no prefixes or classes, so there is nothing for InspectBlock to walk.
    if (verbosity >= 2 && !stored) {
        const BlockReport report = InspectBlock(payload.data(), payload.size());
        LibraryVerdict library{fault.empty(), r.count};
        const std::string body = FormatReport("block", report, library);
        // The block's report, indented under its line.
        std::size_t start = 0;
        // Copies one line at a time, its newline included, behind four spaces. Text after the last
        // newline would be dropped, so this relies on FormatReport ending every row with one.
        for (std::size_t end; (end = body.find('\n', start)) != std::string::npos; start = end + 1)
            text += "    " + body.substr(start, end + 1 - start);
    }
    out.Write(text.data(), text.size());
    return fault;
}

}  // namespace

void InspectStream(ByteSource& input, int verbosity, ByteSink& out)
{
    StreamReader reader(input);
    std::vector<std::uint8_t> payload;
    Codec codec;
    std::string firstFault;
    // The frame's checksum is checked only when every block of it is sound:
    // otherwise its values are unknown, and the block says why.
    RunningChecksum frameChecksum;
    bool frameSound = true;
    // What the reader finds wrong ends the report; a fault of a block before
    // it is still the first in file order, and the one named.
    const auto read = [&](const auto& step) {
        // Runs one reader step and passes its result on. If the step throws after a block was
        // already found faulty, that earlier fault replaces the reader's own message.
        try {
            return step();
        } catch (const ToolError&) {
            if (!firstFault.empty()) throw reader.Damaged(firstFault);
            throw;
        }
    };
    const auto next = [&] { return read([&] { return reader.Next(); }); };
    const auto readPayload = [&] {
        read([&] {
            reader.ReadPayload(payload);
            return 0;
        });
    };
    for (StreamReader::Item item = next(); item != StreamReader::Item::End; item = next()) {
        if (item == StreamReader::Item::BareBlock) {
            readPayload();
            InspectBare(verbosity, input.Name(), payload, out);
            // Looked at only after the block's report is out. A malformed block has already thrown
            // from InspectBare, so its fault takes precedence over excess bytes.
            const std::string excess = reader.BareBlockExcess();
            if (!excess.empty()) throw ToolError(excess);
            continue;
        }
        if (item == StreamReader::Item::Block) {
            readPayload();
            const std::string fault = InspectFramed(verbosity, reader, payload, codec, frameChecksum, out);
            if (!fault.empty()) frameSound = false;
            // Later faults appear only in their own lines of the report; the error names the
            // first, even when it lies in an earlier frame.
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
        out.Write(line, std::strlen(line));
        if (mismatch && firstFault.empty())
            firstFault = "frame " + std::to_string(reader.Frames()) + ": the values do not match the frame's checksum";
        // The next frame starts with a fresh checksum and counts as sound again, while firstFault
        // is kept on purpose until the end of the input.
        frameChecksum.Reset();
        frameSound = true;
    }
    // Reached only after the reader's End item, when every frame has been reported.
    if (!firstFault.empty()) throw reader.Damaged(firstFault);
}

}  // namespace quor_tool
