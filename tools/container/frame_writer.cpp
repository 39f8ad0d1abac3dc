/*
 * Reads values block by block, compresses each block in a pipeline job and writes records and
 * payloads in input order between a frame header and an end record. The calling thread takes the
 * frame's counts and checksum as blocks are read, but bytes go out only when jobs are drained, so
 * the pipeline must be emptied before the end record is written. Each worker has a codec of its
 * own.
 */
#include "frame_writer.h"

#include <memory>
#include <vector>

#include "checksum.h"
#include "codec.h"
#include "container_format.h"
#include "ordered_pipeline.h"
#include "value_words.h"

namespace quor_tool {

namespace {

struct CompressJob {
    std::vector<std::uint32_t> values;
    std::uint8_t record[kBlockRecordBytes];
    const std::uint8_t* payload = nullptr;  // what follows the record
    std::size_t payloadLength = 0;
    std::vector<std::uint8_t> copy;  // the payload, when it cannot stay where it was made
};

// One block's record: the library's block, or the words when the block would
// be as large or larger. With borrow set the payload may stay in the handle,
// which is not used again before the job is written.
void MakeRecord(Codec& codec, const std::string& name, bool borrow, CompressJob& job)
{
    const std::size_t count = job.values.size();
    BlockRecord record;
    record.count = static_cast<std::uint32_t>(count);
    record.checksum = ChecksumOfValues(job.values.data(), count);
    const Codec::Block block = codec.Compress(job.values.data(), count, name);
    // For 1000 values the limit is 4000 bytes: a block of 3999 stays coded, one of 4000 is stored.
    const bool store = block.length >= 4 * count;
    record.kind = store ? RecordKind::Stored : RecordKind::Coded;
    record.length = store ? static_cast<std::uint32_t>(4 * count) : block.length;
    WriteBlockRecord(record, job.record);
    job.payloadLength = record.length;
    if (store && kLittleEndian) {
        job.payload = reinterpret_cast<const std::uint8_t*>(job.values.data());  // the values are the words
    } else if (store) {
        job.copy.resize(4 * count);
        ValuesToWords(job.values.data(), count, job.copy.data());
        job.payload = job.copy.data();
    } else if (borrow) {
        job.payload = block.bytes;
    } else {
        // With several workers the handle may take another job before this one is written, so the
        // block is copied out.
        job.copy.assign(block.bytes, block.bytes + block.length);
        job.payload = job.copy.data();
    }
}

}  // namespace

StreamTotals WriteFrames(ValueSource& source, Output& out, const FrameSettings& settings, const std::string& name,
                         const Input& input, Progress& progress)
{
    // Each worker may have two jobs in flight: blocks of 2^24 values take 64 MiB each, so at most
    // 2 workers fit in 256 MiB.
    const unsigned threads = WorkersWithin(settings.threads, 4 * std::uint64_t(settings.blockValues));
    std::vector<std::unique_ptr<Codec>> codecs;
    for (unsigned i = 0; i < threads; ++i) codecs.push_back(std::make_unique<Codec>());
    // One thread means one slot: Next drains the finished job before another is filled, so the
    // codec's buffer stays intact until it is written.
    const bool borrow = threads == 1;
    // Declared after the codecs so that it is destroyed first, which joins the workers before the
    // codecs they use are gone.
    OrderedPipeline<CompressJob> pipeline(threads, [&](unsigned worker, CompressJob& job) {
        MakeRecord(*codecs[worker], name, borrow, job);
    });

    StreamTotals totals;
    const auto write = [&](const void* bytes, std::size_t size) {
        out.Write(bytes, size);
        totals.written += size;
    };
    const auto drain = [&](CompressJob& job) {
        write(job.record, kBlockRecordBytes);
        write(job.payload, job.payloadLength);
        progress.Update(input.Position(), totals.written);
    };

    FrameHeader header;
    header.flags = settings.fromText ? kFlagText : 0;
    header.blockValues = settings.blockValues;
    // Shared by the frame header and the end record, and sized for the longer one, 24 bytes
    // against 16.
    std::uint8_t bytes[kEndRecordBytes];
    RunningChecksum checksum;
    EndRecord end;
    const auto beginFrame = [&] {
        WriteFrameHeader(header, bytes);
        write(bytes, kFrameHeaderBytes);
        checksum.Reset();
        end = EndRecord{};
    };
    const auto endFrame = [&] {
        pipeline.Finish(drain);
        end.checksum = checksum.Value();
        WriteEndRecord(end, bytes);
        write(bytes, kEndRecordBytes);
    };

    beginFrame();
    for (;;) {
        if (end.blocks == UINT32_MAX) {  // the count is 32 bits: go on in a new frame
            endFrame();
            beginFrame();
        }
        CompressJob& job = pipeline.Next(drain);
        // On the end of input the slot just obtained is never submitted, so Finish does not see
        // it. An input without values still gives a header and an end record of zero blocks.
        if (!source.Next(job.values, settings.blockValues)) break;
        // Done here and not in the workers, because the running checksum depends on the order of
        // the values.
        checksum.AddValues(job.values.data(), job.values.size());
        ++end.blocks;
        ++totals.blocks;
        end.values += job.values.size();
        totals.values += job.values.size();
        pipeline.Submit();
    }
    endFrame();
    return totals;
}

}  // namespace quor_tool
